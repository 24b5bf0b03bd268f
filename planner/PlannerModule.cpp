#include "PlannerModule.h"

#include "Clock.h"
#include "Reminders.h"
#include "frmAlert.h"
#include "frmProblems.h"

#include <QApplication>
#include <QRegularExpression>

qint16 iShowTime = 1;
qint16 iShowNew = 1;

namespace {

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString fourDigits(int n)
{
    return QString::number(n).rightJustified(4, QLatin1Char('0'));
}

// Reads `length` decimal digits at `from`; -1 when any of them is not one.
int digits(const QString& text, int from, int length)
{
    int value = 0;
    for (int i = from; i < from + length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

void SetStatusText(const QString& text)
{
    if (frmProblems* window = frmProblems::instance()) {
        window->setStatusText(text);
    }
}

QString GetWeekdayName()
{
    static const char16_t* const names[] = {u"Понедельник", u"Вторник", u"Среда",      u"Четверг",
                                            u"Пятница",     u"Суббота", u"Воскресенье"};
    return QString::fromUtf16(names[Clock::today().dayOfWeek() - 1]);
}

QString FormatDateTimeText(const QString& text)
{
    // The list's own form, and the stored form for good measure.
    static const QRegularExpression dayFirst(
        QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    static const QRegularExpression stored(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    int day = 0, month = 0, year = 0;
    QRegularExpressionMatch m = dayFirst.match(text);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if ((m = stored.match(text)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        return QStringLiteral("00.00.0000 00:00:00");
    }
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second)) {
        return QStringLiteral("00.00.0000 00:00:00");
    }
    return twoDigits(day) + QLatin1Char('.') + twoDigits(month) + QLatin1Char('.') + fourDigits(year) +
           QLatin1Char(' ') + twoDigits(hour) + QLatin1Char(':') + twoDigits(minute) + QLatin1Char(':') +
           twoDigits(second);
}

QString SqlDateLiteral(const QDate& date)
{
    return twoDigits(date.month()) + QLatin1Char('/') + twoDigits(date.day()) + QLatin1Char('/') +
           fourDigits(date.year());
}

QString ListDateTimeText(const QDate& date, const QTime& time)
{
    QString text =
        twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.') + fourDigits(date.year());
    if (time.msecsSinceStartOfDay() / 1000 != 0) {
        text += QLatin1Char(' ') + QString::number(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) +
                QLatin1Char(':') + twoDigits(time.second());
    }
    return text;
}

QString StoredDateTimeText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ParseStoredDateTime(const QString& text, QDate& date, QTime& time)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':' ||
        text.at(16) != u':') {
        return false;
    }
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day) ||
        !QTime::isValid(hour, minute, second)) {
        return false;
    }
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    return true;
}

frmProblems* Main()
{
    iShowTime = 1;
    iShowNew = 1;
    auto* window = new frmProblems; // loading: connection, tray icon, first refresh
    window->show();                 // out of the task bar and window list once it is mapped
    ShowReminders();
    // The window manager may give the keyboard to no window when the alert
    // (or an error report of the scan) goes away, since the task window is
    // kept out of the task bar: the task window takes it back.
    auto takeBack = [window] {
        if (window->isVisible() && !window->isMinimized()) {
            window->activateWindow();
        }
    };
    bool alertShown = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmAlert*>(top) && top->isVisible()) {
            QObject::connect(top, &QObject::destroyed, window, takeBack);
            alertShown = true;
        }
    }
    if (!alertShown) {
        takeBack();
    }
    return window;
}
