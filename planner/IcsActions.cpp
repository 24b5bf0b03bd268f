/*
 * Leads the user through an import or export: a file dialog gives the path, the exchange function
 * does the work while reporting to a progress dialog, and a message box tells the outcome. The
 * work runs in an inner block so that the progress dialog is gone before the message box opens.
 * Leaving the file dialog without a choice ends the action with no message.
 */
#include "IcsActions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

const QString kFilter = QStringLiteral("Календарь iCalendar (*.ics);;Все файлы (*)");
const QString kImportTitle = QStringLiteral("Импорт из iCalendar");
const QString kExportTitle = QStringLiteral("Экспорт в iCalendar");

constexpr int kProgressDelayMs = 500;
// Read each time a Progress is made, so a change affects the next run and not one under way.
int g_progressDelayMs = kProgressDelayMs;

// At most this many skipped components are listed in the box itself; all of
// them are in its details.
constexpr qsizetype kListedInTheBox = 15;

// A progress dialog that shows only when the work takes a while.
class Progress
{
public:
    Progress(QWidget* parent, const QString& title, const QString& label)
        : m_dialog(label, QStringLiteral("Отмена"), 0, 1, parent)
    {
        m_dialog.setObjectName(QStringLiteral("dlgIcsProgress"));
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(g_progressDelayMs);
        // With both switched off, a count that reaches its total neither resets nor hides the
        // dialog; it stays until the destructor closes it.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    ~Progress() { m_dialog.close(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The function returned holds a pointer to this object and must not be called after it is
    // destroyed. Its false result tells the work that the user has cancelled.
    IcsProgress callback()
    {
        return [this](qsizetype done, qsizetype total) {
            // The maximum is at least 1 because a range of 0 to 0 would show a busy bar. It is set
            // before the value, which must lie within it; a count of 12 out of 10 is shown as 10.
            m_dialog.setMaximum(int(std::max<qsizetype>(total, 1)));
            // On a modal dialog setValue also processes events, which is how a press of Cancel
            // gets noticed during the work.
            m_dialog.setValue(int(std::min(done, total)));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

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

void SetIcsProgressDelayForTesting(int ms)
{
    // A negative delay restores the default; 0 is a valid delay of its own.
    g_progressDelayMs = ms < 0 ? kProgressDelayMs : ms;
}

bool ImportFromICalendar(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, kImportTitle, QString(), kFilter);
    if (path.isEmpty()) {
        return false;
    }
    IcsImportResult result;
    {
        Progress progress(parent, kImportTitle, QStringLiteral("Импортирую «%1»...").arg(QFileInfo(path).fileName()));
        result = ImportIcs(path, progress.callback());
    }
    switch (result.status) {
    case IcsImportResult::Done: {
        // The first line of the summary becomes the box's main text and the rest its list. split
        // gives at least one element even for an empty text, so takeFirst has something to take.
        QStringList lines = ImportSummary(result).split(QLatin1Char('\n'));
        const QString head = lines.takeFirst();
        QStringList listed = lines.mid(0, kListedInTheBox);
        // With 18 lines the box lists 15 and says that 3 more follow, and the details hold all 18;
        // with 15 or fewer there are no details.
        if (lines.size() > kListedInTheBox) {
            listed << QStringLiteral("… и ещё %1 (см. подробности)").arg(lines.size() - kListedInTheBox);
        }
        showBox(parent, QMessageBox::Information, kImportTitle, head, listed.join(QLatin1Char('\n')),
                lines.size() > kListedInTheBox ? lines.join(QLatin1Char('\n')) : QString());
        // A finished import that added nothing gives false, as the caller has nothing to refresh.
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
    // "plan" becomes "plan.ics", while "plan.txt" keeps the ending the user typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".ics");
    }
    IcsExportResult result;
    {
        Progress progress(parent, kExportTitle, QStringLiteral("Записываю «%1»...").arg(QFileInfo(path).fileName()));
        result = ExportIcs(path, scope, progress.callback());
    }
    if (result.cancelled) {
        showBox(parent, QMessageBox::Information, kExportTitle, QStringLiteral("Экспорт отменён, файл не записан."));
        return;
    }
    if (!result.ok) {
        showBox(parent, QMessageBox::Warning, kExportTitle, result.error);
        return;
    }
    // Only the kinds in the scope are named, even when their count is 0: 3 tasks and no dates,
    // without birthdays asked for, read "Экспортировано: 3 (задач: 3, дат: 0)".
    QStringList parts;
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
