#include "IcsExchange.h"

#include "Clock.h"
#include "Database.h"
#include "DatesStore.h"
#include "DayMonth.h"
#include "DirectoryStore.h"
#include "ImportStaging.h"
#include "ReplacementFile.h"
#include "SqliteStatement.h"
#include "TaskStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace {

// Larger than any calendar a person keeps, and as large as the contacts'
// import takes; a file beyond it is refused before it is read. The file is
// read a piece at a time: what is kept while it is read is its items' keys.
constexpr qint64 kLargestFile = qint64(1) << 30;

// Export writes this prefix and import compares with it. If it changes, birthdays in files
// exported before are no longer recognised and come in as dates to remember.
const QString kBirthdayPrefix = QStringLiteral("День рождения у ");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Texts compare as they read back from a file: line breaks of any kind
// alike (the programs keep "\r\n", files and other tools "\n"), without the
// control characters and end blanks that the format does not keep.
QString taskKey(const QDate& date, const QTime& time, const QString& text)
{
    return StoredDateTimeText(date, time) + QLatin1Char('\x1f') + IcsText(text);
}

// The year is left out, since a parsed date always has the year 2000 while a birthday may have its
// own: 5 March 1980 and 5 March 2000 both give "03-05".
QString dateKey(const QDate& date, const QString& name)
{
    return date.toString(QStringLiteral("MM-dd")) + QLatin1Char('\x1f') + IcsText(name);
}

// An empty callback must be tested first, as calling an empty std::function throws.
bool goOn(const IcsProgress& progress, qsizetype done, qsizetype total)
{
    return !progress || progress(done, total);
}

} // namespace

IcsExportResult ExportIcs(const QString& path, const IcsExportScope& scope, const IcsProgress& progress)
{
    IcsExportResult result;
    QList<Task> tasks;
    QList<DateToRemember> dates;
    QList<ContactRecord> birthdays;
    try {
        if (scope.tasks) {
            TaskStore::forEachTask(2, 3, Clock::today(), [&tasks](const Task& task) { tasks.append(task); });
            std::reverse(tasks.begin(), tasks.end()); // earliest first, as a calendar lists them
        }
        if (scope.dates) {
            DatesStore::forEachDate([&dates](const DateToRemember& date) { dates.append(date); });
        }
        if (scope.birthdays) {
            DirectoryStore().forEachContact(QStringLiteral("BIRTHDAY"), [&birthdays](const ContactRecord& contact) {
                if (contact.fields.birthday) {
                    birthdays.append(contact);
                }
            });
        }
    } catch (const SqlError& error) {
        result.error =
            QStringLiteral("Не удалось прочитать базу данных: %1 %2").arg(error.number).arg(error.description);
        return result;
    }

    const qsizetype total = tasks.size() + dates.size() + birthdays.size();
    qsizetype done = 0;
    IcsWriter writer(Clock::now());
    for (const Task& task : tasks) {
        if (!goOn(progress, done++, total)) {
            result.cancelled = true;
            return result;
        }
        writer.addTask(QStringLiteral("task-%1@morvane").arg(task.id), task.date, task.time, task.problem,
                       task.vypolnen != 0);
        ++result.tasks;
    }
    for (const DateToRemember& date : dates) {
        if (!goOn(progress, done++, total)) {
            result.cancelled = true;
            return result;
        }
        writer.addYearly(QStringLiteral("date-%1@morvane").arg(date.id), date.date, date.fullName);
        ++result.dates;
    }
    for (const ContactRecord& contact : birthdays) {
        if (!goOn(progress, done++, total)) {
            result.cancelled = true;
            return result;
        }
        writer.addYearly(QStringLiteral("birthday-%1@morvane").arg(contact.id), *contact.fields.birthday,
                         kBirthdayPrefix + contact.fields.fullName);
        ++result.birthdays;
    }

    ReplacementFile file(path);
    if (!file.open()) {
        result.error = QStringLiteral("Не удалось записать файл «%1»: %2").arg(fileName(path), file.errorString());
        return result;
    }
    const QByteArray text = writer.text();
    if (!file.write(text) || !file.commit()) {
        result.error = QStringLiteral("Не удалось записать файл «%1»: %2").arg(fileName(path), file.errorString());
        return result;
    }
    goOn(progress, total, total);
    result.ok = true;
    return result;
}

namespace {

const QString kTaskThere = QStringLiteral("такая задача уже есть (тот же текст и срок)");
const QString kBirthdayThere = QStringLiteral("это день рождения контакта, он уже есть");
const QString kDateThere = QStringLiteral("такое событие уже есть (тот же день и название)");

QString taskWhat(const QString& text)
{
    return QStringLiteral("задача «%1»").arg(FirstLine(text));
}

QString dateWhat(const QString& name)
{
    return QStringLiteral("событие «%1»").arg(FirstLine(name));
}

// What the duplicate checks keep of a task's or a date's key: its digest, a
// few bytes however long the text, so that an import of many long texts
// does not hold their text once more. Two keys alike in it differ by chance
// at most 2^-64 even among billions.
struct KeyDigest
{
    quint64 high = 0;
    quint64 low = 0;
    bool operator==(const KeyDigest&) const = default;
};

size_t qHash(const KeyDigest& digest, size_t seed = 0)
{
    return qHashMulti(seed, digest.high, digest.low);
}

KeyDigest digestOf(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    KeyDigest digest;
    for (qsizetype i = 0; i < 8 && i + 8 < hash.size(); ++i) {
        digest.high = digest.high << 8 | uchar(hash.at(i));
        digest.low = digest.low << 8 | uchar(hash.at(i + 8));
    }
    return digest;
}

// An import under way: the items of the file read so far checked against
// what is stored and staged (ImportStaging), and at the end copied into the
// user's file in one short transaction, the check made again for what
// another program stored meanwhile.
class IcsImporter
{
public:
    explicit IcsImporter(IcsImportResult& result)
        : m_result(result),
          m_stage({QStringLiteral("CREATE TABLE import_stage.TASKS (LINE INTEGER, DATA_ACT TEXT, PROBLEM TEXT, "
                                  "VYPOLNEN INTEGER, K1 INTEGER, K2 INTEGER)"),
                   QStringLiteral("CREATE TABLE import_stage.DATES (LINE INTEGER, DATES TEXT, FULLNAME TEXT, "
                                  "K1 INTEGER, K2 INTEGER)")}),
          m_insertTask("INSERT INTO import_stage.TASKS (LINE, DATA_ACT, PROBLEM, VYPOLNEN, K1, K2) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
          m_insertDate("INSERT INTO import_stage.DATES (LINE, DATES, FULLNAME, K1, K2) VALUES (?, ?, ?, ?, ?)")
    {
        // What is there already, read before anything is locked; the version
        // tells at the copy whether another program changed it since.
        m_version = MainDataVersion();
        readStored(nullptr, nullptr);
    }

    // Checks and stages one item of the file.
    void add(const IcsItem& item)
    {
        if (item.kind == IcsItem::Task) {
            const KeyDigest key = digestOf(taskKey(item.date, item.time, item.text));
            if (m_tasks.contains(key)) {
                m_result.skipped.append({item.line, taskWhat(item.text), kTaskThere});
                return;
            }
            m_stage.beginRow();
            m_insertTask.reset();
            m_insertTask.bind(1, item.line);
            m_insertTask.bind(2, StoredDateTimeText(item.date, item.time));
            m_insertTask.bind(3, item.text);
            m_insertTask.bind(4, item.done ? 1 : 0);
            m_insertTask.bind(5, qint64(key.high));
            m_insertTask.bind(6, qint64(key.low));
            m_insertTask.next();
            const qint64 row = sqlite3_last_insert_rowid(dbHandle());
            m_stage.rowDone();
            m_tasks.insert(key, Known::Staged);
            if (!item.note.isEmpty()) {
                m_notes.append({row, IcsSkipped{item.line, taskWhat(item.text), item.note}});
            }
            ++m_result.tasks;
            return;
        }
        const KeyDigest key = digestOf(dateKey(item.date, item.text));
        if (m_dates.contains(key) || m_birthdays.contains(key)) {
            m_result.skipped.append(
                {item.line, dateWhat(item.text), m_birthdays.contains(key) ? kBirthdayThere : kDateThere});
            return;
        }
        m_stage.beginRow();
        m_insertDate.reset();
        m_insertDate.bind(1, item.line);
        m_insertDate.bind(2, StoredDateText(item.date));
        m_insertDate.bind(3, item.text);
        m_insertDate.bind(4, qint64(key.high));
        m_insertDate.bind(5, qint64(key.low));
        m_insertDate.next();
        m_stage.rowDone();
        m_dates.insert(key, Known::Staged);
        ++m_result.dates;
    }

    // Copies the staged items into the user's file in one transaction.
    void finish()
    {
        m_insertTask.reset();
        m_insertDate.reset();
        m_stage.endBatch();
        // What another program stored meanwhile is looked at before the
        // write lock is taken; only a change in the last moment under it.
        CatchUpBeforeTheCopy(m_version, [this] { dropNewDuplicates(); });
        // Other programs go on reading while the items are copied.
        const ChangesKeptUntilCommit keptUntilCommit;
        WriteTransaction transaction;
        if (MainDataVersion() != m_version) {
            dropNewDuplicates();
        }
        ExecSql(QStringLiteral("INSERT INTO main.TBL_PROBLEMS (DATA_ACT, PROBLEM, VYPOLNEN) SELECT DATA_ACT, "
                               "PROBLEM, VYPOLNEN FROM import_stage.TASKS ORDER BY rowid"));
        ExecSql(QStringLiteral("INSERT INTO main.TBL_DATES (DATES, FULLNAME) SELECT DATES, FULLNAME FROM "
                               "import_stage.DATES ORDER BY rowid"));
        transaction.commit();
        for (const auto& [row, note] : std::as_const(m_notes)) {
            m_result.notes.append(note);
        }
    }

private:
    enum class Known { Stored, Staged };

    // Reads the keys of what is stored; those of staged items found stored
    // now go to `tasksNow` and `datesNow`, when given.
    void readStored(QSet<KeyDigest>* tasksNow, QSet<KeyDigest>* datesNow)
    {
        const auto found = [](QHash<KeyDigest, Known>& known, const KeyDigest& key, QSet<KeyDigest>* now) {
            const auto it = known.find(key);
            if (it == known.end()) {
                known.insert(key, Known::Stored);
            } else if (*it == Known::Staged && now) {
                *it = Known::Stored;
                now->insert(key);
            }
        };
        TaskStore::forEachTask(2, 3, Clock::today(), [&](const Task& t) {
            found(m_tasks, digestOf(taskKey(t.date, t.time, t.problem)), tasksNow);
        });
        DatesStore::forEachDate(
            [&](const DateToRemember& d) { found(m_dates, digestOf(dateKey(d.date, d.fullName)), datesNow); });
        DirectoryStore().forEachContactUnsorted([&](const ContactRecord& c) {
            if (c.fields.birthday) {
                const KeyDigest key = digestOf(dateKey(*c.fields.birthday, kBirthdayPrefix + c.fields.fullName));
                const auto it = m_dates.constFind(key);
                if (datesNow && it != m_dates.constEnd() && *it == Known::Staged) {
                    datesNow->insert(key);
                }
                m_birthdays.insert(key);
            }
        });
    }

    static KeyDigest stagedKey(const SqliteStatement& row, int column)
    {
        return KeyDigest{quint64(row.number(column)), quint64(row.number(column + 1))};
    }

    // Another program changed the file since it was read: the items of the
    // file that it now holds too are not copied but reported.
    void dropNewDuplicates()
    {
        QSet<KeyDigest> tasksNow;
        QSet<KeyDigest> datesNow;
        readStored(&tasksNow, &datesNow);
        QSet<qint64> droppedTasks;
        QList<qint64> droppedDates;
        if (!tasksNow.isEmpty()) {
            SqliteStatement staged("SELECT rowid, LINE, PROBLEM, K1, K2 FROM import_stage.TASKS ORDER BY rowid");
            while (staged.next()) {
                if (tasksNow.contains(stagedKey(staged, 3))) {
                    droppedTasks.insert(staged.number(0));
                    m_result.skipped.append({int(staged.number(1)), taskWhat(staged.text(2)), kTaskThere});
                    --m_result.tasks;
                }
            }
        }
        if (!datesNow.isEmpty()) {
            SqliteStatement staged("SELECT rowid, LINE, FULLNAME, K1, K2 FROM import_stage.DATES ORDER BY rowid");
            while (staged.next()) {
                const KeyDigest key = stagedKey(staged, 3);
                if (datesNow.contains(key)) {
                    droppedDates.append(staged.number(0));
                    m_result.skipped.append({int(staged.number(1)), dateWhat(staged.text(2)),
                                             m_birthdays.contains(key) ? kBirthdayThere : kDateThere});
                    --m_result.dates;
                }
            }
        }
        if (droppedTasks.isEmpty() && droppedDates.isEmpty()) {
            return;
        }
        // Outside the copy's transaction, in one of the staging file's own.
        const bool batch = !TransactionOpen();
        if (batch) {
            ExecSql(QStringLiteral("BEGIN"));
        }
        {
            SqliteStatement remove("DELETE FROM import_stage.TASKS WHERE rowid = ?");
            for (const qint64 row : std::as_const(droppedTasks)) {
                remove.reset();
                remove.bind(1, row);
                remove.next();
            }
        }
        {
            SqliteStatement remove("DELETE FROM import_stage.DATES WHERE rowid = ?");
            for (const qint64 row : std::as_const(droppedDates)) {
                remove.reset();
                remove.bind(1, row);
                remove.next();
            }
        }
        if (batch) {
            ExecSql(QStringLiteral("COMMIT"));
        }
        m_notes.removeIf([&droppedTasks](const auto& note) { return droppedTasks.contains(note.first); });
    }

    IcsImportResult& m_result;
    ImportStaging m_stage;
    SqliteStatement m_insertTask;
    SqliteStatement m_insertDate;
    qint64 m_version = 0;
    // The keys of what is stored and of what is staged.
    QHash<KeyDigest, Known> m_tasks;
    QHash<KeyDigest, Known> m_dates;
    QSet<KeyDigest> m_birthdays;
    QList<std::pair<qint64, IcsSkipped>> m_notes; // by staged task
};

} // namespace

IcsImportResult ImportIcs(const QString& path, const IcsProgress& progress)
{
    IcsImportResult result;
    const QString refused = QStringLiteral("Файл «%1» не импортирован: %2");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error =
            refused.arg(fileName(path), QStringLiteral("не удалось открыть его (%1)").arg(file.errorString()));
        return result;
    }
    // Before a byte is read; what is kept of a file is its items' text.
    if (file.size() > kLargestFile) {
        result.error = refused.arg(fileName(path), QStringLiteral("в нём %1 МБ, а импортируются файлы не больше "
                                                                  "%2 МБ; разделите его на несколько файлов")
                                                       .arg((file.size() + (1 << 20) - 1) >> 20)
                                                       .arg(kLargestFile >> 20));
        return result;
    }
    const auto cancelled = [&result] {
        IcsImportResult stopped;
        stopped.status = IcsImportResult::Cancelled;
        stopped.skipped = result.skipped;
        return stopped;
    };
    const auto unread = [&](const QString& error) {
        IcsImportResult failed;
        failed.error = refused.arg(fileName(path), QStringLiteral("не удалось прочитать его (%1)").arg(error));
        return failed;
    };
    const auto refusedAs = [&](const QString& reason) {
        IcsImportResult failed;
        failed.error = refused.arg(fileName(path), reason);
        return failed;
    };
    IcsPieceReader reader(file);
    bool stopped = false;
    if (!reader.scan([&] { return !(stopped = !goOn(progress, 0, 0)); })) {
        if (stopped) {
            return cancelled();
        }
        return reader.refusal().isEmpty() ? unread(reader.readError()) : refusedAs(reader.refusal());
    }

    try {
        IcsImporter importer(result);
        qsizetype total = reader.tasksAndEvents();
        qsizetype done = 0;
        while (std::optional<IcsParseResult> piece = reader.next()) {
            if (!piece->refusal.isEmpty()) {
                return refusedAs(piece->refusal);
            }
            result.skipped += piece->skipped;
            total = std::max(total, done + piece->items.size());
            for (const IcsItem& item : std::as_const(piece->items)) {
                if (!goOn(progress, done++, total)) {
                    return cancelled();
                }
                importer.add(item);
            }
        }
        if (!reader.readError().isEmpty()) {
            return unread(reader.readError());
        }
        importer.finish();
        goOn(progress, total, total);
    } catch (const SqlError& error) {
        IcsImportResult failed;
        failed.status = IcsImportResult::Failed;
        failed.failure = error;
        failed.error = QStringLiteral("Файл «%1» не импортирован, база данных осталась как была: %2 %3")
                           .arg(fileName(path))
                           .arg(error.number)
                           .arg(error.description);
        failed.skipped = result.skipped;
        return failed;
    }
    std::stable_sort(result.skipped.begin(), result.skipped.end(),
                     [](const IcsSkipped& a, const IcsSkipped& b) { return a.line < b.line; });
    result.status = IcsImportResult::Done;
    return result;
}

QString ImportSummary(const IcsImportResult& result)
{
    QString text = QStringLiteral("Импортировано: %1, пропущено: %2").arg(result.imported()).arg(result.skipped.size());
    const auto add = [&text](const IcsSkipped& s, const QString& how) {
        text += QLatin1Char('\n');
        if (s.line > 0) {
            text += QStringLiteral("строка %1: ").arg(s.line);
        }
        text += s.what + QStringLiteral(": ") + how + s.reason;
    };
    // The skipped as they come, the imported with a note among them by line.
    const QString imported = QStringLiteral("импортирована, но ");
    qsizetype note = 0;
    for (const IcsSkipped& s : result.skipped) {
        for (; s.line > 0 && note < result.notes.size() && result.notes.at(note).line < s.line; ++note) {
            add(result.notes.at(note), imported);
        }
        add(s, QString());
    }
    for (; note < result.notes.size(); ++note) {
        add(result.notes.at(note), imported);
    }
    return text;
}
