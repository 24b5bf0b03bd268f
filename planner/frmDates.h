#pragma once
#include <QWidget>

class QLabel;
class QMenu;
class QAction;
class RowListView;

// The window "Даты о которых нужно помнить": the yearly dates of TBL_DATES
// by month and day, with adding, editing and deleting through
// frmRedaktDates. One shared window; it deletes itself when closed.
class frmDates : public QWidget
{
    Q_OBJECT
public:
    // Loading refills the list.
    explicit frmDates(QWidget* parent = nullptr);

    RowListView* ListView() const { return m_listView; }
    QLabel* lblFullname() const { return m_lblFullname; }
    QMenu* mnuMenu() const { return m_mnuMenu; }

    void AddNew();
    void Redakt();
    void Delete();

private:
    // Row n: key "DATES<n>", "5 январь", tag ID; second cell "FULLNAME<n>"
    // with the event and the stored date as tag. Rows beyond the result are
    // removed with "Удаляю лишние элементы: " and their count in the task
    // window's status bar. On a failure the list stays as far as the walk got.
    void RefreshDates();
    void chooseRow(int position);

    RowListView* m_listView = nullptr;
    QLabel* m_lblFullname = nullptr;
    QMenu* m_mnuMenu = nullptr;
};
