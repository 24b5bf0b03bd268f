/*
 * Runs contact import, contact export and the database backup from the file choice to the closing
 * message. Each path comes from chooseFile, where an empty string means the user gave up and the
 * run ends without a box. The work is done inside a try block that also holds the WorkProgress, so
 * the progress is gone before a result or error box opens, after an exception too. An
 * ExchangeError is shown in a warning box, an SqlError goes to ReportError. The import's counts
 * and lists come back in an ImportReport, which ImportReportText turns into the text of the box.
 */
#include "ContactExchangeDialogs.h"

#include "Clock.h"
#include "ContactExchange.h"
#include "Maintenance.h"
#include "ReportError.h"
#include "SqlError.h"
#include "WorkProgress.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Skipped contacts named one by one in the box; the rest are counted.
constexpr int kListedSkipped = 15;

// RunContactExport compares the chosen filter with kCsvFilter as text, so the dialog must be
// offered this same constant and not a reworded copy.
const QString kVCardFilter = QStringLiteral("vCard (*.vcf *.vcard)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// Returns the chosen path, or an empty string when the dialog is cancelled. `chosenFilter` is
// written only when a file was accepted; otherwise the caller's string stays as it was.
QString chooseFile(QWidget* parent, const QString& objectName, const QString& title, QFileDialog::AcceptMode mode,
                   const QStringList& filters, const QString& suggested, QString* chosenFilter = nullptr)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(objectName);
    // Qt's own dialog: the same everywhere, and answerable in the tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // Opening demands a file that exists; saving must also accept a name that does not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDirectory(QDir::homePath());
    if (!suggested.isEmpty()) {
        dialog.selectFile(suggested);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    if (chosenFilter) {
        *chosenFilter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles().first();
}

} // namespace

// Groups and binary fields are mentioned only when their counts are above zero, and each list only
// when it has contacts, so a plain import gives a single line.
QString ImportReportText(const ImportReport& report, const QString& fileName)
{
    QString text = QStringLiteral("Импортировано: %1, пропущено: %2").arg(report.imported).arg(report.skipped.size());
    if (report.groupsCreated > 0) {
        text += QStringLiteral("\nНовых групп: %1").arg(report.groupsCreated);
    }
    if (report.binarySkipped > 0) {
        text += QStringLiteral("\nФото и двоичных полей не перенесено: %1").arg(report.binarySkipped);
    }
    // The contacts of one kind, named one by one up to a few, the rest counted.
    const auto list = [&text](const QList<SkippedContact>& contacts, const QString& heading) {
        if (contacts.isEmpty()) {
            return;
        }
        text += QStringLiteral("\n\n") + heading;
        for (qsizetype i = 0; i < contacts.size() && i < kListedSkipped; ++i) {
            const SkippedContact& s = contacts.at(i);
            // The name and the reason go in by one call of arg with two arguments: a name that
            // itself holds "%3" stays as it is and does not swallow the reason.
            text += QStringLiteral("\nстрока %1%2: %3")
                        .arg(s.line)
                        .arg(s.name.isEmpty() ? QString() : QStringLiteral(" («%1»)").arg(s.name), s.reason);
        }
        // With 18 skipped contacts, 15 are named and the last line counts the other 3.
        if (contacts.size() > kListedSkipped) {
            text += QStringLiteral("\n… и ещё %1").arg(contacts.size() - kListedSkipped);
        }
    };
    list(report.skipped, QStringLiteral("Пропущены (%1):").arg(fileName));
    list(report.noted, QStringLiteral("Импортированы, но проверьте (%1):").arg(fileName));
    return text;
}

bool RunContactImport(QWidget* parent)
{
    const QString path = chooseFile(
        parent, QStringLiteral("dlgImport"), QStringLiteral("Импорт контактов"), QFileDialog::AcceptOpen,
        {QStringLiteral("Контакты (*.vcf *.vcard *.csv)"), kVCardFilter, kCsvFilter, QStringLiteral("Все файлы (*)")},
        QString());
    return !path.isEmpty() && ImportContactFile(parent, path);
}

// A failure or a cancelled run returns false after its own message; the report is shown only for a
// run that reached its end.
bool ImportContactFile(QWidget* parent, const QString& path)
{
    // Declared outside the try block because it is read after the progress has been destroyed.
    ImportReport report;
    try {
        WorkProgress progress(parent, QStringLiteral("Импорт контактов"),
                              QStringLiteral("Импорт контактов из «%1»...").arg(QFileInfo(path).fileName()));
        report = ImportContactsFile(path, progress.callback());
    } catch (const ExchangeError& e) {
        QMessageBox::warning(parent, QStringLiteral("Импорт контактов"), e.message);
        return false;
    } catch (const SqlError& e) {
        ReportError(e);
        return false;
    }
    // Asked before the report is shown, so that a cancelled run is not announced with the counts
    // of an import.
    if (report.cancelled) {
        QMessageBox::information(parent, QStringLiteral("Импорт контактов"),
                                 QStringLiteral("Импорт отменён: справочник не изменён."));
        return false;
    }
    QMessageBox::information(parent, QStringLiteral("Импорт контактов"),
                             ImportReportText(report, QFileInfo(path).fileName()));
    return report.imported > 0;
}

void RunContactExport(QWidget* parent, std::optional<qint64> groupId)
{
    QString filter;
    QString path =
        chooseFile(parent, QStringLiteral("dlgExport"), QStringLiteral("Экспорт контактов"), QFileDialog::AcceptSave,
                   {kVCardFilter, kCsvFilter}, QStringLiteral("contacts.vcf"), &filter);
    if (path.isEmpty()) {
        return;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix typed by the user goes before the filter: "a.csv" is written as CSV and "a.vcf"
    // as vCard whichever filter is selected. With another suffix, or none, the filter decides.
    const bool csv = suffix == QLatin1String("csv") || (suffix != QLatin1String("vcf") && filter == kCsvFilter);
    // Only a bare name is completed: "a" under the CSV filter becomes "a.csv", while "a.txt" keeps
    // its name and takes just the format from the filter.
    if (suffix.isEmpty()) {
        path += csv ? QStringLiteral(".csv") : QStringLiteral(".vcf");
    }
    // No value means the export was cancelled; zero is a real result and is reported as a count.
    std::optional<int> count;
    try {
        WorkProgress progress(parent, QStringLiteral("Экспорт контактов"),
                              QStringLiteral("Экспорт контактов в «%1»...").arg(QFileInfo(path).fileName()));
        count = ExportContacts(csv ? ExportFormat::Csv : ExportFormat::VCard, groupId, path, progress.callback());
    } catch (const ExchangeError& e) {
        QMessageBox::warning(parent, QStringLiteral("Экспорт контактов"), e.message);
        return;
    } catch (const SqlError& e) {
        ReportError(e);
        return;
    }
    // The path is put in last, so percent signs in it are not taken for places still to be filled.
    QMessageBox::information(parent, QStringLiteral("Экспорт контактов"),
                             count ? QStringLiteral("Экспортировано контактов: %1 в «%2»").arg(*count).arg(path)
                                   : QStringLiteral("Экспорт отменён: файл не записан."));
}

void RunBackup(QWidget* parent)
{
    // The suggested name carries today's date in ISO form, as in base-2024-05-01.mdb, so backups
    // of different days do not get the same name by default.
    const QString path =
        chooseFile(parent, QStringLiteral("dlgBackup"), QStringLiteral("Резервная копия"), QFileDialog::AcceptSave,
                   {QStringLiteral("База данных (*.mdb)"), QStringLiteral("Все файлы (*)")},
                   QStringLiteral("base-%1.mdb").arg(Clock::today().toString(Qt::ISODate)));
    if (path.isEmpty()) {
        return;
    }
    try {
        WorkProgress busy(parent, QStringLiteral("Резервная копия"), QStringLiteral("Записываю копию..."));
        // Takes no progress callback, unlike the import and the export, so there is no cancelled
        // outcome to handle here.
        BackupDatabase(path);
    } catch (const SqlError& e) {
        ReportError(e);
        return;
    }
    QMessageBox::information(parent, QStringLiteral("Резервная копия"),
                             QStringLiteral("Резервная копия записана и проверена: «%1»").arg(path));
}
