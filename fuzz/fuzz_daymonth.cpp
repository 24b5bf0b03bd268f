// Day-and-month texts: whatever the text, reading it as a stored date or as
// a typed "##.##" never crashes, and a date read from it is a real date that
// is written back as the very text it came from.
#include "DayMonth.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A list shows "5 март": the day without a leading zero, a space, then the
// month name in lower case.
void checkCaption(const QDate& date, const QByteArray& input)
{
    const QString caption = DayMonthCaption(date);
    const QString day = QString::number(date.day()) + QLatin1Char(' ');
    const QString month = caption.mid(day.size());
    if (!caption.startsWith(day) || month.isEmpty() || month != month.toLower()) {
        failCheck(QStringLiteral("DayMonthCaption(%1) is \"%2\" (input %3)")
                      .arg(date.toString(Qt::ISODate), caption, QString::fromLatin1(escapedBytes(input))));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    const auto where = [&] { return QString::fromLatin1(escapedBytes(input)); };

    if (const std::optional<QDate> stored = ParseStoredDate(QVariant(text))) {
        if (!stored->isValid()) {
            failCheck(QStringLiteral("ParseStoredDate gives an invalid date for %1").arg(where()));
        }
        // Only the one stored form is read: what is written back for the date
        // is the text it was read from.
        if (StoredDateText(*stored) != text.left(10)) {
            failCheck(QStringLiteral("ParseStoredDate reads %1 as %2, written back as \"%3\"")
                          .arg(where(), stored->toString(Qt::ISODate), StoredDateText(*stored)));
        }
        checkCaption(*stored, input);
    }

    if (const std::optional<QDate> typed = ParseTypedDayMonth(text)) {
        if (!typed->isValid() || typed->year() != kDayMonthYear) {
            failCheck(QStringLiteral("ParseTypedDayMonth reads %1 as %2, not a date of %3")
                          .arg(where(), typed->toString(Qt::ISODate))
                          .arg(kDayMonthYear));
        }
        if (TypedDayMonthText(*typed) != text) {
            failCheck(QStringLiteral("ParseTypedDayMonth reads %1 as %2, shown again as \"%3\"")
                          .arg(where(), typed->toString(Qt::ISODate), TypedDayMonthText(*typed)));
        }
        checkCaption(*typed, input);
    }

    // Any date at all, not only those the texts give: the first four bytes
    // as a Julian day reach years far before and after ours.
    if (size >= 4) {
        qint32 julianDay = 0;
        std::memcpy(&julianDay, data, sizeof julianDay);
        const QDate date = QDate::fromJulianDay(julianDay);
        if (date.isValid()) {
            checkCaption(date, input);
        }
    }
    return 0;
}
