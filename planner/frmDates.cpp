/*
 * Shows the dates to remember in a list with the chosen event written out below it, and lets the
 * user add, change, delete, import and export them. DatesStore holds the data, and DatesListModel
 * keeps the rows as the last walk read them. The menu, the keys and a double click lead to the
 * same handlers. Adding and changing go through a modal frmRedaktDates whose saveOnOK writes to
 * the store while the dialog is still open. A change is not patched into the list: RefreshDates
 * walks the store again and then rewrites the label through chooseRow.
 */
#include "frmDates.h"

#include "DatesStore.h"
#include "DayMonth.h"
#include "DialogPlacement.h"
#include "Icons.h"
#include "IcsActions.h"
#include "MaskEdit.h"
#include "ReportError.h"
#include "RowListView.h"
#include "ShownText.h"
#include "SqlError.h"
#include "Twips.h"
#include "frmRedaktDates.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

// One row of the dates list: a date to remember as the walk read it.
struct DateRow
{
    qint64 id = 0;
    QDate date;       // the day and month in the year 2000
    QString fullName; // the event, as the walk hands it over

    // Compares ID, date and event, so a renamed event under the same ID makes an unequal row.
    bool operator==(const DateRow&) const = default;
};

// Row n shows the day and month (key "DATES<n>", the ID as tag) and one
// sub-item "FULLNAME<n>" with the event and the date as its tag.
class DatesListModel : public TypedRowListModel<DateRow>
{
public:
    using TypedRowListModel::TypedRowListModel;

protected:
    int cellCountAt(int) const override { return 1; }
    qint64 idAt(int row) const override { return stored(row).id; }
    int iconAt(int) const override { return 1; }
    QString textAt(int row, int column) const override
    {
        return column == 0 ? DayMonthCaption(stored(row).date) : stored(row).fullName;
    }
    QVariant tagAt(int row, int column) const override
    {
        return column == 0 ? QVariant(stored(row).id) : QVariant(stored(row).date);
    }
    bool boldAt(int, int) const override { return false; }
    QString keyAt(int row, int column) const override
    {
        // Keys count from 1 while rows count from 0: row 0 has the keys DATES1 and FULLNAME1.
        return (column == 0 ? QStringLiteral("DATES") : QStringLiteral("FULLNAME")) + QString::number(row + 1);
    }
};

namespace {

// Runs the statement of a date dialog's OK. A failure is reported and keeps
// the dialog open with its entries for another try, unless the date is gone:
// then nothing is left to save to, and the dialog closes.
bool savedOrReported(const std::function<void()>& save)
{
    // True lets the dialog close, false keeps it open. A vanished row therefore gives true after
    // its report, and the caller then refreshes the list as after a real save. Exceptions other
    // than SqlError pass through.
    try {
        save();
        return true;
    } catch (const SqlError& error) {
        ReportError(error);
        return error.number == DatesStore::kRowGone;
    }
}

} // namespace

frmDates::frmDates(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmDates"));
    // Closing the window deletes the object, so it has to be created with new, and a plain pointer
    // to it is dead after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Даты о которых нужно помнить"));
    setWindowIcon(ThemedIcon(QStringLiteral("appointment-soon")));
    setFont(DesignFont());
    // The controls and a margin of 120 twips round them.
    setFixedSize(Twips(120 + 7815 + 120), Twips(5160 + 615 + 120));

    m_dates = new DatesListModel({{QStringLiteral("DATES"), QStringLiteral("Дата"), 1440},
                                  {QStringLiteral("FULLNAME"), QStringLiteral("Событие"), 5000}});
    m_listView = new RowListView(m_dates, this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setAccessibleName(QStringLiteral("Даты"));
    m_listView->setGeometry(Twips(120), Twips(120), Twips(7815), Twips(4935));
    m_listView->rows()->setImages({ThemedIcon(QStringLiteral("appointment-soon"))});

    m_lblFullname = new QLabel(this);
    m_lblFullname->setObjectName(QStringLiteral("lblFullname"));
    // The list ends at 120 + 4935 = 5055 twips, so the label starts 105 below it; it ends at 5160
    // + 615 = 5775, which leaves the margin of 120 in the height of 5895.
    m_lblFullname->setGeometry(Twips(120), Twips(5160), Twips(7815), Twips(615));
    m_lblFullname->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblFullname->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblFullname->setWordWrap(true);

    m_mnuMenu = new QMenu(QStringLiteral("меню"), this);
    m_mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    QAction* redakt = m_mnuMenu->addAction(QStringLiteral("Изменить"), this, &frmDates::Redakt);
    redakt->setObjectName(QStringLiteral("mnuRedakt"));
    m_mnuMenu->addSeparator();
    QAction* addNew = m_mnuMenu->addAction(QStringLiteral("Добавить"), this, &frmDates::AddNew);
    addNew->setObjectName(QStringLiteral("mnuAddNew"));
    m_mnuMenu->addSeparator();
    QAction* remove = m_mnuMenu->addAction(QStringLiteral("Удалить"), this, &frmDates::Delete);
    remove->setObjectName(QStringLiteral("mnuDelete"));
    m_mnuMenu->addSeparator();
    m_mnuMenu->addAction(kImportIcsText, this, &frmDates::ImportIcs)->setObjectName(QStringLiteral("mnuImportIcs"));
    m_mnuMenu->addAction(kExportIcsText, this, &frmDates::ExportIcs)->setObjectName(QStringLiteral("mnuExportIcs"));

    connect(m_listView, &RowListView::itemClicked, this, &frmDates::chooseRow);
    connect(m_listView, &RowListView::doubleClicked, this, &frmDates::Redakt);
    connect(m_listView, &RowListView::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) {
                if (button == Qt::RightButton) {
                    // The position is relative to the viewport, while exec wants screen
                    // coordinates.
                    m_mnuMenu->exec(m_listView->viewport()->mapToGlobal(position));
                }
            });
    connect(m_listView, &RowListView::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        // Qt adds KeypadModifier to keys of the numeric pad. Without taking it off, Ctrl+Delete
        // typed there would fail the exact comparison with ControlModifier below.
        const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            handled = true;
            Redakt();
            break;
        case Qt::Key_Insert:
            handled = true;
            AddNew();
            break;
        case Qt::Key_Delete:
            // Delete counts as handled even without Ctrl, when nothing is deleted.
            handled = true;
            if (shift == Qt::ControlModifier) { // Ctrl alone: Shift or Alt with it do nothing
                Delete();
            }
            break;
        default:
            break;
        }
    });

    // Comes last because the refresh fills the list and, through chooseRow, writes the label: both
    // must exist by now.
    RefreshDates();
}

void frmDates::RefreshDates()
{
    const int oldCount = m_listView->count();
    // Opens a refill that has to be closed by exactly one endRefill on either path: false after an
    // SqlError, true after a full walk.
    m_listView->beginRefill();
    try {
        DatesStore::forEachDate([this](const DateToRemember& date) {
            m_dates->putRow(DateRow{date.id, date.date, date.fullName});
        });
    } catch (const SqlError& error) {
        m_listView->endRefill(false); // the rows not reached keep what they showed
        ReportError(error);
        return;
    }
    // Worked out before the refill is closed, from the count taken before it began: 10 rows before
    // and 8 put now give a surplus of 2. A list that grew gives a negative number and no message.
    const int surplus = oldCount - m_listView->refilledCount();
    m_listView->endRefill(true);
    if (surplus > 0) {
        // Stays until the task list's next refresh writes the panel again.
        emit statusText(QStringLiteral("Удаляю лишние элементы: ") + QString::number(surplus));
    }
    if (m_listView->count() >= 1) {
        // The selected position may hold another event after the refill, so the label is written
        // again.
        chooseRow(m_listView->selectedPosition());
    }
}

void frmDates::chooseRow(int position)
{
    // A position without a row leaves the label as it was.
    if (m_listView->ListItemExists(position)) {
        // The row keeps the whole event.
        m_lblFullname->setText(ShownText(m_listView->rows()->itemText(position) + QStringLiteral(" - ") +
                                         m_listView->rows()->subItemText(position, 1)));
    }
}

void frmDates::AddNew()
{
    frmRedaktDates dialog(this);
    dialog.setWindowTitle(QStringLiteral("Новое событие"));
    // Called from within exec, so the reference to the local dialog is still valid. The typed day
    // and month must parse, as the result is dereferenced directly.
    dialog.saveOnOK = [&dialog] {
        return savedOrReported([&dialog] {
            DatesStore::insertDate(*ParseTypedDayMonth(dialog.mskDATES->maskedText()), dialog.txtFullname->text());
        });
    };
    dialog.exec();
    if (dialog.OK) {
        RefreshDates();
    }
}

void frmDates::Redakt()
{
    if (m_listView->count() == 0) {
        return;
    }
    // A copy, taken before the dialog opens: the title, the entries and the ID to save under all
    // come from this one row, whatever happens to the list or its selection while the dialog runs
    // its event loop.
    const DateRow row = m_dates->rowAt(m_listView->selectedPosition());
    frmRedaktDates dialog(this);
    dialog.setWindowTitle(DayMonthCaption(row.date));
    dialog.mskDATES->setMaskedText(TypedDayMonthText(row.date));
    dialog.txtFullname->setText(row.fullName);
    dialog.saveOnOK = [&dialog, id = row.id] {
        return savedOrReported([&dialog, id] {
            DatesStore::updateDate(id, *ParseTypedDayMonth(dialog.mskDATES->maskedText()), dialog.txtFullname->text());
        });
    };
    dialog.exec();
    if (dialog.OK) { // stored, or the date was gone and the list is to show it
        RefreshDates();
    }
}

void frmDates::Delete()
{
    if (m_listView->count() == 0) {
        return;
    }
    // The ID is fixed before the question is asked, so the answer applies to the row that was
    // selected then.
    const qint64 id = m_dates->rowAt(m_listView->selectedPosition()).id;
    // Yes is the default button, so Enter confirms; any result other than Yes leaves the date in
    // place.
    if (QMessageBox::question(this, QStringLiteral("Удаление!!!"),
                              QStringLiteral("Вы действительно хотите удалить событие?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    try {
        DatesStore::deleteDate(id);
    } catch (const SqlError& error) {
        ReportError(error);
        // A date already gone still leads to the refresh, which takes its row off the list. After
        // another failure the list stays as it is.
        if (error.number != DatesStore::kRowGone) {
            return;
        }
    }
    RefreshDates();
}

void frmDates::ImportIcs()
{
    if (ImportFromICalendar(this)) {
        RefreshDates();
        // Raised after this window's own list has been read again, and only for an import: adding,
        // changing or deleting a single date does not raise it.
        emit imported();
    }
}

void frmDates::ExportIcs()
{
    ExportToICalendar(this, IcsExportScope{false, true, true}, QStringLiteral("даты.ics"));
}
