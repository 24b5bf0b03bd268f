/*
 * Settles what a program was asked to do before any window system starts. ReadCommandLine parses
 * the arguments, answers --help and --version through print, and either gives an exit status or
 * leaves two results behind: the database path handed to SetDatabaseOption and the file kept in
 * g_commandLineFile. CommandLineFile therefore gives an empty string until ReadCommandLine has
 * run. HasDisplay lists candidate platforms from the environment, and canReach probes them in turn
 * until one answers.
 */
#include "CommandLine.h"

#include "DatabaseLocation.h"
#include "HelpText.h"
#include "Schema.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString helpText(const ProgramInfo& program)
{
    const QString& name = program.name;
    // With the name "Vestrel" and the argument "файл.vcf" the first line reads "Использование:
    // Vestrel [параметры] [файл.vcf]".
    QString text = QStringLiteral("Использование: %1 [параметры]").arg(name);
    if (!program.fileArgument.isEmpty()) {
        text += QStringLiteral(" [%1]").arg(program.fileArgument);
    }
    text += QLatin1Char('\n') + program.description + QLatin1Char('\n');
    if (!program.fileDescription.isEmpty()) {
        text += QLatin1Char('\n') + program.fileDescription + QLatin1Char('\n');
    }
    text += QStringLiteral("\nПараметры:\n") + SharedOptionsHelp() + QLatin1Char('\n') + DatabaseFileHelp();
    if (program.needsDisplay) {
        text += QStringLiteral("\nПовторный запуск %1 на том же файле показывает уже открытое окно").arg(name);
        text += program.fileArgument.isEmpty() ? QStringLiteral(".\n")
                                               : QStringLiteral("\nи передаёт ему %1.\n").arg(program.fileArgument);
    }
    return text;
}

QString g_commandLineFile;

// The value of --database as the system's bytes: the text Qt decoded from
// argv replaces bytes that are not UTF-8, and would name another file.
QByteArray rawDatabaseValue(int argc, char** argv)
{
    QByteArray value;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // What follows "--" is positional for the parser too, so a --database there is a file name
        // and not the option.
        if (arg == "--") {
            break;
        }
        // The value is stepped over, so it is never read as an option itself. A later --database
        // replaces an earlier one, as in the parser's own value().
        if (arg == "--database" && i + 1 < argc) {
            value = argv[++i];
        } else if (arg.startsWith("--database=")) {
            value = arg.mid(int(qstrlen("--database=")));
        }
    }
    return value;
}

bool socketExists(const QByteArray& path)
{
    struct stat st
    {
    };
    // Looks only for a socket at the path and makes no connection; a plain file or a missing path
    // gives false.
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool canReach(const QByteArray& platform)
{
    if (platform == "xcb") {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        // xcb_connect gives an object even when it fails, so the error has to be asked for, and
        // the object has to be released in both cases.
        const bool ok = connection && xcb_connection_has_error(connection) == 0;
        if (connection) {
            xcb_disconnect(connection);
        }
        return ok;
    }
    if (platform.startsWith("wayland")) {
        QByteArray display = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty()) {
            display = "wayland-0";
        }
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // An absolute WAYLAND_DISPLAY is a path by itself; a plain name lies in the runtime
        // folder, e.g. "wayland-0" in /run/user/1000 gives /run/user/1000/wayland-0.
        return socketExists(display.startsWith('/') ? display : runtime + '/' + display);
    }
    return true; // offscreen, minimal, vnc, eglfs, linuxfb: no server to reach
}

} // namespace

bool HasDisplay()
{
    // The platforms Qt would try, in its order.
    QList<QByteArray> platforms;
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty()) {
        platforms = chosen.split(';');
    } else {
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toLower() + qgetenv("XDG_SESSION_DESKTOP").toLower();
        // A Wayland session under KDE gives wayland, then xcb; under GNOME only xcb is tried.
        if (session == "wayland" && !desktop.contains("gnome")) {
            platforms << "wayland";
        }
        platforms << "xcb";
    }
    for (const QByteArray& entry : platforms) {
        // An entry may carry parameters after a colon: "offscreen:size=1" is probed as
        // "offscreen". Empty entries, as after the last ";" of "xcb;", are passed over.
        const QByteArray platform = entry.split(':').constFirst().trimmed();
        if (!platform.isEmpty() && canReach(platform)) {
            return true;
        }
    }
    return false;
}

void ReportNoDisplay(const QString& program)
{
    print(stderr, QStringLiteral("%1: нет графического сеанса: программе нужен дисплей X11 или Wayland "
                                 "(переменная DISPLAY или WAYLAND_DISPLAY не задана, или сервер недоступен).\n")
                      .arg(program));
}

QString CommandLineFile()
{
    return g_commandLineFile;
}

// The order of the checks decides the result: a bad argument gives 2 even beside --help, and
// --help wins over --version. Both are answered before the database file or the display is
// touched, so they work without either.
std::optional<int> ReadCommandLine(int& argc, char** argv, const ProgramInfo& program)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(QStringLiteral(PROGRAM_VERSION));
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption database(QStringLiteral("database"), QString(), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption create(QStringLiteral("create"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(database);
    parser.addOption(create);

    const QString name = program.name;
    const qsizetype allowedFiles = program.fileArgument.isEmpty() ? 0 : 1;
    bool parsed = parser.parse(QCoreApplication::arguments());
    QTranslator qtTranslator;
    if (!parsed) {
        // Qt's own words of its messages ("Unknown option") in Russian too;
        // loaded only when shown, since Zoltrun runs at every login and
        // mostly shows nothing.
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(&qtTranslator);
        }
        // Parsed again so that messages put together during parsing come out translated as well;
        // the arguments are the same, so it fails again.
        parsed = parser.parse(QCoreApplication::arguments());
    }
    const QStringList files = parser.positionalArguments();
    if (!parsed || files.size() > allowedFiles) {
        // The index is that of the first file too many: with one allowed, "a b" names b.
        const QString why =
            !parsed ? parser.errorText() : QStringLiteral("лишний аргумент «%1».").arg(files.at(allowedFiles));
        // Both values go into one arg() call, so a "%1" typed by the user inside `why` is not
        // taken for a place to fill.
        print(stderr, QStringLiteral("%1: %2\nСправка: %1 --help\n").arg(name, why));
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, helpText(program));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(name, QStringLiteral(PROGRAM_VERSION)));
        return 0;
    }
    if (parser.isSet(create) && !parser.isSet(database)) {
        print(
            stderr,
            QStringLiteral("%1: --create действует только вместе с --database ФАЙЛ.\nСправка: %1 --help\n").arg(name));
        return 2;
    }
    if (parser.isSet(database)) {
        const QByteArray file = rawDatabaseValue(argc, argv);
        // Reached by "--database=" or an empty argument, which the parser accepts as a value.
        if (file.isEmpty()) {
            print(stderr, QStringLiteral("%1: после --database нужно имя файла.\nСправка: %1 --help\n").arg(name));
            return 2;
        }
        std::string error;
        // A file that already exists is left as it is, --create or not. The path is handed on only
        // after a successful creation.
        if (parser.isSet(create) && !PathExists(file.toStdString()) && !CreateBaseFile(file.toStdString(), error)) {
            print(stderr, QStringLiteral("%1: не удалось создать файл базы данных «%2»: %3\n")
                              .arg(name, QFile::decodeName(file), QString::fromStdString(error)));
            return 1;
        }
        SetDatabaseOption(file);
    }
    if (!files.isEmpty()) {
        // Absolute: a copy already running elsewhere opens it from its own folder.
        g_commandLineFile = QFileInfo(files.constFirst()).absoluteFilePath();
    }
    if (program.needsDisplay && !HasDisplay()) {
        ReportNoDisplay(name);
        return 1;
    }
    return std::nullopt;
}
