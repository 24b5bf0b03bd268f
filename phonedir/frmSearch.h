#pragma once
#include <QDialog>
#include <QPoint>
#include <optional>

class QLineEdit;
class QPushButton;
class frmMain;

// The search window over the main window's list. "Искать" selects the next
// row, from lSearchPos on, whose name or one of its five texts holds the
// search text; "Фильтр" lists the matching contacts of all groups. Esc only
// hides it, keeping the text and the position; the close box discards it.
class frmSearch : public QDialog
{
    Q_OBJECT
public:
    explicit frmSearch(frmMain* main, QWidget* parent = nullptr);

    qint32 lSearchPos = 0; // 1-based row where the next search starts; 0 counts as 1
    QLineEdit* txtFind;
    QPushButton* cmdSearsh;
    QPushButton* cmdFilter;
    QPushButton* cmdCancel;

    void cmdSearsh_Click();
    void cmdFilter_Click();
    void reject() override;

    // True once the close box was used: the caller then discards the window.
    bool discarded() const { return m_discarded; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    frmMain* m_main;
    bool m_discarded = false;
    // Where the window's inside was when it was last hidden; none before its first showing.
    std::optional<QPoint> m_leftAt;
};

// True when `text` holds `searched`, both lower-cased; an empty search
// text is held by every non-empty text and by no empty one.
bool SearchMatches(const QString& text, const QString& searched);
