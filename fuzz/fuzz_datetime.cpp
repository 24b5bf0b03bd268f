// The planner's texts of a task's moment: whatever the text, reading it as
// the task dialog's field, as the stored form or as the task list's text
// never crashes, and a moment read from it is written back as a text that
// reads as the same moment, along every road a moment takes (field, file,
// list and back into the field).
#include "DateTimeTexts.h"
#include "FuzzCheck.h"
#include "TaskStore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const QString kZeroText = QStringLiteral("00.00.0000 00:00:00");

QString momentText(const QDate& date, const QTime& time)
{
    return date.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(Qt::ISODateWithMs);
}

// A moment the field can hold goes to the file, into the list and back into
// the field unchanged.
void checkRoads(const QDate& date, const QTime& time, const QString& where)
{
    const QString field = TypedDateTimeText(date, time);
    const std::optional<QDateTime> typed = ParseTypedDateTime(field);
    if (!typed || typed->date() != date || typed->time() != time) {
        failCheck(QStringLiteral("%1: the field's text \"%2\" of %3 does not read back")
                      .arg(where, field, momentText(date, time)));
    }
    const QString stored = StoredDateTimeText(date, time);
    QDate storedDate;
    QTime storedTime;
    if (!ParseStoredDateTime(stored, storedDate, storedTime) || storedDate != date || storedTime != time) {
        failCheck(QStringLiteral("%1: the stored text \"%2\" of %3 does not read back")
                      .arg(where, stored, momentText(date, time)));
    }
    const QString listed = ListDateTimeText(date, time);
    if (FormatDateTimeText(listed) != field) {
        failCheck(QStringLiteral("%1: the list's text \"%2\" of %3 goes into the field as \"%4\", not \"%5\"")
                      .arg(where, listed, momentText(date, time), FormatDateTimeText(listed), field));
    }
    if (FormatDateTimeText(stored) != field) {
        failCheck(QStringLiteral("%1: the stored text \"%2\" of %3 goes into the field as \"%4\", not \"%5\"")
                      .arg(where, stored, momentText(date, time), FormatDateTimeText(stored), field));
    }
}

bool asciiDigitsOnly(const QString& text)
{
    for (const QChar c : text) {
        if (c.isDigit() && (c < u'0' || c > u'9')) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    const QString where = QString::fromLatin1(escapedBytes(input));

    if (const std::optional<QDateTime> typed = ParseTypedDateTime(text)) {
        if (!typed->isValid()) {
            failCheck(QStringLiteral("ParseTypedDateTime gives an invalid moment for %1").arg(where));
        }
        // Only the one layout is read: the moment is written back as the text.
        if (TypedDateTimeText(typed->date(), typed->time()) != text) {
            failCheck(QStringLiteral("ParseTypedDateTime reads %1 as %2, written back as \"%3\"")
                          .arg(where, momentText(typed->date(), typed->time()),
                               TypedDateTimeText(typed->date(), typed->time())));
        }
        checkRoads(typed->date(), typed->time(), where);
    }

    QDate date;
    QTime time;
    if (ParseStoredDateTime(text, date, time)) {
        if (!date.isValid() || !time.isValid() || StoredDateTimeText(date, time) != text) {
            failCheck(QStringLiteral("ParseStoredDateTime reads %1 as %2, written back as \"%3\"")
                          .arg(where, momentText(date, time), StoredDateTimeText(date, time)));
        }
        checkRoads(date, time, where);
    }

    // The list's text: what goes into the field is the zero text or a moment
    // the field reads, and only ASCII digits are read as digits.
    const QString field = FormatDateTimeText(text);
    if (field != kZeroText) {
        const std::optional<QDateTime> moment = ParseTypedDateTime(field);
        if (!moment) {
            failCheck(QStringLiteral("FormatDateTimeText gives \"%1\" for %2, which the field does not read")
                          .arg(field, where));
        }
        if (!asciiDigitsOnly(text)) {
            failCheck(QStringLiteral("FormatDateTimeText reads %1, which has other digits than 0 to 9, as \"%2\"")
                          .arg(where, field));
        }
        checkRoads(moment->date(), moment->time(), where);
    }

    // Any moment the field can hold, not only those the texts give: the first
    // eight bytes as a day (Julian) and a second of the day.
    if (size >= 8) {
        qint32 julianDay = 0;
        quint32 second = 0;
        std::memcpy(&julianDay, data, sizeof julianDay);
        std::memcpy(&second, data + 4, sizeof second);
        const QDate anyDate = QDate::fromJulianDay(julianDay);
        if (anyDate.isValid() && anyDate.year() >= 1 && anyDate.year() <= 9999) {
            checkRoads(anyDate, QTime(0, 0).addSecs(int(second % 86400)), where);
        }
    }
    return 0;
}
