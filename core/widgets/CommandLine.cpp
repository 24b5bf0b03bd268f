/*
 * Settles what the command line asks for before the program builds its own application object.
 * ReadCommandLine drives the work: it parses the arguments, answers help, version and mistakes
 * itself and returns an exit status for them. When the program is to go on, it hands the file of
 * --database to SetDatabaseOption, as raw bytes from argv, and then asks HasDisplay whether a
 * window system answers. HasDisplay lists the platforms to try, and canReach probes them in turn
 * until one succeeds.
 */
#include "CommandLine.h"

#include "DatabaseLocation.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

QString helpEnd(const QString& name)
{
    QString text = QStringLiteral("\nФайл базы данных:\n"
                                  "  base.mdb в папке программы, если там есть base.mdb или файл-метка .portable\n"
                                  "  (переносная установка); иначе $XDG_DATA_HOME/morvane/base.mdb (по умолчанию\n"
                                  "  ~/.local/share/morvane/base.mdb), который создаётся пустым при первом запуске.\n"
                                  "  Другой файл задают параметром --database или переменной окружения\n"
                                  "  %1; такой файл должен существовать.\n");
    text = text.arg(QLatin1String(kDatabaseEnvironment));
    if (name != QLatin1String("Zoltrun")) {
        text += QStringLiteral("\nПовторный запуск %1 на том же файле показывает уже открытое окно.\n").arg(name);
    }
    return text;
}

// The value of --database as the system's bytes: the text Qt decoded from
// argv replaces bytes that are not UTF-8, and would name another file.
QByteArray rawDatabaseValue(int argc, char** argv)
{
    QByteArray value;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--") {
            break;
        }
        // Either spelling counts and the last one wins: "--database a --database=b" gives "b". The
        // ++i steps over the value, so a file named "--" is not taken for the end of the options.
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
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool canReach(const QByteArray& platform)
{
    if (platform == "xcb") {
        // With null arguments xcb takes the display from DISPLAY. A failed attempt still returns
        // an object that carries the error, so it is disconnected in both cases.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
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
        // An absolute WAYLAND_DISPLAY is used as it is; a plain name is looked up in the runtime
        // directory, "wayland-1" under "/run/user/1000" giving "/run/user/1000/wayland-1".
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
        // In a Wayland session outside GNOME wayland is tried first and xcb after it; anywhere
        // else only xcb is tried.
        if (session == "wayland" && !desktop.contains("gnome")) {
            platforms << "wayland";
        }
        platforms << "xcb";
    }
    for (const QByteArray& entry : platforms) {
        // Parameters after a colon are cut off, so "eglfs:a=b" is probed as "eglfs"; empty entries
        // are skipped.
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

std::optional<int> ReadCommandLine(int& argc, char** argv, const ProgramInfo& program)
{
    // Lives only until this function returns, since Qt allows one application object at a time and
    // the program needs its own afterwards. The name set below is static and outlasts it.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(QStringLiteral(PROGRAM_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию программы и выйти."));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Открыть файл базы данных <файл> вместо обычного; "
                                                     "он должен существовать и не создаётся."),
                                      QStringLiteral("файл"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(database);

    const QString name = program.name;
    // parse() only returns false on a mistake, where process() would print and exit by itself; so
    // the wording and the exit status are chosen here.
    bool parsed = parser.parse(QCoreApplication::arguments());
    QTranslator qtTranslator;
    if (!parsed || parser.isSet(help) || !parser.positionalArguments().isEmpty()) {
        // Qt's own words of the help and of its messages ("Usage", "Unknown
        // option") in Russian too; loaded only when shown, since Zoltrun runs
        // at every login and mostly shows nothing.
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(&qtTranslator);
        }
        // Parsed again because Qt composes some error texts while parsing, and those must be made
        // with the translator in place.
        parsed = parser.parse(QCoreApplication::arguments());
    }
    // Mistakes come before help: "--help extra" reports the extra argument and gives 2.
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString why =
            parser.positionalArguments().isEmpty()
                ? parser.errorText()
                : QStringLiteral("лишний аргумент «%1».").arg(parser.positionalArguments().constFirst());
        // Both values go in with one arg() call, so a "%1" the user typed, now inside `why`, is
        // not replaced.
        print(stderr, QStringLiteral("%1: %2\nСправка: %1 --help\n").arg(name, why));
        return 2;
    }
    if (parser.isSet(help)) {
        // Qt's usage line names the program by the path it was called with.
        QString text = parser.helpText();
        // The text is kept from its first line break on; only the usage line before it is
        // replaced.
        text = QStringLiteral("Использование: %1 [параметры]").arg(name) + text.mid(text.indexOf(QLatin1Char('\n')));
        print(stdout, text + helpEnd(name));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(name, QStringLiteral(PROGRAM_VERSION)));
        return 0;
    }
    if (parser.isSet(database)) {
        const QByteArray file = rawDatabaseValue(argc, argv);
        // Reached by "--database=", which the parser accepts as an option with an empty value.
        if (file.isEmpty()) {
            print(stderr, QStringLiteral("%1: после --database нужно имя файла.\nСправка: %1 --help\n").arg(name));
            return 2;
        }
        SetDatabaseOption(file);
    }
    // Checked last, so that --help and --version also work without a display.
    if (program.needsDisplay && !HasDisplay()) {
        ReportNoDisplay(name);
        return 1;
    }
    return std::nullopt;
}
