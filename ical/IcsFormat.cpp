#include "IcsFormat.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <libical/ical.h>

namespace {

// libical reports what it cannot read inside the component, as X-LIC-ERROR
// properties; it must never end the program over a file.
struct LibicalSetUp
{
    LibicalSetUp() { icalerror_set_errors_are_fatal(0); }
};

void setUpLibical()
{
    static const LibicalSetUp once;
}

// The place of a component in the file. libical keeps no line numbers, so
// the BEGIN lines of the calendars and of their components are found here,
// in the order libical then gives the components.
struct BeginLine
{
    QByteArray name; // upper case: "VTODO"
    int line = 0;
};

struct CalendarLines
{
    QList<BeginLine> components;
};

struct ScannedLines
{
    QByteArray firstContent; // the first content line, unfolded (its start)
    QList<CalendarLines> calendars;
};

ScannedLines scanLines(const QByteArray& bytes)
{
    ScannedLines scanned;
    int depth = 0;
    auto take = [&](const QByteArray& content, int line) {
        if (content.isEmpty()) {
            return;
        }
        if (scanned.firstContent.isEmpty()) {
            scanned.firstContent = content;
        }
        const QByteArray upper = content.toUpper();
        if (upper.startsWith("BEGIN:")) {
            const QByteArray name = upper.mid(6).trimmed();
            if (depth == 0 && name == "VCALENDAR") {
                scanned.calendars.append(CalendarLines());
            } else if (depth == 1 && !scanned.calendars.isEmpty()) {
                scanned.calendars.last().components.append(BeginLine{name, line});
            }
            ++depth;
        } else if (upper.startsWith("END:")) {
            depth = std::max(0, depth - 1);
        }
    };
    // A line that begins with a blank continues the one before (folding);
    // only the start of a logical line matters here.
    constexpr qsizetype kEnough = 80;
    QByteArray content;
    int contentLine = 0;
    int line = 0;
    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) {
            end = bytes.size();
        }
        QByteArray physical = bytes.mid(from, end - from);
        if (physical.endsWith('\r')) {
            physical.chop(1);
        }
        ++line;
        if (!physical.isEmpty() && (physical.at(0) == ' ' || physical.at(0) == '\t')) {
            if (content.size() < kEnough) {
                content += physical.mid(1, kEnough);
            }
        } else {
            take(content, contentLine);
            content = physical.left(kEnough);
            contentLine = line;
        }
        from = end + 1;
    }
    take(content, contentLine);
    return scanned;
}

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// iCalendar text holds no control characters but the tab and line breaks:
// libical reads some escapes as such ("\\b") and writes them back raw, which
// no reader takes. They are left out both ways.
QString withoutControls(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F;
    });
    return text;
}

// libical drops the blanks at the start and the end of a value it reads
// (not those a folded line brings): none are kept, so that a text reads back
// the same however it was written.
QString withoutEndBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from) == u' ' || text.at(from) == u'\t')) {
        ++from;
    }
    while (to > from && (text.at(to - 1) == u' ' || text.at(to - 1) == u'\t')) {
        --to;
    }
    return text.mid(from, to - from);
}

QString textOf(const char* text)
{
    return withoutEndBlanks(withoutControls(fromUtf8(text)));
}

QString oneLineBreak(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString quoted(const QString& text)
{
    constexpr qsizetype kShown = 60;
    const QString line = FirstLine(text);
    return QStringLiteral("«") + (line.size() > kShown ? line.left(kShown) + QStringLiteral("…") : line) +
           QStringLiteral("»");
}

QString described(icalcomponent* component)
{
    const QString summary = textOf(icalcomponent_get_summary(component));
    switch (icalcomponent_isa(component)) {
    case ICAL_VTODO_COMPONENT: {
        const QString text = summary.isEmpty() ? textOf(icalcomponent_get_description(component)) : summary;
        return text.isEmpty() ? QStringLiteral("задача") : QStringLiteral("задача ") + quoted(text);
    }
    case ICAL_VEVENT_COMPONENT:
        return summary.isEmpty() ? QStringLiteral("событие") : QStringLiteral("событие ") + quoted(summary);
    default: {
        const char* name = icalcomponent_kind_to_string(icalcomponent_isa(component));
        return QStringLiteral("компонент ") + (name ? QString::fromLatin1(name) : QStringLiteral("неизвестного вида"));
    }
    }
}

// The first thing libical could not read in the component's own lines. An
// empty value ("LOCATION:") loses nothing and is no error here.
QString readError(icalcomponent* component)
{
    for (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); error;
         error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        const QString text = fromUtf8(icalproperty_get_xlicerror(error));
        if (!text.startsWith(QLatin1String("No value for "))) {
            return text;
        }
    }
    return {};
}

enum class Moment { Absent, Taken, Unreadable };

// A moment of the file as the local wall time that TBL_PROBLEMS keeps.
Moment wallTime(icalcomponent* component, icalproperty_kind kind, QDate& date, QTime& time)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property) {
        return Moment::Absent;
    }
    icaltimetype t;
    switch (kind) {
    case ICAL_DUE_PROPERTY:
        t = icalcomponent_get_due(component); // with its zone, from the file's VTIMEZONE or the system's
        break;
    case ICAL_DTSTART_PROPERTY:
        t = icalcomponent_get_dtstart(component);
        break;
    case ICAL_CREATED_PROPERTY:
        t = icalproperty_get_created(property);
        break;
    default:
        t = icalproperty_get_dtstamp(property);
        break;
    }
    // libical's own validity check ends at the year 3000; the task table
    // keeps any moment of four-digit years.
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999) {
        return Moment::Unreadable;
    }
    const QDate day(t.year, t.month, t.day);
    if (t.is_date) {
        date = day;
        time = QTime(0, 0, 0);
        return day.isValid() ? Moment::Taken : Moment::Unreadable;
    }
    const QTime clock(t.hour, t.minute, t.second);
    if (!day.isValid() || !clock.isValid()) {
        return Moment::Unreadable;
    }
    QDateTime local;
    if (icaltime_is_utc(t)) {
        local = QDateTime(day, clock, QTimeZone::utc()).toLocalTime();
    } else if (t.zone) {
        local = QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(t, t.zone))).toLocalTime();
    } else if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        // A zone that the file does not describe and libical does not know:
        // the system's zone of that name, also by its Windows name.
        const QByteArray name = QByteArray(icalparameter_get_tzid(tzid)).trimmed();
        QTimeZone zone(name);
        if (!zone.isValid()) {
            zone = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(name));
        }
        local = zone.isValid() ? QDateTime(day, clock, zone).toLocalTime() : QDateTime(day, clock);
    } else {
        local = QDateTime(day, clock); // floating: the wall time as written
        date = day;
        time = clock;
        return Moment::Taken;
    }
    if (!local.isValid() || local.date().year() < 1 || local.date().year() > 9999) {
        return Moment::Unreadable;
    }
    date = local.date();
    time = local.time();
    return Moment::Taken;
}

void readTask(icalcomponent* component, int line, IcsParseResult& result)
{
    IcsItem task;
    task.kind = IcsItem::Task;
    task.line = line;
    bool taken = false;
    for (const icalproperty_kind kind :
         {ICAL_DUE_PROPERTY, ICAL_DTSTART_PROPERTY, ICAL_CREATED_PROPERTY, ICAL_DTSTAMP_PROPERTY}) {
        const Moment moment = wallTime(component, kind, task.date, task.time);
        if (moment == Moment::Unreadable) {
            result.skipped.append({line, described(component),
                                   QStringLiteral("срок %1 не читается").arg(icalproperty_kind_to_string(kind))});
            return;
        }
        if (moment == Moment::Taken) {
            taken = true;
            break;
        }
    }
    if (!taken) {
        result.skipped.append({line, described(component), QStringLiteral("у задачи нет срока (DUE)")});
        return;
    }
    const QString summary = oneLineBreak(textOf(icalcomponent_get_summary(component)));
    const QString description = oneLineBreak(textOf(icalcomponent_get_description(component)));
    QString text;
    if (description.isEmpty()) {
        text = summary;
    } else if (description.startsWith(summary)) {
        text = description;
    } else {
        text = summary + QLatin1Char('\n') + description;
    }
    // A task without text keeps the empty text, as the task dialog stores it.
    task.text = text.isEmpty() ? QStringLiteral("") : StoredLineBreaks(text);
    const icalproperty_status status = icalcomponent_get_status(component);
    task.done = status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_CANCELLED ||
                icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY) != nullptr;
    result.items.append(task);
}

bool isLastOfFebruary(const icaltimetype& t)
{
    return t.month == 2 && t.day == (QDate::isLeapYear(t.year) ? 29 : 28);
}

// The one day a year on which the event recurs, or the reason it has none.
QDate yearlyDay(icalcomponent* component, QString& reason)
{
    icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    if (!rule) {
        reason = QStringLiteral("событие не повторяется каждый год (нет RRULE)");
        return {};
    }
    if (icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
        reason = QStringLiteral("у события несколько правил повторения (RRULE)");
        return {};
    }
    const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
    if (recurrence.freq != ICAL_YEARLY_RECURRENCE) {
        reason = QStringLiteral("событие не ежегодное (RRULE без FREQ=YEARLY)");
        return {};
    }
    const icaltimetype start = icalcomponent_get_dtstart(component);
    if (icaltime_is_null_time(start) || start.year < 1 || start.year > 9999 ||
        !QDate::isValid(start.year, start.month, start.day)) {
        reason = QStringLiteral("у события нет даты (DTSTART)");
        return {};
    }
    // The first occurrences, one a year on one day, tell the rule by what it
    // does: a rule of libical's reading, however it is written.
    constexpr int kLooked = 9;
    QList<icaltimetype> occurrences;
    if (icalrecur_iterator* it = icalrecur_iterator_new(recurrence, start)) {
        for (icaltimetype next = icalrecur_iterator_next(it);
             !icaltime_is_null_time(next) && occurrences.size() < kLooked; next = icalrecur_iterator_next(it)) {
            occurrences.append(next);
        }
        icalrecur_iterator_free(it);
    }
    if (occurrences.size() < 2) {
        reason = QStringLiteral("событие не повторяется каждый год");
        return {};
    }
    const icaltimetype& first = occurrences.first();
    bool sameDay = true;
    bool lastOfFebruary = true;
    for (const icaltimetype& o : occurrences) {
        sameDay = sameDay && o.month == first.month && o.day == first.day;
        lastOfFebruary = lastOfFebruary && isLastOfFebruary(o);
    }
    if (!sameDay && !lastOfFebruary) {
        reason = QStringLiteral("событие повторяется не в один и тот же день года");
        return {};
    }
    for (qsizetype i = 1; i < occurrences.size(); ++i) {
        const int from = occurrences.at(i - 1).year, to = occurrences.at(i).year;
        bool everyYear = to > from;
        // Only a 29 February leaves out years: those that have none.
        for (int year = from + 1; everyYear && year < to; ++year) {
            everyYear = sameDay && first.month == 2 && first.day == 29 && !QDate::isLeapYear(year);
        }
        if (!everyYear) {
            reason = QStringLiteral("событие повторяется не раз в год");
            return {};
        }
    }
    return sameDay ? QDate(2000, first.month, first.day) : QDate(2000, 2, 29);
}

void readDate(icalcomponent* component, int line, IcsParseResult& result)
{
    QString reason;
    const QDate day = yearlyDay(component, reason);
    if (!day.isValid()) {
        result.skipped.append({line, described(component), reason});
        return;
    }
    const QString name = StoredLineBreaks(textOf(icalcomponent_get_summary(component)));
    if (name.trimmed().isEmpty()) {
        result.skipped.append({line, described(component), QStringLiteral("у события нет названия (SUMMARY)")});
        return;
    }
    IcsItem date;
    date.kind = IcsItem::Date;
    date.line = line;
    date.date = day;
    date.text = name;
    result.items.append(date);
}

void readCalendar(icalcomponent* calendar, const CalendarLines* lines, IcsParseResult& result)
{
    qsizetype index = 0;
    bool linesHold = lines != nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT), ++index) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        int line = 0;
        if (linesHold && index < lines->components.size()) {
            const char* name = icalcomponent_kind_to_string(kind);
            const BeginLine& begin = lines->components.at(index);
            // Should libical have read the file's nesting otherwise, a wrong
            // line is worse than none.
            linesHold = !name || kind == ICAL_X_COMPONENT || begin.name == QByteArray(name);
            line = linesHold ? begin.line : 0;
        }
        if (kind == ICAL_VTIMEZONE_COMPONENT) {
            continue; // read where a moment names it
        }
        if (kind != ICAL_VTODO_COMPONENT && kind != ICAL_VEVENT_COMPONENT) {
            result.skipped.append({line, described(c), QStringLiteral("это не задача и не событие")});
            continue;
        }
        const QString error = readError(c);
        if (!error.isEmpty()) {
            result.skipped.append({line, described(c), QStringLiteral("строка не читается: ") + error});
            continue;
        }
        if (kind == ICAL_VTODO_COMPONENT) {
            readTask(c, line, result);
        } else {
            readDate(c, line, result);
        }
    }
}

} // namespace

QString IcsText(const QString& text)
{
    return withoutEndBlanks(withoutControls(StoredLineBreaks(text)));
}

QString StoredLineBreaks(QString text)
{
    text = oneLineBreak(std::move(text));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') {
            return text.left(i);
        }
    }
    return text;
}

IcsParseResult ParseIcs(const QByteArray& bytes)
{
    setUpLibical();
    IcsParseResult result;
    QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // A line may be folded inside a letter's bytes: the letters are whole
    // once the folds are taken out.
    QByteArray unfolded = text;
    for (const char* fold : {"\r\n ", "\r\n\t", "\n ", "\n\t"}) {
        unfolded.replace(fold, "");
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(unfolded);
    if (decoder.hasError() || text.contains('\0')) {
        result.refusal = QStringLiteral("это не текст в кодировке UTF-8, а файлы iCalendar пишутся в ней");
        return result;
    }
    const ScannedLines lines = scanLines(text);
    if (lines.firstContent.trimmed().toUpper() != "BEGIN:VCALENDAR") {
        result.refusal = QStringLiteral("это не файл iCalendar: он должен начинаться строкой BEGIN:VCALENDAR");
        return result;
    }
    icalcomponent* root = icalparser_parse_string(text.constData());
    if (!root) {
        result.refusal = QStringLiteral("файл iCalendar не читается");
        return result;
    }
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        readCalendar(root, lines.calendars.isEmpty() ? nullptr : &lines.calendars.first(), result);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        // Several calendars one after another.
        qsizetype index = 0;
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT), ++index) {
            if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT) {
                readCalendar(c, index < lines.calendars.size() ? &lines.calendars.at(index) : nullptr, result);
            }
        }
    } else {
        result.refusal = QStringLiteral("в файле нет календаря (VCALENDAR)");
    }
    icalcomponent_free(root);
    return result;
}

struct IcsWriter::Calendar
{
    icalcomponent* root = nullptr;
};

IcsWriter::IcsWriter(const QDateTime& stamp) : m_calendar(std::make_unique<Calendar>()), m_stamp(stamp.toUTC())
{
    setUpLibical();
    m_calendar->root = icalcomponent_new_vcalendar();
    icalcomponent_add_property(m_calendar->root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(m_calendar->root, icalproperty_new_prodid("-//Morvane//Dolmira//RU"));
    icalcomponent_add_property(m_calendar->root, icalproperty_new_calscale("GREGORIAN"));
}

IcsWriter::~IcsWriter()
{
    icalcomponent_free(m_calendar->root);
}

namespace {

icaltimetype utcTime(const QDateTime& moment)
{
    return icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

icaltimetype dateOnly(const QDate& date)
{
    icaltimetype t = icaltime_null_date();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    return t;
}

QByteArray utf8(const QString& text)
{
    return withoutControls(oneLineBreak(text)).toUtf8();
}

} // namespace

void IcsWriter::addTask(const QString& uid, const QDate& date, const QTime& time, const QString& text, bool done)
{
    icalcomponent* todo = icalcomponent_new_vtodo();
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcTime(m_stamp)));
    // Floating: the wall time as kept. From its text, as libical's own
    // constructor writes every moment after the year 3000 as 00000000T000000.
    const QByteArray dueText =
        (date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T') + time.toString(QStringLiteral("HHmmss")))
            .toLatin1();
    icalproperty* due = icalproperty_new(ICAL_DUE_PROPERTY);
    icalproperty_set_value(due, icalvalue_new_from_string(ICAL_DATETIME_VALUE, dueText.constData()));
    icalcomponent_add_property(todo, due);
    // An empty value is left out: some programs refuse "SUMMARY:".
    if (!FirstLine(text).isEmpty()) {
        icalcomponent_add_property(todo, icalproperty_new_summary(utf8(FirstLine(text)).constData()));
    }
    if (!text.isEmpty()) {
        icalcomponent_add_property(todo, icalproperty_new_description(utf8(text).constData()));
    }
    icalcomponent_add_property(todo, icalproperty_new_status(done ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
    icalcomponent_add_component(m_calendar->root, todo);
}

void IcsWriter::addYearly(const QString& uid, const QDate& dayMonth, const QString& summary)
{
    const QDate start(2000, dayMonth.month(), dayMonth.day());
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(utcTime(m_stamp)));
    icalcomponent_add_property(event, icalproperty_new_dtstart(dateOnly(start)));
    icalcomponent_add_property(event, icalproperty_new_dtend(dateOnly(start.addDays(1))));
    // The reminder shows a 29 February on 28 February in a year without one:
    // the last day of February says the same to a calendar program.
    const char* rule = start.month() == 2 && start.day() == 29 ? "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2" : "FREQ=YEARLY";
    icalcomponent_add_property(event, icalproperty_new_rrule(icalrecurrencetype_from_string(rule)));
    icalcomponent_add_property(event, icalproperty_new_summary(utf8(summary).constData()));
    icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    icalcomponent_add_component(m_calendar->root, event);
}

QByteArray IcsWriter::text() const
{
    char* text = icalcomponent_as_ical_string_r(m_calendar->root);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}
