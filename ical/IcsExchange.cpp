#include "IcsExchange.h"

#include "Clock.h"
#include "Database.h"
#include "DatesStore.h"
#include "DirectoryStore.h"
#include "ReplacementFile.h"
#include "TaskStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

// Larger than any calendar a person keeps; a file beyond it is refused
// before it is read into memory.
constexpr qint64 kLargestFile = qint64(256) << 20;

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

QString dateKey(const QDate& date, const QString& name)
{
    return date.toString(QStringLiteral("MM-dd")) + QLatin1Char('\x1f') + IcsText(name);
}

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
    if (file.size() > kLargestFile) {
        result.error = refused.arg(fileName(path), QStringLiteral("он больше %1 МБ").arg(kLargestFile >> 20));
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error =
            refused.arg(fileName(path), QStringLiteral("не удалось прочитать его (%1)").arg(file.errorString()));
        return result;
    }
    file.close();

    IcsParseResult parsed = ParseIcs(bytes);
    if (!parsed.refusal.isEmpty()) {
        result.error = refused.arg(fileName(path), parsed.refusal);
        return result;
    }
    result.skipped = parsed.skipped;

    try {
        // Zoltrun and the other programs go on reading while the items are stored.
        const ChangesKeptUntilCommit keptUntilCommit;
        WriteTransaction transaction;
        // What is there already, read under the write lock, so that nothing
        // can come between the check and the insert.
        QSet<QString> tasks;
        QSet<QString> dates;
        QSet<QString> birthdays;
        TaskStore::forEachTask(2, 3, Clock::today(),
                               [&tasks](const Task& t) { tasks.insert(taskKey(t.date, t.time, t.problem)); });
        DatesStore::forEachDate([&dates](const DateToRemember& d) { dates.insert(dateKey(d.date, d.fullName)); });
        DirectoryStore().forEachContact(QStringLiteral("FULLNAME"), [&birthdays](const ContactRecord& c) {
            if (c.fields.birthday) {
                birthdays.insert(dateKey(*c.fields.birthday, kBirthdayPrefix + c.fields.fullName));
            }
        });

        const qsizetype total = parsed.items.size();
        for (qsizetype i = 0; i < total; ++i) {
            if (!goOn(progress, i, total)) {
                result.status = IcsImportResult::Cancelled;
                result.tasks = result.dates = 0;
                result.notes.clear();
                return result; // the transaction rolls back
            }
            const IcsItem& item = parsed.items.at(i);
            if (item.kind == IcsItem::Task) {
                const QString key = taskKey(item.date, item.time, item.text);
                if (tasks.contains(key)) {
                    result.skipped.append({item.line, QStringLiteral("задача «%1»").arg(FirstLine(item.text)),
                                           QStringLiteral("такая задача уже есть (тот же текст и срок)")});
                    continue;
                }
                if (!item.note.isEmpty()) {
                    result.notes.append(
                        {item.line, QStringLiteral("задача «%1»").arg(FirstLine(item.text)), item.note});
                }
                const qint64 id = TaskStore::insertTask(item.date, item.time, item.text);
                if (item.done) {
                    TaskStore::markDone(id);
                }
                tasks.insert(key);
                ++result.tasks;
            } else {
                const QString key = dateKey(item.date, item.text);
                if (dates.contains(key) || birthdays.contains(key)) {
                    result.skipped.append({item.line, QStringLiteral("событие «%1»").arg(FirstLine(item.text)),
                                           birthdays.contains(key)
                                               ? QStringLiteral("это день рождения контакта, он уже есть")
                                               : QStringLiteral("такое событие уже есть (тот же день и название)")});
                    continue;
                }
                DatesStore::insertDate(item.date, item.text);
                dates.insert(key);
                ++result.dates;
            }
        }
        transaction.commit();
        goOn(progress, total, total);
    } catch (const SqlError& error) {
        result.status = IcsImportResult::Failed;
        result.failure = error;
        result.error = QStringLiteral("Файл «%1» не импортирован, база данных осталась как была: %2 %3")
                           .arg(fileName(path))
                           .arg(error.number)
                           .arg(error.description);
        result.tasks = result.dates = 0;
        result.notes.clear();
        return result;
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
