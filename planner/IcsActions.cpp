/*
 * Runs the two iCalendar exchanges from the user's side: choose a path, let the exchange library
 * work under a progress object, then tell the outcome in one modal box. Closing the file dialog
 * without a choice ends either run silently, before any work starts. The library hands back a
 * result, and nothing here reads or writes calendar data itself. Import also tells its caller
 * whether rows were added, while export reports to the user alone.
 */
#include "IcsActions.h"

#include "WorkProgress.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString kFilter = QStringLiteral("Календарь iCalendar (*.ics);;Все файлы (*)");
const QString kImportTitle = QStringLiteral("Импорт из iCalendar");
const QString kExportTitle = QStringLiteral("Экспорт в iCalendar");

// At most this many skipped components are listed in the box itself; all of
// them are in its details.
constexpr qsizetype kListedInTheBox = 15;

// Blocks until the user closes the box. With empty `details` Qt shows no details button, so
// callers pass an empty string when the box already says everything.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& informative = {}, const QString& details = {})
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("msgIcs"));
    box.setInformativeText(informative);
    box.setDetailedText(details);
    box.exec();
}

} // namespace

bool ImportFromICalendar(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, kImportTitle, QString(), kFilter);
    if (path.isEmpty()) {
        return false;
    }
    IcsImportResult result;
    {
        // The inner block ends the progress object's life before a result box opens; `result` is
        // declared outside it to outlast it.
        WorkProgress progress(parent, kImportTitle,
                              QStringLiteral("Импортирую «%1»...").arg(QFileInfo(path).fileName()));
        result = ImportIcs(path, progress.callback());
    }
    switch (result.status) {
    case IcsImportResult::Done: {
        // The summary's first line becomes the heading and the others the list. Splitting yields
        // at least one element even for an empty string, so takeFirst() has something to take.
        QStringList lines = ImportSummary(result).split(QLatin1Char('\n'));
        const QString head = lines.takeFirst();
        QStringList listed = lines.mid(0, kListedInTheBox);
        // With 20 lines the box lists 15 and adds "… и ещё 5", and the details hold all 20; with
        // exactly 15 neither the extra line nor the details appear.
        if (lines.size() > kListedInTheBox) {
            listed << QStringLiteral("… и ещё %1 (см. подробности)").arg(lines.size() - kListedInTheBox);
        }
        showBox(parent, QMessageBox::Information, kImportTitle, head, listed.join(QLatin1Char('\n')),
                lines.size() > kListedInTheBox ? lines.join(QLatin1Char('\n')) : QString());
        // A finished import can still have skipped everything, and then the caller has nothing to
        // refresh.
        return result.imported() > 0;
    }
    case IcsImportResult::Cancelled:
        showBox(parent, QMessageBox::Information, kImportTitle, QStringLiteral("Импорт отменён, ничего не добавлено."));
        return false;
    case IcsImportResult::Refused:
        showBox(parent, QMessageBox::Warning, kImportTitle, result.error);
        return false;
    case IcsImportResult::Failed:
        showBox(parent, QMessageBox::Critical, kImportTitle, result.error);
        return false;
    }
    return false;
}

void ExportToICalendar(QWidget* parent, const IcsExportScope& scope, const QString& suggested)
{
    QString path = QFileDialog::getSaveFileName(parent, kExportTitle, QDir::home().filePath(suggested), kFilter);
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".ics");
    }
    IcsExportResult result;
    {
        WorkProgress progress(parent, kExportTitle,
                              QStringLiteral("Записываю «%1»...").arg(QFileInfo(path).fileName()));
        result = ExportIcs(path, scope, progress.callback());
    }
    // Asked before `ok`, so that a cancelled run gets the neutral message and not the warning.
    if (result.cancelled) {
        showBox(parent, QMessageBox::Information, kExportTitle, QStringLiteral("Экспорт отменён, файл не записан."));
        return;
    }
    if (!result.ok) {
        showBox(parent, QMessageBox::Warning, kExportTitle, result.error);
        return;
    }
    QStringList parts;
    // Only the kinds asked for are named, even at zero: tasks and dates with 4 and 0 written give
    // "Экспортировано: 4 (задач: 4, дат: 0)".
    if (scope.tasks) {
        parts << QStringLiteral("задач: %1").arg(result.tasks);
    }
    if (scope.dates) {
        parts << QStringLiteral("дат: %1").arg(result.dates);
    }
    if (scope.birthdays) {
        parts << QStringLiteral("дней рождения: %1").arg(result.birthdays);
    }
    showBox(parent, QMessageBox::Information, kExportTitle,
            QStringLiteral("Экспортировано: %1 (%2)")
                .arg(result.tasks + result.dates + result.birthdays)
                .arg(parts.join(QStringLiteral(", "))),
            QDir::toNativeSeparators(path));
}
