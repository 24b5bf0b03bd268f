#include "frmSearch.h"

#include "ContactListView.h"
#include "DialogPlacement.h"
#include "Icons.h"
#include "Twips.h"
#include "frmMain.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <limits>

bool SearchMatches(const QString& text, const QString& searched)
{
    if (text.isEmpty()) {
        return false;
    }
    return text.toLower().contains(searched.toLower());
}

namespace {

// SearchMatches over the list's texts, for "Искать" over every row: the
// search text is lowered once, each row's text as it is looked at.
class ListTextSearch
{
public:
    explicit ListTextSearch(const QString& searched) : m_searched(searched.toLower()) {}
    bool matches(const QString& text) const { return !text.isEmpty() && text.toLower().contains(m_searched); }

private:
    QString m_searched;
};

// A fixed dialog that the window manager places as it places a new window:
// window managers centre a window of the dialog type over its parent, here
// over the rows that "Искать" selects. A tool window still belongs to the
// main window (kept above it, out of the task bar) and is placed where
// there is room.
Qt::WindowFlags searchWindowFlags()
{
    return (FixedDialogFlags() & ~Qt::WindowType_Mask) | Qt::Tool;
}

} // namespace

frmSearch::frmSearch(frmMain* main, QWidget* parent) : QDialog(parent, searchWindowFlags()), m_main(main)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Поиск"));
    setWindowIcon(ThemedIcon(QStringLiteral("edit-find")));
    setFixedSize(Twips(7665), Twips(660));
    setFont(DesignFont());

    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Текст для поиска"));
    txtFind->setMaxLength(std::numeric_limits<int>::max()); // not the line edit's 32767 characters
    txtFind->setGeometry(Twips(120), Twips(120), Twips(4455), Twips(285));

    // Lies under "Искать", so the user never sees it; it takes Esc.
    cmdCancel = new QPushButton(QStringLiteral("Command1"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Hidden under "Искать", it only takes Esc; its caption means nothing to a listener.
    cmdCancel->setAccessibleName(QStringLiteral("Закрыть поиск"));
    cmdCancel->setGeometry(Twips(4920), Twips(240), Twips(255), Twips(195));
    cmdCancel->setAutoDefault(false);
    cmdCancel->setFocusPolicy(Qt::NoFocus);

    cmdSearsh = new QPushButton(QStringLiteral("Искать"), this);
    cmdSearsh->setObjectName(QStringLiteral("cmdSearsh"));
    cmdSearsh->setGeometry(Twips(4800), Twips(120), Twips(1215), Twips(375));
    cmdSearsh->setDefault(true);

    cmdFilter = new QPushButton(QStringLiteral("Фильтр"), this);
    cmdFilter->setObjectName(QStringLiteral("cmdFilter"));
    cmdFilter->setGeometry(Twips(6240), Twips(120), Twips(1215), Twips(375));
    // While it has the focus, Enter presses it rather than "Искать".
    cmdFilter->setAutoDefault(true);

    setTabOrder(txtFind, cmdSearsh);
    setTabOrder(cmdSearsh, cmdFilter);
    connect(cmdSearsh, &QPushButton::clicked, this, &frmSearch::cmdSearsh_Click);
    connect(cmdFilter, &QPushButton::clicked, this, &frmSearch::cmdFilter_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSearch::reject);
    txtFind->setFocus();
}

void frmSearch::cmdSearsh_Click()
{
    ContactListView* list = m_main->listView();
    if (lSearchPos == 0) {
        lSearchPos = 1;
    }
    const int n = list->count();
    if (lSearchPos > n) {
        lSearchPos = 1;
    }
    const ListTextSearch search(txtFind->text());
    const ContactListModel* rows = list->contacts();
    for (int i = lSearchPos; i <= n; ++i) {
        // Text by text, each decoded from the row's bytes as it is looked at.
        bool found = search.matches(rows->itemText(i));
        for (int sub = 1; !found && sub <= 5; ++sub) {
            found = search.matches(rows->subItemText(i, sub));
        }
        if (found) {
            list->selectPosition(i);
            m_main->ListView_ItemClick(i);
            lSearchPos = i + 1;
            return;
        }
    }
    lSearchPos = 1;
}

void frmSearch::cmdFilter_Click()
{
    m_main->bShowAll = true;
    m_main->RefreshListView(txtFind->text());
    ContactListView* list = m_main->listView();
    if (list->count() > 0) {
        m_main->ListView_ItemClick(list->selectedPosition());
    }
}

void frmSearch::setVisible(bool visible)
{
    // By the place of its inside, which the window system always reports
    // right; that of its frame depends on frame sizes that may not be known
    // yet just after it showed.
    if (!visible && isVisible()) {
        m_leftAt = geometry().topLeft();
    } else if (visible && !isVisible() && m_leftAt) {
        // Hidden, the window is forgotten by the window manager, which would
        // place it anew: it comes back where the user left it. Asked of the
        // window itself, since the widget thinks it is there already.
        setGeometry(QRect(*m_leftAt, size()));
        create();
        windowHandle()->setPosition(*m_leftAt);
    }
    QDialog::setVisible(visible);
    if (visible) {
        // Each opening starts in the text, all of it selected: typing
        // replaces it and Enter presses "Искать", whichever button had the
        // focus when the window was last hidden.
        txtFind->setFocus(Qt::OtherFocusReason);
        txtFind->selectAll();
        cmdSearsh->setDefault(true);
    }
}

void frmSearch::showEvent(QShowEvent* event)
{
    // Not QDialog's: that one centres the window over the main window, over
    // the rows that "Искать" selects. The first time the window manager
    // places it, as it places any new window.
    QWidget::showEvent(event);
}

void frmSearch::reject()
{
    hide(); // the text and the position stay for the next opening
}

void frmSearch::closeEvent(QCloseEvent* event)
{
    m_discarded = true;
    event->accept();
    hide();
}
