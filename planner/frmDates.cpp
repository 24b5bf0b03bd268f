/*
 * Shows the remembered dates in a two-column list and turns menu choices, keys and double clicks
 * into inserts, updates and deletes in DatesStore. RefreshDates builds one row per stored date,
 * and each row carries the ID and date that Redakt and Delete later work from. Adding and editing
 * run a modal dialog whose saveOnOK callback writes to the store while the dialog is still open. A
 * change that succeeds, or finds its date gone, ends in another refresh, which also rewrites the
 * label under the list through chooseRow.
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

namespace {

// The caption gives only day and month as text, so the stored date travels as the cell's tag,
// where Redakt reads it back to fill the dialog. Numbering starts at 1: the third date gets the
// keys "DATES3" and "FULLNAME3".
ListRow dateRow(int n, const DateToRemember& date)
{
    ListRow row;
    row.key = QStringLiteral("DATES") + QString::number(n);
    row.id = date.id;
    row.text = DayMonthCaption(date.date);
    row.icon = 1;
    row.tag = date.id;
    row.cells = {ListCell{QStringLiteral("FULLNAME") + QString::number(n), date.fullName, date.date, false}};
    return row;
}

// Runs the statement of a date dialog's OK. A failure is reported and keeps
// the dialog open with its entries for another try, unless the date is gone:
// then nothing is left to save to, and the dialog closes.
bool savedOrReported(const std::function<void()>& save)
{
    try {
        save();
        return true;
    } catch (const SqlError& error) {
        ReportError(error);
        // True closes the dialog as after a save, so the caller refreshes and the vanished row
        // leaves the list; other error numbers give false.
        return error.number == DatesStore::kRowGone;
    }
}

} // namespace

frmDates::frmDates(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmDates"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Даты о которых нужно помнить"));
    setWindowIcon(ThemedIcon(QStringLiteral("appointment-soon")));
    setFont(DesignFont());
    // The controls and a margin of 120 twips round them.
    setFixedSize(Twips(120 + 7815 + 120), Twips(5160 + 615 + 120));

    // A row's text fills the first column and its cells the ones after it, so cell 0 is the
    // FULLNAME column that chooseRow reads as sub-item 1.
    m_listView = new RowListView({{QStringLiteral("DATES"), QStringLiteral("Дата"), 1440},
                                  {QStringLiteral("FULLNAME"), QStringLiteral("Событие"), 5000}},
                                 this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setAccessibleName(QStringLiteral("Даты"));
    m_listView->setGeometry(Twips(120), Twips(120), Twips(7815), Twips(4935));
    m_listView->rows()->setImages({ThemedIcon(QStringLiteral("appointment-soon"))});

    m_lblFullname = new QLabel(this);
    m_lblFullname->setObjectName(QStringLiteral("lblFullname"));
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
                    m_mnuMenu->exec(m_listView->viewport()->mapToGlobal(position));
                }
            });
    connect(m_listView, &RowListView::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        // The keypad's Del key comes with KeypadModifier set; masking it out lets Ctrl with that
        // key delete too.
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
            handled = true;
            if (shift == Qt::ControlModifier) { // Ctrl alone: Shift or Alt with it do nothing
                Delete();
            }
            break;
        default:
            break;
        }
    });

    RefreshDates();
}

void frmDates::RefreshDates()
{
    QList<ListRow> rows;
    // Read before refill changes it: with 12 rows shown and 9 dates found, the surplus is 3.
    const int oldCount = m_listView->count();
    try {
        DatesStore::forEachDate(
            [&rows](const DateToRemember& date) { rows.append(dateRow(int(rows.size()) + 1, date)); });
        const int surplus = oldCount - int(rows.size());
        m_listView->refill(std::move(rows));
        if (surplus > 0) {
            // Stays until the task list's next refresh writes the panel again.
            emit statusText(QStringLiteral("Удаляю лишние элементы: ") + QString::number(surplus));
        }
        if (m_listView->count() >= 1) {
            chooseRow(m_listView->selectedPosition());
        }
    } catch (const SqlError& error) {
        // The move above comes after the walk, so rows still holds what was read before the
        // failure: 4 of 10 dates refresh rows 1 to 4.
        m_listView->refill(std::move(rows), false); // the rows not reached keep what they showed
        ReportError(error);
    }
}

void frmDates::chooseRow(int position)
{
    if (m_listView->ListItemExists(position)) {
        // The row keeps the whole event.
        m_lblFullname->setText(ShownText(m_listView->item(position).text + QStringLiteral(" - ") +
                                         m_listView->rows()->subItemText(position, 1)));
    }
}

void frmDates::AddNew()
{
    frmRedaktDates dialog(this);
    dialog.setWindowTitle(QStringLiteral("Новое событие"));
    // Capturing the dialog by reference works because exec() returns before it goes out of scope.
    // The parsed date is dereferenced unchecked, so the callback may run only once the field holds
    // a valid day and month.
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
    const ListRow row = m_listView->selectedItem();
    frmRedaktDates dialog(this);
    dialog.setWindowTitle(row.text);
    dialog.mskDATES->setMaskedText(TypedDayMonthText(row.cells.at(0).tag.toDate()));
    dialog.txtFullname->setText(row.cells.at(0).text);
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
    // Taken before the question, so the answer applies to the row that was selected when it was
    // asked.
    const qint64 id = m_listView->selectedItem().id;
    // Yes is the default button, so Enter confirms; closing the box in another way than Yes ends
    // here without deleting.
    if (QMessageBox::question(this, QStringLiteral("Удаление!!!"),
                              QStringLiteral("Вы действительно хотите удалить событие?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    try {
        DatesStore::deleteDate(id);
    } catch (const SqlError& error) {
        ReportError(error);
        // A date already gone is still listed here, so that case goes on to the refresh; after
        // other failures the list stays as it is.
        if (error.number != DatesStore::kRowGone) {
            return;
        }
    }
    RefreshDates();
}

void frmDates::ImportIcs()
{
    // False skips both the refresh and the signal. refreshAfterImport, used when the task window
    // imports, does not emit imported, so the two windows do not set each other off in a loop.
    if (ImportFromICalendar(this)) {
        RefreshDates();
        emit imported();
    }
}

void frmDates::ExportIcs()
{
    // The flags leave tasks out and take the dates and the contacts' birthdays; the task window
    // exports with the opposite set.
    ExportToICalendar(this, IcsExportScope{false, true, true}, QStringLiteral("даты.ics"));
}
