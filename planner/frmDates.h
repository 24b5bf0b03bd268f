#pragma once
#include <QWidget>

class QLabel;
class QMenu;
class QAction;
class DatesListModel;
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
    // The entries after the menu's own: the dates and the contacts'
    // birthdays to an iCalendar file, and tasks and dates from one.
    void ImportIcs();
    void ExportIcs();
    // Refills the list after another window imported dates.
    void refreshAfterImport() { RefreshDates(); }

signals:
    // A text for panel 1 of the task window's status bar.
    void statusText(const QString& text);
    // An import added rows; tasks may be among them.
    void imported();

private:
    // Row n: key "DATES<n>", "5 январь", tag ID; second cell "FULLNAME<n>"
    // with the event and the stored date as tag. When rows beyond the result
    // are removed, emits statusText with "Удаляю лишние элементы: " and their
    // count. On a failure the list stays as far as the walk got.
    void RefreshDates();
    void chooseRow(int position);

    RowListView* m_listView = nullptr;
    DatesListModel* m_dates = nullptr; // the list's rows
    QLabel* m_lblFullname = nullptr;
    QMenu* m_mnuMenu = nullptr;
};
