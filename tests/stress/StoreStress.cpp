// The stores under load, as the three programs put it on one file: several
// processes writing and reading at once, and a writer killed at random
// moments. Every change a store reported done must be in the file, nothing
// else, the file whole, and no writer may ever see a busy error.
//
//   StoreStress concurrency WRITERS OPERATIONS   several writers side by side
//   StoreStress crash ROUNDS                     a writer killed ROUNDS times
//   StoreStress write FILE LOG WRITER OPERATIONS SEED   one writer (used by both)
//
// Each writer works on rows of its own (their texts begin "w<writer>-"), so
// that what the file must hold follows from its own log: before each change
// it logs "? <change>", after the store returned "! <change>". A writer
// killed between the two may or may not have made that one change.
#include "Database.h"
#include "DatesStore.h"
#include "DirectoryStore.h"
#include "ReminderScan.h"
#include "Schema.h"
#include "SqlError.h"
#include "TaskStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>

namespace {

// What the file must hold of one writer's rows.
struct Expected
{
    // Each row is flattened to one string with its fields in a fixed order. The log payloads in
    // Writer::step and the queries in stored() must build it alike, or equal rows would compare as
    // different.
    QMap<qint64, QString> groups;   // ID → name
    QMap<qint64, QString> contacts; // ID → "group|name|phone"
    QMap<qint64, QString> tasks;    // ID → "moment|text|state"
    QMap<qint64, QString> dates;    // ID → "date|name"
    // The defaulted comparison covers all four maps, keys included, so a row with the right text
    // under another ID counts as a difference.
    bool operator==(const Expected&) const = default;
};

QString firstDifference(const Expected& a, const Expected& b)
{
    // The tuples hold pointers, so the maps are not copied while the four kinds are walked with
    // one loop.
    for (const auto& [name, x, y] :
         {std::tuple{"group", &a.groups, &b.groups}, std::tuple{"contact", &a.contacts, &b.contacts},
          std::tuple{"task", &a.tasks, &b.tasks}, std::tuple{"date", &a.dates, &b.dates}}) {
        for (auto it = x->begin(); it != x->end(); ++it) {
            // value() gives an empty string for an ID that b lacks, so a row absent there is
            // reported as its text against «».
            if (y->value(it.key()) != it.value()) {
                return QStringLiteral("%1 %2: «%3» against «%4»")
                    .arg(QLatin1String(name))
                    .arg(it.key())
                    .arg(it.value(), y->value(it.key()));
            }
        }
    }
    return {};
}

QString describe(const Expected& e)
{
    return QStringLiteral("%1 groups, %2 contacts, %3 tasks, %4 dates")
        .arg(e.groups.size())
        .arg(e.contacts.size())
        .arg(e.tasks.size())
        .arg(e.dates.size());
}

// Applies one logged change: "<kind> <id> <fields separated by |>".
void apply(Expected& e, const QString& change)
{
    // "G+ 5 w1-группа 12" splits into kind "G+", ID 5 and the rest "w1-группа 12". The last
    // section runs to the end of the string, so spaces inside names and texts survive.
    const QString kind = change.section(QLatin1Char(' '), 0, 0);
    const qint64 id = change.section(QLatin1Char(' '), 1, 1).toLongLong();
    const QString rest = change.section(QLatin1Char(' '), 2);
    // Inserts and updates are the same here: the payload is always the whole row, so it simply
    // replaces whatever stood under the ID.
    if (kind == "G+" || kind == "G~") {
        e.groups[id] = rest;
    } else if (kind == "G-") {
        e.groups.remove(id);
        // Deleting a group takes its contacts along, and the log has no lines of their own for
        // them. The model must follow, or those contacts would seem lost from the file.
        for (auto it = e.contacts.begin(); it != e.contacts.end();) {
            // The first field of a contact is its group ID. erase() returns the following
            // iterator, so the loop advances in exactly one of the two branches.
            it = it->section(QLatin1Char('|'), 0, 0).toLongLong() == id ? e.contacts.erase(it) : std::next(it);
        }
    } else if (kind == "C+" || kind == "C~") {
        e.contacts[id] = rest;
    } else if (kind == "C-") {
        e.contacts.remove(id);
    } else if (kind == "T+" || kind == "T~") {
        e.tasks[id] = rest;
    } else if (kind == "D+" || kind == "D~") {
        e.dates[id] = rest;
    } else if (kind == "D-") {
        e.dates.remove(id);
    }
}

// Makes random changes through the stores and keeps in m_state a model of its own rows, from which
// it picks the IDs for later changes. The model changes only after a store has returned, so it
// equals what replaying the "!" lines gives.
class Writer
{
public:
    // The seed fixes the sequence of random draws. The descriptor is borrowed: the caller opens it
    // and closes it.
    Writer(int writer, int logFd, quint64 seed)
        : m_prefix(QStringLiteral("w%1-").arg(writer)), m_log(logFd), m_rng(seed)
    {
    }

    // One random change or read; false when a store failed.
    bool step(int n)
    {
        try {
            // One draw from 0 to 99 chooses the action, and each limit below is cumulative: under
            // 10 reads (10 %), 10 to 17 inserts a group (8 %), 18 to 21 renames one (4 %), and so
            // on up to 97 to 99, which delete a date.
            const int pick = int(m_rng.bounded(100));
            if (pick < 10) {
                readEverything();
            } else if (pick < 18 || m_state.groups.isEmpty()) {
                const QString name = m_prefix + QStringLiteral("группа %1").arg(n);
                // An insert is logged with "?" in place of the ID, since the ID is known only once
                // the store returns. matches() looks for that mark when the writer died in
                // between.
                begin(QStringLiteral("G+ ? ") + name);
                done(QStringLiteral("G+ %1 ").arg(m_store.insertGroup(name)) + name);
            } else if (pick < 22) {
                const qint64 id = anyOf(m_state.groups);
                const QString name = m_prefix + QStringLiteral("группа %1 «переименована»").arg(n);
                // The order begin, store, done must hold for every change. If the store throws,
                // done is skipped and the change stays pending in the log.
                begin(QStringLiteral("G~ %1 ").arg(id) + name);
                m_store.renameGroup(id, name);
                done(QStringLiteral("G~ %1 ").arg(id) + name);
            } else if (pick < 25) {
                const qint64 id = anyOf(m_state.groups);
                begin(QStringLiteral("G- %1").arg(id));
                m_store.deleteGroup(id);
                done(QStringLiteral("G- %1").arg(id));
            } else if (pick < 42 || m_state.contacts.isEmpty()) {
                const qint64 group = anyGroupOrRoot();
                ContactFields fields;
                fields.fullName = m_prefix + QStringLiteral("Контакт %1").arg(n);
                fields.phone = QStringLiteral("+7 900 %1").arg(n);
                // Group, name and phone stand in the order in which stored() joins its columns.
                const QString payload = QStringLiteral("%1|%2|%3").arg(group).arg(fields.fullName, fields.phone);
                begin(QStringLiteral("C+ ? ") + payload);
                done(QStringLiteral("C+ %1 ").arg(m_store.insertContact(group, fields)) + payload);
            } else if (pick < 52) {
                const qint64 id = anyOf(m_state.contacts);
                const QStringList was = m_state.contacts.value(id).split(QLatin1Char('|'));
                ContactFields fields;
                // The name is carried over with its prefix, as stored() finds a writer's rows by
                // it. The phone changes from 900 to 901, so the update is visible in the file.
                fields.fullName = was.at(1);
                fields.phone = QStringLiteral("+7 901 %1").arg(n);
                const QString payload = QStringLiteral("%1|%2|%3").arg(was.at(0), fields.fullName, fields.phone);
                begin(QStringLiteral("C~ %1 ").arg(id) + payload);
                m_store.updateContact(id, fields);
                done(QStringLiteral("C~ %1 ").arg(id) + payload);
            } else if (pick < 58) {
                const qint64 id = anyOf(m_state.contacts);
                const qint64 group = anyGroupOrRoot();
                QStringList parts = m_state.contacts.value(id).split(QLatin1Char('|'));
                // A move changes the first field alone. It is logged as an ordinary "C~" with the
                // full row, so apply() needs no case of its own for it.
                parts[0] = QString::number(group);
                begin(QStringLiteral("C~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
                m_store.moveContact(id, group);
                done(QStringLiteral("C~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
            } else if (pick < 62) {
                const qint64 id = anyOf(m_state.contacts);
                begin(QStringLiteral("C- %1").arg(id));
                m_store.deleteContact(id);
                done(QStringLiteral("C- %1").arg(id));
            } else if (pick < 74 || m_state.tasks.isEmpty()) {
                // bounded(365) gives 0 to 364, so the dates run from 1 January to 31 December
                // 2026.
                const QDate date = QDate(2026, 1, 1).addDays(int(m_rng.bounded(365)));
                const QTime time(int(m_rng.bounded(24)), int(m_rng.bounded(60)), 0);
                // The line break in the text is deliberate: it must come back from the file
                // unchanged and must pass through the log's escaping as well.
                const QString text = m_prefix + QStringLiteral("задача %1\r\nвторая строка").arg(n);
                const QString payload = StoredDateTimeText(date, time) + QLatin1Char('|') + text + QStringLiteral("|0");
                begin(QStringLiteral("T+ ? ") + payload);
                done(QStringLiteral("T+ %1 ").arg(TaskStore::insertTask(date, time, text)) + payload);
            } else if (pick < 80) {
                const qint64 id = anyOf(m_state.tasks);
                QStringList parts = m_state.tasks.value(id).split(QLatin1Char('|'));
                // Updates move a task into 2027 and to second 15, while inserts use 2026 and
                // second 0. An update that failed to reach the file can therefore never look like
                // the inserted row.
                const QDate date = QDate(2027, 1, 1).addDays(int(m_rng.bounded(365)));
                const QTime time(int(m_rng.bounded(24)), 30, 15);
                parts[0] = StoredDateTimeText(date, time);
                parts[1] = m_prefix + QStringLiteral("задача %1 изменена").arg(n);
                begin(QStringLiteral("T~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
                TaskStore::updateTask(id, date, time, parts[1]);
                done(QStringLiteral("T~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
            } else if (pick < 86) {
                const qint64 id = anyOf(m_state.tasks);
                QStringList parts = m_state.tasks.value(id).split(QLatin1Char('|'));
                // The state is flipped from what the model holds, so a task may go back and forth
                // many times. The store call and the logged row both follow from this one flag.
                const bool toDone = parts[2] == "0";
                parts[2] = toDone ? QStringLiteral("1") : QStringLiteral("0");
                begin(QStringLiteral("T~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
                toDone ? TaskStore::markDone(id) : TaskStore::markPending(id);
                done(QStringLiteral("T~ %1 ").arg(id) + parts.join(QLatin1Char('|')));
            } else if (pick < 93 || m_state.dates.isEmpty()) {
                // 2000 is a leap year, so 0 to 365 days reach from 1 January to 31 December and
                // include 29 February.
                const QDate date = QDate(2000, 1, 1).addDays(int(m_rng.bounded(366)));
                const QString name = m_prefix + QStringLiteral("событие %1").arg(n);
                const QString payload = date.toString(Qt::ISODate) + QLatin1Char('|') + name;
                begin(QStringLiteral("D+ ? ") + payload);
                done(QStringLiteral("D+ %1 ").arg(DatesStore::insertDate(date, name)) + payload);
            } else if (pick < 97) {
                const qint64 id = anyOf(m_state.dates);
                const QDate date = QDate(2000, 1, 1).addDays(int(m_rng.bounded(366)));
                const QString name = m_prefix + QStringLiteral("событие %1 изменено").arg(n);
                const QString payload = date.toString(Qt::ISODate) + QLatin1Char('|') + name;
                begin(QStringLiteral("D~ %1 ").arg(id) + payload);
                DatesStore::updateDate(id, date, name);
                done(QStringLiteral("D~ %1 ").arg(id) + payload);
            } else {
                const qint64 id = anyOf(m_state.dates);
                begin(QStringLiteral("D- %1").arg(id));
                DatesStore::deleteDate(id);
                done(QStringLiteral("D- %1").arg(id));
            }
        } catch (const SqlError& error) {
            // Any SqlError, a busy one included, ends the writer. write() turns the false into
            // exit code 3, which concurrency() counts as a failed writer.
            std::fprintf(stderr, "%s failed: %d %s\n", qPrintable(m_prefix), error.number,
                         qPrintable(error.description));
            return false;
        }
        return true;
    }

private:
    // What the windows do between changes: walk the lists and scan.
    void readEverything()
    {
        int rows = 0;
        // These reads cover the rows of all writers, not just this one's, so they run against
        // tables that others are changing. They are not logged, as they leave nothing in the file.
        m_store.forEachContact(QStringLiteral("FULLNAME"), [&](const ContactRecord&) { ++rows; });
        for (const GroupRecord& g : m_store.groups()) {
            rows += int(g.id > 0);
        }
        TaskStore::forEachTask(2, 3, QDate(2026, 6, 1), [&](const Task&) { ++rows; });
        DatesStore::forEachDate([&](const DateToRemember&) { ++rows; });
        const ReminderScanResult scan = ScanReminders(QDate(2026, 6, 1));
        if (scan.failure) {
            // The scan hands its failure back as a value. Throwing it sends it to the same catch
            // in step() as the errors of the stores.
            throw *scan.failure;
        }
        Q_UNUSED(rows);
    }

    // The map must not be empty, since there would be no key to return. An index is drawn over the
    // sorted keys, so each row is equally likely.
    qint64 anyOf(const QMap<qint64, QString>& rows) { return rows.keys().at(int(m_rng.bounded(quint32(rows.size())))); }

    // Gives 0, meaning no group, when there are none and otherwise in about one call out of four,
    // so contacts outside any group are exercised too.
    qint64 anyGroupOrRoot() { return m_state.groups.isEmpty() || m_rng.bounded(4) == 0 ? 0 : anyOf(m_state.groups); }

    void log(const QString& line)
    {
        // One write per line on an appending descriptor: a line is whole in
        // the file however the process ends.
        QByteArray bytes = line.toUtf8();
        // Backslashes are doubled first. Done last, that step would also double the ones just put
        // in for \r and \n, and replay() would no longer get the line breaks back.
        bytes.replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n"); // a task's text has line breaks
        bytes += '\n';
        // A write that is cut short counts as a failure too, because a partial line would make the
        // log useless as evidence. The process ends with 4, apart from the 2 and 3 of write().
        if (::write(m_log, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            std::perror("log");
            std::exit(4);
        }
    }

    void begin(const QString& change) { log(QStringLiteral("? ") + change); }

    void done(const QString& change)
    {
        // This line may be written only after the store has returned, since it is the claim that
        // the file is checked against.
        log(QStringLiteral("! ") + change);
        apply(m_state, change);
    }

    QString m_prefix;
    int m_log;
    QRandomGenerator m_rng;
    DirectoryStore m_store;
    Expected m_state;
};

// The body of a writer process. It returns 0 after all operations, 2 when the database or the log
// cannot be opened, and 3 when a store failed.
int write(const QString& file, const QString& logPath, int writer, int operations, quint64 seed)
{
    if (const auto failure = OpenDatabase(file)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(failure->description));
        return 2;
    }
    // O_APPEND puts each line at the end of the log. O_CLOEXEC keeps the descriptor from being
    // passed on to a program started from here.
    const int fd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("log");
        return 2;
    }
    Writer w(writer, fd, seed);
    for (int n = 1; n <= operations; ++n) {
        if (!w.step(n)) {
            return 3;
        }
    }
    ::close(fd);
    return 0;
}

// What the file holds of one writer's rows, read with a connection of its own.
Expected stored(const QSqlDatabase& db, int writer)
{
    Expected e;
    // The hyphen closes the number, so the pattern for writer 1, "w1-%", does not also take the
    // rows of writer 12.
    const QString like = QStringLiteral("w%1-%").arg(writer);
    QSqlQuery q(db);
    // The callbacks read their columns from the same q that this helper steps, so each must be
    // done with its row before next() moves on. A failing query ends the whole check, because an
    // empty result would pass for missing rows.
    const auto each = [&](const char* sql, const std::function<void()>& row) {
        q.prepare(QLatin1String(sql));
        q.addBindValue(like);
        if (!q.exec()) {
            qFatal("check failed: %s", qPrintable(q.lastError().text()));
        }
        while (q.next()) {
            row();
        }
    };
    each("SELECT ID, FULLNAME FROM TBL_FOLDERS WHERE FULLNAME LIKE ?",
         [&] { e.groups[q.value(0).toLongLong()] = q.value(1).toString(); });
    each("SELECT ID, IDPARENT, FULLNAME, PHONE FROM TBL_PRIVATE WHERE FULLNAME LIKE ?", [&] {
        e.contacts[q.value(0).toLongLong()] =
            QStringLiteral("%1|%2|%3").arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
    });
    each("SELECT ID, DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS WHERE PROBLEM LIKE ?", [&] {
        // The moment is compared as the text in the column, so it must match what
        // StoredDateTimeText gave the log character for character.
        e.tasks[q.value(0).toLongLong()] =
            QStringLiteral("%1|%2|%3").arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
    });
    each("SELECT ID, DATES, FULLNAME FROM TBL_DATES WHERE FULLNAME LIKE ?",
         [&] { e.dates[q.value(0).toLongLong()] = q.value(1).toString() + QLatin1Char('|') + q.value(2).toString(); });
    return e;
}

struct Replay
{
    Expected done;   // every change reported done
    QString pending; // a change begun and not reported done, if any
    int changes = 0;
};

// Rebuilds from a log what its writer may claim. Lines are applied in file order, which is the
// order of the changes, as each writer has a log to itself.
Replay replay(const QString& logPath)
{
    Replay r;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly)) {
        // A log that cannot be opened gives an empty replay. In the crash run that fits a writer
        // killed before it had created the log, whose rows must then be absent from the file.
        return r;
    }
    // Line breaks within a text are escaped, so each real \n ends a record. The empty piece after
    // the last one matches neither prefix and is passed over.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        QString line;
        for (qsizetype i = 0; i < raw.size(); ++i) { // undoes the escapes of Writer::log
            // Escapes are read as pairs from the left. A backslash followed by the letter r in a
            // text is logged as \\r, and reads back as a backslash and then a plain r, not as a
            // carriage return.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char c = raw[++i];
                line += c == 'r' ? QStringLiteral("\r") : c == 'n' ? QStringLiteral("\n") : QString(QLatin1Char(c));
            } else {
                const qsizetype start = i;
                // Takes the whole stretch up to the next backslash at once, so that UTF-8 is
                // decoded in one piece. A byte inside a multi-byte character is never a backslash,
                // so no character is cut.
                while (i + 1 < raw.size() && raw[i + 1] != '\\') {
                    ++i;
                }
                line += QString::fromUtf8(raw.mid(start, i - start + 1));
            }
        }
        if (line.startsWith(QLatin1String("? "))) {
            r.pending = line.mid(2);
        } else if (line.startsWith(QLatin1String("! "))) {
            apply(r.done, line.mid(2));
            // Each "!" settles the "?" before it, so pending is left filled only when the log ends
            // between the two.
            r.pending.clear();
            ++r.changes;
        }
    }
    return r;
}

// The file holds exactly the changes reported done, or those and the one
// change that was under way when the writer died.
bool matches(const Expected& inFile, const Replay& r)
{
    if (inFile == r.done) {
        return true;
    }
    // Without a change under way nothing can excuse a difference.
    if (r.pending.isEmpty()) {
        return false;
    }
    QString change = r.pending;
    if (change.section(QLatin1Char(' '), 1, 1) == QLatin1String("?")) {
        // An insert under way: its ID is whatever the file gave it.
        const QString kind = change.section(QLatin1Char(' '), 0, 0);
        const QMap<qint64, QString>& rows = kind == "G+"   ? inFile.groups
                                            : kind == "C+" ? inFile.contacts
                                            : kind == "T+" ? inFile.tasks
                                                           : inFile.dates;
        const QMap<qint64, QString>& known = kind == "G+"   ? r.done.groups
                                             : kind == "C+" ? r.done.contacts
                                             : kind == "T+" ? r.done.tasks
                                                            : r.done.dates;
        // At most one change was under way, so at most one row can be new. With ID 8 new in the
        // file, "G+ ? w3-группа 5" becomes "G+ 8 w3-группа 5". If no row is new, the "?" stays and
        // the comparison below fails.
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (!known.contains(it.key())) {
                change = kind + QStringLiteral(" %1 ").arg(it.key()) + change.section(QLatin1Char(' '), 2);
                break;
            }
        }
    }
    // The change must be there whole or not at all. A group deleted with some of its contacts left
    // behind equals neither state and is refused.
    Expected withPending = r.done;
    apply(withPending, change);
    return inFile == withPending;
}

QString integrity(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    // SQLite answers "ok" for a sound file and otherwise describes a problem. If the query itself
    // fails its error text is returned, so the callers need to compare with "ok" only.
    return q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() ? q.value(0).toString() : q.lastError().text();
}

QSqlDatabase checker(const QString& file)
{
    // The connection always has the name "check". Each user must remove it once its handles are
    // gone, before another call can add it again.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(file);
    // The check waits up to 8000 ms for a lock rather than failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=8000"));
    if (!db.open()) {
        qFatal("cannot open the file to check it");
    }
    return db;
}

QString newFile(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("base.mdb"));
    std::string error;
    if (!CreateBaseFile(QFile::encodeName(file).toStdString(), error)) {
        qFatal("%s", error.c_str());
    }
    return file;
}

QStringList writerArgs(const QString& file, const QString& log, int writer, int operations, quint64 seed)
{
    // The order must agree with main(), which reads the file, log, writer, operations and seed
    // from positions 1 to 5 and requires six arguments in all.
    return {QStringLiteral("write"), file, log, QString::number(writer), QString::number(operations),
            QString::number(seed)};
}

int concurrency(int writers, int operations)
{
    QTemporaryDir dir;
    const QString file = newFile(dir);
    QList<QProcess*> processes;
    QElapsedTimer clock;
    clock.start();
    // All writers are started before the first is waited for; waiting inside this loop would run
    // them one after another. Their seeds are 1001, 1002 and so on, so each takes a different
    // course.
    for (int k = 1; k <= writers; ++k) {
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 writerArgs(file, dir.filePath(QStringLiteral("log%1").arg(k)), k, operations, 1000 + k));
        processes << p;
    }
    int failedWriters = 0;
    for (QProcess* p : processes) {
        p->waitForFinished(-1);
        // The comparison adds 1 for a writer that crashed or returned a code other than 0.
        failedWriters += p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0;
        delete p;
    }
    const qint64 ms = clock.elapsed();
    bool ok = failedWriters == 0;
    int changes = 0;
    {
        // This block ends the life of the handle before removeDatabase is called, as Qt wants no
        // copy of a connection in use when it is removed.
        QSqlDatabase db = checker(file);
        for (int k = 1; k <= writers; ++k) {
            const Replay r = replay(dir.filePath(QStringLiteral("log%1").arg(k)));
            changes += r.changes;
            const Expected inFile = stored(db, k);
            // The file must equal the reported changes exactly. Unlike in crash(), no pending
            // change is allowed for, as nobody interrupts these writers.
            if (!(inFile == r.done)) {
                std::printf("writer %d: the file holds %s, its log says %s; first difference: %s\n", k,
                            qPrintable(describe(inFile)), qPrintable(describe(r.done)),
                            qPrintable(firstDifference(inFile, r.done)));
                ok = false;
            }
        }
        const QString check = integrity(db);
        if (check != QLatin1String("ok")) {
            std::printf("integrity: %s\n", qPrintable(check));
            ok = false;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    std::printf("%d writers, %d operations each: %d changes reported done, all in the file: %s; "
                "writers that met an error: %d; %lld ms\n",
                writers, operations, changes, ok ? "yes" : "NO", failedWriters, ms);
    return ok ? 0 : 1;
}

int crash(int rounds)
{
    QTemporaryDir dir;
    const QString file = newFile(dir);
    QRandomGenerator rng(20261222);
    int kills = 0, changes = 0, pendingInFile = 0;
    bool ok = true;
    // One file serves all rounds, so each new writer starts on what the killed ones left behind.
    // The loop stops at the first round that does not hold.
    for (int round = 1; round <= rounds && ok; ++round) {
        // The round is also the writer number, so each round has its own log and row prefix, and
        // rows from earlier rounds do not enter the comparison.
        const QString log = dir.filePath(QStringLiteral("log%1").arg(round));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A million operations are far more than fit into the short time before the kill, so the
        // writer should still be at work when it comes.
        p.start(QCoreApplication::applicationFilePath(), writerArgs(file, log, round, 1000000, round));
        p.waitForStarted();
        // Waits 20 to 139 ms, so the kill can fall anywhere from the writer's start-up to the
        // midst of a change.
        QThread::msleep(20 + rng.bounded(120));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(-1);
        // Only a process ended by a signal gives CrashExit, so a writer that had already left by
        // itself is not counted as a kill.
        kills += p.exitStatus() == QProcess::CrashExit;
        const Replay r = replay(log);
        changes += r.changes;
        QSqlDatabase db = checker(file);
        const Expected inFile = stored(db, round);
        const QString check = integrity(db);
        db.close();
        // Closing is not enough: the variable still refers to the connection. Assigning an empty
        // handle drops that reference, so the name can be removed and used again next round.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        // In a round that matches() accepts, a difference from the reported changes can only be
        // the pending one, stored just before its "!" could be logged.
        pendingInFile += !(inFile == r.done);
        if (check != QLatin1String("ok") || !matches(inFile, r)) {
            std::printf("round %d: integrity %s; the file holds %s, the log says %s (under way: %s)\n", round,
                        qPrintable(check), qPrintable(describe(inFile)), qPrintable(describe(r.done)),
                        qPrintable(r.pending));
            ok = false;
        }
    }
    std::printf("%d kills in the middle of writing, %d changes reported done, none missing: %s; "
                "the change under way had reached the file %d times\n",
                kills, changes, ok ? "yes" : "NO", pendingInFile);
    return ok ? 0 : 1;
}

} // namespace

// The program starts itself again with "write" for each writer, so all three modes meet here. Both
// test modes return 0 when everything held and 1 when not; unknown arguments give 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 6 && args.at(0) == "write") {
        return write(args.at(1), args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toULongLong());
    }
    if (args.size() == 3 && args.at(0) == "concurrency") {
        return concurrency(args.at(1).toInt(), args.at(2).toInt());
    }
    if (args.size() == 2 && args.at(0) == "crash") {
        return crash(args.at(1).toInt());
    }
    std::fprintf(stderr, "usage: StoreStress concurrency WRITERS OPERATIONS | crash ROUNDS\n");
    return 2;
}
