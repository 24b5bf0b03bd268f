// morvane: the directory's data in and out for scripts and the tests.
//   morvane [--database PATH] import FILE
//   morvane [--database PATH] export --format vcard|csv|ics FILE
//   morvane [--database PATH] backup FILE
//   morvane [--database PATH] check
// With --create, a --database file that is not there is made empty first.
// Without --database it works on the programs' own base.mdb, found as the
// programs find it. One line of summary on stdout, errors on stderr, status 1
// on failure and 2 on a wrong command line; --help and --version print and
// end with 0.
#include "ContactExchange.h"
#include "Database.h"
#include "DatabaseFile.h"
#include "HelpText.h"
#include "IcsExchange.h"
#include "Maintenance.h"
#include "Schema.h"
#include "SqlError.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace {

// The newline is added here, so callers pass bare text. qPrintable encodes for the locale into a
// temporary that lives until fputs has returned.
void say(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

// Prints to stderr and hands `status` back, so that a caller can end with `return fail(...)`. It
// does not exit by itself: check() drops the result to print a note and carry on.
int fail(const QString& text, int status = 1)
{
    std::fputs(qPrintable(QStringLiteral("morvane: ") + text + QLatin1Char('\n')), stderr);
    return status;
}

void sayError(const QString& file, int line, const QString& what, const QString& reason)
{
    const QString where = line > 0 ? QStringLiteral(", строка %1").arg(line) : QString();
    std::fputs(qPrintable(QStringLiteral("morvane: %1%2%3: %4\n")
                              .arg(QFileInfo(file).fileName(), where,
                                   what.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(what), reason)),
               stderr);
}

// Tasks and dates to remember travel as iCalendar, through the planner's
// library: one transaction, the same summary as for contacts.
int importCalendar(const QString& file)
{
    const IcsImportResult result = ImportIcs(file);
    // Any status but Done ends the command with 1 before a summary is printed, so a summary on
    // stdout means that the import went through.
    if (result.status != IcsImportResult::Done) {
        return fail(result.error);
    }
    for (const IcsSkipped& s : result.skipped) {
        sayError(file, s.line, s.what, s.reason);
    }
    // These entries were imported, with a reservation. They are listed apart from the skipped ones
    // and do not add to the "пропущено" number.
    for (const IcsSkipped& s : result.notes) {
        sayError(file, s.line, s.what, QStringLiteral("импортирована, но ") + s.reason);
    }
    say(QStringLiteral("Импортировано: %1, пропущено: %2, задач: %3, дат: %4")
            .arg(result.imported())
            .arg(result.skipped.size())
            .arg(result.tasks)
            .arg(result.dates));
    // Skipped entries do not make the command fail: a script that cares about them has to read the
    // summary or stderr.
    return 0;
}

// Everything the planner reminds of: the tasks, the dates to remember and
// the contacts' birthdays.
int exportCalendar(const QString& file)
{
    const IcsExportResult result = ExportIcs(file, IcsExportScope{});
    if (!result.ok) {
        return fail(result.error);
    }
    // The file name is filled in last: an earlier place would let a "%2" in the name be taken for
    // a marker by the next arg().
    say(QStringLiteral("Экспортировано задач: %1, дат: %2, дней рождения: %3 в «%4»")
            .arg(result.tasks)
            .arg(result.dates)
            .arg(result.birthdays)
            .arg(file));
    return 0;
}

// Opens the file itself first, so an unreadable one is refused in the same words whatever its
// format, then passes the path, not the open file, to the import that fits. At most the first 1
// MiB is looked at here.
int importFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("не удалось прочитать файл «%1»: %2").arg(file, in.errorString()));
    }
    // The start is enough to tell the formats apart; the import reads the rest.
    const QByteArray bytes = in.read(1 << 20);
    in.close();
    // The content decides; a file named .ics that is none of the formats
    // gets the calendar's own refusal, which says what it lacks.
    const FileFormat format = DetectFileFormat(bytes);
    // A vCard named plan.ics is therefore imported as contacts, since its content was recognised,
    // while an unrecognised plan.ICS goes to the calendar import. Unrecognised content under
    // another suffix goes on to the contacts import.
    if (format == FileFormat::ICalendar ||
        (format == FileFormat::Unknown &&
         QFileInfo(file).suffix().compare(QLatin1String("ics"), Qt::CaseInsensitive) == 0)) {
        return importCalendar(file);
    }
    // No status is checked here: an ExchangeError or SqlError thrown below passes through to main,
    // which prints it and returns 1, and no summary appears.
    const ImportReport report = ImportContactsFile(file);
    for (const SkippedContact& s : report.skipped) {
        sayError(file, s.line, s.name.isEmpty() ? QString() : QStringLiteral("«%1»").arg(s.name), s.reason);
    }
    for (const SkippedContact& s : report.noted) {
        sayError(file, s.line, s.name.isEmpty() ? QString() : QStringLiteral("«%1»").arg(s.name),
                 QStringLiteral("импортирован, но ") + s.reason);
    }
    QString summary =
        QStringLiteral("Импортировано: %1, пропущено: %2").arg(report.imported).arg(report.skipped.size());
    // The optional parts appear just when there is something to count: 3 imported, 1 skipped and 2
    // new groups give "Импортировано: 3, пропущено: 1, новых групп: 2".
    if (report.groupsCreated > 0) {
        summary += QStringLiteral(", новых групп: %1").arg(report.groupsCreated);
    }
    if (report.binarySkipped > 0) {
        summary += QStringLiteral(", фото и двоичных полей не перенесено: %1").arg(report.binarySkipped);
    }
    say(summary);
    return 0;
}

// Expects `format` in lower case, as main passes it, because the comparisons are exact.
int exportFile(const QString& format, const QString& file)
{
    if (format == QLatin1String("ics")) {
        return exportCalendar(file);
    }
    // "ics" has already returned above, so what remains must be one of the two contact formats. An
    // unknown name counts as a wrong command line, hence status 2.
    if (format != QLatin1String("vcard") && format != QLatin1String("csv")) {
        return fail(QStringLiteral("неизвестный формат «%1»: ожидается vcard, csv или ics").arg(format), 2);
    }
    const std::optional<int> count =
        ExportContacts(format == QLatin1String("csv") ? ExportFormat::Csv : ExportFormat::VCard, std::nullopt, file);
    say(QStringLiteral("Экспортировано контактов: %1 в «%2»").arg(count.value_or(0)).arg(file));
    return 0;
}

// BackupDatabase gives no result to test, so an ExchangeError or SqlError it throws has to reach
// main for the command to end with 1. The summary is reached just when the call returns, and the
// size is read from the copy on disk.
int backupTo(const QString& file)
{
    BackupDatabase(file);
    say(QStringLiteral("Резервная копия записана и проверена: «%1» (%2 байт)").arg(file).arg(QFileInfo(file).size()));
    return 0;
}

// Sorts what CheckDatabase found into notes and problems. Both go to stderr, but only problems
// turn the status to 1; the one-line summary on stdout comes last in either case.
int check()
{
    const DatabaseCheck result = CheckDatabase();
    const QString counts = QStringLiteral("групп %1, контактов %2, дат %3, задач %4")
                               .arg(result.groups)
                               .arg(result.contacts)
                               .arg(result.dates)
                               .arg(result.tasks);
    // Notes, not faults: the programs leave others' tables alone, and a
    // file they may only read is read at its older version.
    if (!result.foreign.isEmpty()) {
        // The status fail() returns is dropped on purpose of the flow: the note is printed and the
        // check goes on.
        fail(QStringLiteral("в файле есть чужие таблицы и индексы, программы их не читают: ") +
             result.foreign.join(QStringLiteral(", ")));
    }
    if (result.notUpgraded) {
        fail(QStringLiteral("файл доступен только для чтения: он прочитан, но версия схемы %1 не обновлена до %2")
                 .arg(result.schemaVersion)
                 .arg(kSchemaVersion));
    }
    // Two problems give two lines on stderr, then "найдены ошибки (2)" on stdout and status 1.
    if (!result.problems.isEmpty()) {
        for (const QString& problem : result.problems) {
            fail(problem);
        }
        say(QStringLiteral("Проверка: найдены ошибки (%1); версия схемы %2; %3")
                .arg(result.problems.size())
                .arg(result.schemaVersion)
                .arg(counts));
        return 1;
    }
    // Both conditional pieces depend on `notUpgraded`. At version 3, say, the line reads "файл
    // цел, версия схемы 3; ..." normally, and "файл цел и читается, версия схемы 3 (не обновлена:
    // ...); ..." when the file could not be upgraded.
    say(QStringLiteral("Проверка: файл цел%1, версия схемы %2%3; %4")
            .arg(result.notUpgraded ? QStringLiteral(" и читается") : QString())
            .arg(result.schemaVersion)
            .arg(result.notUpgraded ? QStringLiteral(" (не обновлена: файл только для чтения)") : QString())
            .arg(counts));
    return 0;
}

// A narrow literal, which main decodes with fromUtf8, so the compiler has to store it as UTF-8.
const char* const kUsage = "использование: morvane [--database ФАЙЛ] import ФАЙЛ | export --format "
                           "vcard|csv|ics ФАЙЛ | backup ФАЙЛ | check";

// Written by hand: main prints this text and not the parser's own help, so the descriptions given
// to QCommandLineOption do not show up here. A new option or command has to be added to this text
// or to the shared pieces it joins.
QString helpText()
{
    return QStringLiteral("Использование: morvane [параметры] КОМАНДА\n"
                          "Импорт, экспорт, резервная копия и проверка файла данных справочника\n"
                          "и планировщика.\n"
                          "\n"
                          "Команды:\n"
                          "  import ФАЙЛ        Импортировать контакты из vCard или CSV, задачи и даты\n"
                          "                     из iCalendar; формат определяется по содержимому файла.\n"
                          "  export --format vcard|csv|ics ФАЙЛ\n"
                          "                     Экспортировать все контакты (vcard, csv) или задачи,\n"
                          "                     даты и дни рождения (ics).\n"
                          "  backup ФАЙЛ        Записать и проверить копию всего файла данных.\n"
                          "  check              Проверить целостность файла данных и версию схемы.\n"
                          "\n"
                          "Параметры:\n") +
           SharedOptionsHelp() +
           QStringLiteral("  --format ФОРМАТ    Формат экспорта: vcard, csv или ics.\n"
                          "\n") +
           DatabaseFileHelp() +
           QStringLiteral("\n"
                          "Код возврата: 0 — сделано, 1 — ошибка (файл данных не изменён),\n"
                          "2 — неверная командная строка.\n");
}

} // namespace

// Works in a fixed order: parse, answer --help and --version, refuse a wrong command line with 2,
// create the file if asked, open the database, run the command. Help and version thus need neither
// a command nor a database, and the checks before --create keep a refused line from leaving a new
// file behind.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROGRAM_VERSION));
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию программы и выйти."));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Файл базы данных."),
                                      QStringLiteral("ФАЙЛ"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Формат экспорта: vcard, csv или ics."),
                                    QStringLiteral("ФОРМАТ"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(database);
    parser.addOption(format);
    const QCommandLineOption create(QStringLiteral("create"), QStringLiteral("Создать пустой файл базы данных."));
    parser.addOption(create);
    // parse() just reports failure, where process() would print its own message and exit; the
    // wording and status stay with this program.
    if (!parser.parse(QCoreApplication::arguments())) {
        // Qt's own words of its messages ("Unknown option") in Russian too.
        QTranslator qtTranslator;
        // If the translation cannot be loaded, the message simply stays in Qt's own language.
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(&qtTranslator);
        }
        // Parsed again so that a message worded during parsing is made with the translator
        // installed. The translator is local to this block and has to outlive the errorText() call
        // below.
        parser.parse(QCoreApplication::arguments());
        return fail(parser.errorText() + QStringLiteral("\nСправка: morvane --help"), 2);
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        say(QStringLiteral("morvane %1").arg(QStringLiteral(PROGRAM_VERSION)));
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    // value(0) gives an empty string when there are no arguments, where at(0) would be out of
    // range; the next check refuses it.
    const QString command = args.value(0);
    const bool needsFile =
        command == QLatin1String("import") || command == QLatin1String("export") || command == QLatin1String("backup");
    // The command itself counts: "import a.vcf" has size 2, "check" has size 1. "import a.vcf
    // b.vcf" is refused, as is an unknown command by the last condition. This is what makes
    // args.at(1) valid further down.
    if (command.isEmpty() || (needsFile && args.size() != 2) ||
        (command == QLatin1String("check") && args.size() != 1) || (!needsFile && command != QLatin1String("check"))) {
        return fail(QString::fromUtf8(kUsage), 2);
    }
    if (command == QLatin1String("export") && !parser.isSet(format)) {
        return fail(QStringLiteral("для export нужен --format vcard, csv или ics"), 2);
    }
    // An option given as `--database ""` counts as set, so the empty name has to be caught
    // separately.
    if (parser.isSet(database) && parser.value(database).isEmpty()) {
        return fail(QStringLiteral("после --database нужно имя файла"), 2);
    }
    if (parser.isSet(create) && !parser.isSet(database)) {
        return fail(QStringLiteral("--create действует только вместе с --database ФАЙЛ"), 2);
    }
    if (parser.isSet(create)) {
        const QByteArray file = QFile::encodeName(parser.value(database));
        std::string error;
        // CreateBaseFile is called only when nothing exists at the path, so --create with an
        // existing file just opens it.
        if (!PathExists(file.toStdString()) && !CreateBaseFile(file.toStdString(), error)) {
            return fail(QStringLiteral("не удалось создать файл базы данных «%1»: %2")
                            .arg(parser.value(database), QString::fromStdString(error)));
        }
    }

    // An empty optional means the database is open. Every command, export and backup included,
    // runs after this point.
    const std::optional<SqlError> failure =
        parser.isSet(database) ? OpenDatabase(parser.value(database)) : OpenProgramDatabase();
    if (failure) {
        return fail(failure->description);
    }
    try {
        if (command == QLatin1String("import")) {
            return importFile(args.at(1));
        }
        if (command == QLatin1String("export")) {
            // Lower-cased here, so "--format CSV" works too.
            return exportFile(parser.value(format).toLower(), args.at(1));
        }
        if (command == QLatin1String("backup")) {
            return backupTo(args.at(1));
        }
        // The checks above leave "check" as the one command that gets here. A new command needs
        // its own branch before this line as well as a place in those checks, or it would run the
        // check instead.
        return check();
    } catch (const ExchangeError& e) {
        return fail(e.message);
    } catch (const SqlError& e) {
        return fail(e.description);
    }
}
