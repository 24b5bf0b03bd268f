// morvane: the directory's data in and out for scripts and the tests.
//   morvane [--database PATH] import FILE
//   morvane [--database PATH] export --format vcard|csv|ics FILE
//   morvane [--database PATH] backup FILE
//   morvane [--database PATH] check
// Without --database it works on the programs' own base.mdb, found as the
// programs find it. One line of summary on stdout, errors on stderr, status 1
// on failure and 2 on a wrong command line.
#include "ContactExchange.h"
#include "Database.h"
#include "Maintenance.h"
#include "SqlError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

void say(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

int fail(const QString& text, int status = 1)
{
    std::fputs(qPrintable(QStringLiteral("morvane: ") + text + QLatin1Char('\n')), stderr);
    return status;
}

// Tasks and dates to remember travel as iCalendar, through the planner's
// library; until it is joined here, .ics is refused in both directions.
int importCalendar(const QString& file)
{
    return fail(QStringLiteral("«%1»: импорт задач и дат из iCalendar пока не поддерживается.").arg(file));
}

int exportCalendar(const QString& file)
{
    return fail(QStringLiteral("«%1»: экспорт задач и дат в iCalendar пока не поддерживается.").arg(file));
}

int importFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("не удалось прочитать файл «%1»: %2").arg(file, in.errorString()));
    }
    const QByteArray bytes = in.readAll();
    in.close();
    if (DetectFileFormat(bytes) == FileFormat::ICalendar) {
        return importCalendar(file);
    }
    const ImportReport report = ImportContactsFile(file);
    for (const SkippedContact& s : report.skipped) {
        std::fputs(qPrintable(QStringLiteral("morvane: %1, строка %2%3: %4\n")
                                  .arg(QFileInfo(file).fileName())
                                  .arg(s.line)
                                  .arg(s.name.isEmpty() ? QString() : QStringLiteral(" («%1»)").arg(s.name), s.reason)),
                   stderr);
    }
    QString summary =
        QStringLiteral("Импортировано: %1, пропущено: %2").arg(report.imported).arg(report.skipped.size());
    if (report.groupsCreated > 0) {
        summary += QStringLiteral(", новых групп: %1").arg(report.groupsCreated);
    }
    if (report.binarySkipped > 0) {
        summary += QStringLiteral(", фото и двоичных полей не перенесено: %1").arg(report.binarySkipped);
    }
    say(summary);
    return 0;
}

int exportFile(const QString& format, const QString& file)
{
    if (format == QLatin1String("ics")) {
        return exportCalendar(file);
    }
    if (format != QLatin1String("vcard") && format != QLatin1String("csv")) {
        return fail(QStringLiteral("неизвестный формат «%1»: ожидается vcard, csv или ics").arg(format), 2);
    }
    const std::optional<int> count =
        ExportContacts(format == QLatin1String("csv") ? ExportFormat::Csv : ExportFormat::VCard, std::nullopt, file);
    say(QStringLiteral("Экспортировано контактов: %1 в «%2»").arg(count.value_or(0)).arg(file));
    return 0;
}

int backupTo(const QString& file)
{
    BackupDatabase(file);
    say(QStringLiteral("Резервная копия записана и проверена: «%1» (%2 байт)").arg(file).arg(QFileInfo(file).size()));
    return 0;
}

int check()
{
    const DatabaseCheck result = CheckDatabase();
    const QString counts = QStringLiteral("групп %1, контактов %2, дат %3, задач %4")
                               .arg(result.groups)
                               .arg(result.contacts)
                               .arg(result.dates)
                               .arg(result.tasks);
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
    say(QStringLiteral("Проверка: файл цел, версия схемы %1; %2").arg(result.schemaVersion).arg(counts));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Импорт, экспорт, резервная копия и проверка базы данных "
                                                    "справочника и планировщика."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Файл базы данных (по умолчанию base.mdb рядом с программами)."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Формат экспорта: vcard, csv или ics."),
                                    QStringLiteral("FORMAT"));
    parser.addOption(database);
    parser.addOption(format);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import FILE | export --format F FILE | "
                                                                           "backup FILE | check"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return fail(parser.errorText(), 2);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        say(parser.helpText());
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const bool needsFile =
        command == QLatin1String("import") || command == QLatin1String("export") || command == QLatin1String("backup");
    if (command.isEmpty() || (needsFile && args.size() != 2) ||
        (command == QLatin1String("check") && args.size() != 1) || (!needsFile && command != QLatin1String("check"))) {
        return fail(QStringLiteral("использование: morvane [--database PATH] import FILE | export --format "
                                   "vcard|csv|ics FILE | backup FILE | check"),
                    2);
    }
    if (command == QLatin1String("export") && !parser.isSet(format)) {
        return fail(QStringLiteral("для export нужен --format vcard, csv или ics"), 2);
    }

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
            return exportFile(parser.value(format).toLower(), args.at(1));
        }
        if (command == QLatin1String("backup")) {
            return backupTo(args.at(1));
        }
        return check();
    } catch (const ExchangeError& e) {
        return fail(e.message);
    } catch (const SqlError& e) {
        return fail(e.description);
    }
}
