// The files written for the user (a backup, a vCard, a CSV, an iCalendar
// export): made beside the target under a name nobody can foresee, the
// user's alone whatever the umask, and put in place whole or not at all,
// whatever another user has put in the folder.
#include "ContactExchange.h"
#include "Database.h"
#include "IcsExchange.h"
#include "Maintenance.h"
#include "ReplacementFile.h"
#include "SqlError.h"
#include "TempDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("Ермолаев Пётр");

// Writes `kind` to `target`; the error's text, empty when it was written.
QString writeFile(const QString& kind, const QString& target)
{
    try {
        if (kind == "backup") {
            BackupDatabase(target);
        } else if (kind == "vcard" || kind == "csv") {
            if (!ExportContacts(kind == "csv" ? ExportFormat::Csv : ExportFormat::VCard, std::nullopt, target)) {
                return QStringLiteral("stopped");
            }
        } else {
            const IcsExportResult result = ExportIcs(target);
            if (!result.ok) {
                return result.error.isEmpty() ? QStringLiteral("not ok") : result.error;
            }
        }
    } catch (const SqlError& e) {
        return e.description;
    } catch (const ExchangeError& e) {
        return e.message;
    }
    return {};
}

// Whether `path` holds what `kind` wrote of the test's database.
bool holdsTheExport(const QString& kind, const QString& path)
{
    if (kind == "backup") {
        bool found = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                found = query.exec(QStringLiteral("SELECT FULLNAME FROM TBL_PRIVATE")) && query.next() &&
                        query.value(0).toString() == kName;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
        return found;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // The iCalendar export holds the birthday, under the contact's name.
    return text.contains(kName);
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the process's umask for one scope.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

void addKinds(const char* caseName, const std::function<void(QTestData&)>& more = {})
{
    for (const char* kind : {"backup", "vcard", "csv", "ics"}) {
        QTestData& row = QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, caseName))) << QString(kind);
        if (more) {
            more(row);
        }
    }
}

} // namespace

class TestWrittenFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writtenFilesAreTheUsersAloneWhateverTheUmask_data();
    void writtenFilesAreTheUsersAloneWhateverTheUmask();
    void plantedNamesAreNeitherInTheWayNorFollowed_data();
    void plantedNamesAreNeitherInTheWayNorFollowed();
    void aFailureLeavesTheTargetAndNothingBesideIt_data();
    void aFailureLeavesTheTargetAndNothingBesideIt();
    void aNameNearTheLimitIsWrittenAllTheSame_data();
    void aNameNearTheLimitIsWrittenAllTheSame();
    void theFileBeingWrittenIsNamedAndLockedForLeftoversToBeTold();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TestWrittenFiles::init()
{
    m_db = std::make_unique<TempDatabase>();
    m_db->addContact(0, kName, QStringLiteral("2000-03-07"), {QStringLiteral("+7 916 000 11 22")});
    m_db->connect();
}

void TestWrittenFiles::cleanup()
{
    CloseDatabase();
    m_db.reset();
}

void TestWrittenFiles::writtenFilesAreTheUsersAloneWhateverTheUmask_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("existing"); // over a file everyone could read and write
    for (const auto& [name, mask, existing] :
         {std::tuple{"umask 000", 0, false}, std::tuple{"umask 022", 022, false}, std::tuple{"umask 077", 077, false},
          std::tuple{"umask 0277", 0277, false}, std::tuple{"over a 0666 file, umask 022", 022, true}}) {
        addKinds(name, [mask, existing](QTestData& row) { row << mask << existing; });
    }
}

void TestWrittenFiles::writtenFilesAreTheUsersAloneWhateverTheUmask()
{
    QFETCH(QString, kind);
    QFETCH(int, mask);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString target = dir.filePath("export." + kind);
    if (existing) {
        writeText(target, "old");
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther));
    }
    QString error;
    {
        const UmaskScope masked{mode_t(mask)};
        error = writeFile(kind, target);
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(modeOf(target) & 07777, mode_t(0600));
    QVERIFY(S_ISREG(modeOf(target)));
    QVERIFY(holdsTheExport(kind, target));
    QCOMPARE(entriesOf(dir.path()), QStringList{QFileInfo(target).fileName()});
}

void TestWrittenFiles::plantedNamesAreNeitherInTheWayNorFollowed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("planted");
    // What another user leaves in a shared folder: at the names a writer
    // could be expected to use (".NAME.PID.part", its journal) for this
    // program's PID and its neighbours, or at the target itself.
    for (const char* planted : {"a folder at the old names", "a link at the old names", "a file at the old names",
                                "a link at the journal names", "a link at the target"}) {
        addKinds(planted, [planted](QTestData& row) { row << QString(planted); });
    }
}

void TestWrittenFiles::plantedNamesAreNeitherInTheWayNorFollowed()
{
    QFETCH(QString, kind);
    QFETCH(QString, planted);
    QTemporaryDir shared;
    QTemporaryDir elsewhere;
    const QString target = shared.filePath("copy." + kind);
    const QString victim = elsewhere.filePath("victim.txt");
    writeText(victim, "не трогать");
    const qint64 pid = QCoreApplication::applicationPid();
    for (qint64 p = std::max<qint64>(1, pid - 3); p <= pid + 3; ++p) {
        const QString name = shared.filePath(QStringLiteral(".copy.%1.%2.part").arg(kind).arg(p));
        if (planted == "a folder at the old names") {
            QVERIFY(QDir().mkdir(name));
            writeText(name + "/inside", "x"); // not empty: no rename can take its place either
        } else if (planted == "a link at the old names") {
            QVERIFY(QFile::link(victim, name));
        } else if (planted == "a file at the old names") {
            writeText(name, "чужой");
            // Another user's: a file of the user's own at such a name, of a
            // process that is gone, is a killed backup's leftover, which the
            // next backup removes.
            if (::geteuid() == 0) {
                QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
            } else if (kind == QLatin1String("backup")) {
                QSKIP("a file of another user's can only be made by root");
            }
        } else if (planted == "a link at the journal names") {
            QVERIFY(QFile::link(victim, name + "-journal"));
        }
    }
    if (planted == "a link at the target") {
        QVERIFY(QFile::link(victim, target));
    }
    const QStringList plantedEntries = entriesOf(shared.path());

    const QString error = writeFile(kind, target);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The target is a file of its own now: a link there is replaced, not followed.
    QVERIFY(S_ISREG(modeOf(target)));
    QCOMPARE(modeOf(target) & 07777, mode_t(0600));
    QVERIFY(holdsTheExport(kind, target));
    QCOMPARE(contentOf(victim), QByteArray("не трогать"));
    QCOMPARE(entriesOf(elsewhere.path()), QStringList{"victim.txt"});
    // What was planted stays as it was, and nothing else is left.
    QStringList expected = plantedEntries;
    if (!expected.contains(QFileInfo(target).fileName())) {
        expected << QFileInfo(target).fileName();
        expected.sort();
    }
    QCOMPARE(entriesOf(shared.path()), expected);
}

void TestWrittenFiles::aFailureLeavesTheTargetAndNothingBesideIt_data()
{
    QTest::addColumn<QString>("kind");
    addKinds("onto a folder");
}

void TestWrittenFiles::aFailureLeavesTheTargetAndNothingBesideIt()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // A folder of that name, not empty: the finished file cannot take its place.
    const QString target = dir.filePath("copy." + kind);
    QVERIFY(QDir().mkdir(target));
    writeText(target + "/kept.txt", "yesterday");
    const QString error = writeFile(kind, target);
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("«%1»").arg(target)) || error.contains(QFileInfo(target).fileName()),
             qPrintable(error));
    QCOMPARE(contentOf(target + "/kept.txt"), QByteArray("yesterday"));
    QCOMPARE(entriesOf(target), QStringList{"kept.txt"});
    QCOMPARE(entriesOf(dir.path()), QStringList{QFileInfo(target).fileName()});
}

void TestWrittenFiles::aNameNearTheLimitIsWrittenAllTheSame_data()
{
    QTest::addColumn<QString>("kind");
    addKinds("a name of 250 bytes");
}

void TestWrittenFiles::aNameNearTheLimitIsWrittenAllTheSame()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // 123 Cyrillic letters and the extension: 250 bytes, within the 255 a name may have.
    const QString name = QString(123, QChar(u'ж')) + "." + kind.left(3);
    QCOMPARE(QFile::encodeName(name).size(), 250);
    const QString target = dir.filePath(name);
    const QString error = writeFile(kind, target);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(holdsTheExport(kind, target));
    QCOMPARE(entriesOf(dir.path()), QStringList{name});
}

void TestWrittenFiles::theFileBeingWrittenIsNamedAndLockedForLeftoversToBeTold()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("copy.mdb");
    QString partial;
    {
        ReplacementFile file(target);
        QVERIFY(file.open());
        partial = file.partialPath();
        QVERIFY2(partial.startsWith(dir.filePath(".copy.mdb.")) && partial.endsWith(".part"), qPrintable(partial));
        QVERIFY(partial.startsWith(ReplacementFile::partialPrefix(target)));
        QVERIFY(partial.endsWith(ReplacementFile::partialSuffix()));
        QCOMPARE(modeOf(partial) & 07777, mode_t(0600));
        // Another program that finds it sees it is in use.
        const int other = ::open(QFile::encodeName(partial).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        ::close(other);
        // Two at once for one target: two names.
        ReplacementFile second(target);
        QVERIFY(second.open());
        QVERIFY(second.partialPath() != partial);
        QVERIFY(file.write("whole"));
        QVERIFY(file.commit());
    }
    QVERIFY(!QFile::exists(partial));
    QCOMPARE(contentOf(target), QByteArray("whole"));
    QCOMPARE(entriesOf(dir.path()), QStringList{"copy.mdb"});
}

QTEST_GUILESS_MAIN(TestWrittenFiles)
#include "TestWrittenFiles.moc"
