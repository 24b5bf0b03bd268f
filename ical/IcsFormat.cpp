#include "IcsFormat.h"

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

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

// What the file holds at its outer level, one after another: calendars, and
// components written outside any (a file of bare components, as some
// programs save one, or those after a calendar's end in files joined into
// one).
struct TopLevel
{
    QByteArray name; // "VCALENDAR", or the bare component's: "VTODO"
    int line = 0;
    QList<BeginLine> components; // a calendar's own; a bare component: itself
};

struct ScannedLines
{
    QByteArray firstContent; // the first content line, unfolded (its start)
    QList<TopLevel> tops;
    QString refusal; // not empty: a bound of the reader is passed, nothing is read
};

// Bounds far above any calendar a person or a program keeps, that keep
// a file made to hurt from costing more than its size: libical frees a
// component's tree recursively (a deep one overflows the stack), and every
// line and property is held in memory several times over.
constexpr int kDeepest = 32;                            // components within components
constexpr qsizetype kLongestLine = qsizetype(32) << 20; // a content line, its folds joined
constexpr int kMostProperties = 10000;                  // lines of one component
constexpr int kMostCategories = 10000;                  // CATEGORIES values of one component

// What libical takes for a line's name: what comes before its first ';' or
// ':' ("BEGIN;X-A=1:VTODO" begins a component too).
QByteArray lineName(const QByteArray& content)
{
    qsizetype end = 0;
    while (end < content.size() && content.at(end) != ';' && content.at(end) != ':') {
        ++end;
    }
    return end < content.size() ? content.left(end).toUpper() : QByteArray();
}

// Where the lines of a piece of a file come from: runs of the piece's lines
// that are runs of the file's, so that what is told of a piece names the
// file's lines. A line the piece adds of its own is line 0.
class LineMap
{
public:
    // The piece's lines from `pieceLine` on are the file's from `fileLine` on.
    void add(int pieceLine, int fileLine)
    {
        if (!m_runs.isEmpty()) {
            const auto& [first, from] = m_runs.last();
            if (first == pieceLine) {
                m_runs.removeLast();
            } else if (from != 0 && fileLine != 0 && from + (pieceLine - first) == fileLine) {
                return;
            }
        }
        m_runs.append({pieceLine, fileLine});
    }
    int fileLine(int pieceLine) const
    {
        auto run = std::upper_bound(m_runs.begin(), m_runs.end(), pieceLine,
                                    [](int line, const std::pair<int, int>& r) { return line < r.first; });
        if (run == m_runs.begin()) {
            return pieceLine;
        }
        --run;
        return run->second == 0 ? 0 : run->second + (pieceLine - run->first);
    }
    const QList<std::pair<int, int>>& runs() const { return m_runs; }

private:
    QList<std::pair<int, int>> m_runs; // its first line in the piece, and in the file; by the first
};

// Only the start of a logical line is kept for what it says; its length and
// commas are counted.
constexpr qsizetype kEnough = 80;

// One logical line of a text: a line and the lines that continue it
// (folding: a line that begins with a blank).
struct LogicalLine
{
    QByteArrayView raw;   // as in the text: its lines, folds and line ends, a byte order mark at their start
    QByteArray start;     // the start of its content unfolded, kEnough bytes at most
    int line = 0;         // where it begins, from 1
    qsizetype length = 0; // of its content unfolded
    qsizetype commas = 0;
};

// The logical lines of a text fed a part at a time, each handed on once it
// is whole, in time linear in the text's size. A line may be folded across
// the parts. A line longer than kLongestLine is refused once it passes it,
// and nothing more is handed on, so that what is held stays within it.
class LogicalLines
{
public:
    using Take = std::function<void(const LogicalLine&)>;
    explicit LogicalLines(Take take, const LineMap* map = nullptr) : m_take(std::move(take)), m_map(map) {}

    void feed(QByteArrayView bytes)
    {
        if (!m_refusal.isEmpty()) {
            return;
        }
        const qsizetype done = m_open ? m_lineStart : m_scanned;
        if (done > 0) {
            m_buffer.remove(0, done);
            m_lineStart -= done;
            m_scanned -= done;
        }
        m_buffer.append(bytes.data(), bytes.size());
        for (qsizetype end = m_buffer.indexOf('\n', m_scanned); end >= 0 && m_refusal.isEmpty();
             end = m_buffer.indexOf('\n', m_scanned)) {
            physicalLine(m_scanned, end);
            m_scanned = end + 1;
        }
        // A line without its end yet counts too: what is held stays within
        // the bound however long a line runs (its end, the blank of a fold
        // and a byte order mark not counted).
        const bool continues = m_open && isFold(m_scanned);
        if (m_refusal.isEmpty() &&
            (continues ? m_current.length : 0) + (m_buffer.size() - m_scanned) > kLongestLine + 5) {
            refuseLong(continues ? m_current.line : mapped(m_physical + 1));
        }
    }

    // The end of the text: its last line is handed on.
    void end()
    {
        if (!m_refusal.isEmpty()) {
            return;
        }
        physicalLine(m_scanned, m_buffer.size());
        m_scanned = m_buffer.size();
        if (m_open && m_refusal.isEmpty()) {
            handOn(m_buffer.size());
        }
        m_open = false;
    }

    // Not empty once a line is too long, in Russian.
    const QString& refusal() const { return m_refusal; }

private:
    int mapped(int line) const { return m_map ? m_map->fileLine(line) : line; }
    bool isFold(qsizetype from) const
    {
        qsizetype at = from;
        if (QByteArrayView(m_buffer).sliced(at).startsWith("\xEF\xBB\xBF")) {
            at += 3;
        }
        return at < m_buffer.size() && (m_buffer.at(at) == ' ' || m_buffer.at(at) == '\t');
    }
    void refuseLong(int line)
    {
        m_refusal = QStringLiteral("строка %1 длиннее %2 МБ").arg(line).arg(kLongestLine >> 20);
    }

    // The line from `from` to `to`, its end not included.
    void physicalLine(qsizetype from, qsizetype to)
    {
        ++m_physical;
        QByteArrayView physical(m_buffer.constData() + from, to - from);
        if (physical.endsWith('\r')) {
            physical.chop(1);
        }
        // Files joined into one keep the byte order marks they began with.
        if (physical.startsWith("\xEF\xBB\xBF")) {
            physical = physical.sliced(3);
        }
        const bool folded = !physical.isEmpty() && (physical.at(0) == ' ' || physical.at(0) == '\t');
        if (folded) {
            physical = physical.sliced(1);
        }
        if (folded && m_open) {
            if (m_current.start.size() < kEnough) {
                m_current.start += physical.first(std::min(physical.size(), kEnough));
            }
        } else {
            if (m_open) {
                handOn(from);
            }
            m_open = true;
            m_lineStart = from;
            m_current = LogicalLine{
                {}, physical.first(std::min(physical.size(), kEnough)).toByteArray(), mapped(m_physical), 0, 0};
        }
        m_current.length += physical.size();
        m_current.commas += std::count(physical.begin(), physical.end(), ',');
        if (m_current.length > kLongestLine) {
            refuseLong(m_current.line);
        }
    }

    void handOn(qsizetype to)
    {
        m_current.raw = QByteArrayView(m_buffer.constData() + m_lineStart, to - m_lineStart);
        m_take(m_current);
    }

    Take m_take;
    const LineMap* m_map;
    QByteArray m_buffer;       // the line under way from m_lineStart on, and what came after it
    qsizetype m_lineStart = 0; // where the line under way begins in m_buffer
    qsizetype m_scanned = 0;   // the lines before this are looked at
    bool m_open = false;       // a line is under way: the lines after it may continue it
    LogicalLine m_current;
    int m_physical = 0;
    QString m_refusal;
};

// Keeps a file's lines within the bounds as they come; `tops`, when kept,
// tells where its components begin.
class Bounds
{
public:
    explicit Bounds(bool keepTops) : m_keepTops(keepTops) {}

    void take(const LogicalLine& logical)
    {
        const QByteArray& content = logical.start;
        const int line = logical.line;
        if (content.isEmpty() || !scanned.refusal.isEmpty()) {
            return;
        }
        if (scanned.firstContent.isEmpty()) {
            scanned.firstContent = content;
        }
        const QByteArray name = lineName(content);
        const qsizetype depth = m_open.size();
        if (name == "BEGIN") {
            if (m_keepTops) {
                const QByteArray component = content.mid(content.indexOf(':') + 1).trimmed().toUpper();
                if (depth == 0) {
                    TopLevel top{component, line, {}};
                    if (component != "VCALENDAR") {
                        top.components.append(BeginLine{component, line});
                    }
                    scanned.tops.append(top);
                } else if (depth == 1 && scanned.tops.last().name == "VCALENDAR") {
                    scanned.tops.last().components.append(BeginLine{component, line});
                }
            }
            if (depth >= kDeepest) {
                refuse(QStringLiteral("на строке %1 компоненты вложены друг в друга глубже %2 уровней")
                           .arg(line)
                           .arg(kDeepest));
                return;
            }
            m_open.append(Open{line, 0, 0});
        } else if (name == "END") {
            if (!m_open.isEmpty()) {
                m_open.removeLast();
            }
        } else if (!m_open.isEmpty()) {
            Open& in = m_open.last();
            if (++in.properties > kMostProperties) {
                refuse(QStringLiteral("в компоненте на строке %1 больше %2 строк").arg(in.line).arg(kMostProperties));
            }
            if (name == "CATEGORIES" &&
                (in.categories += int(std::min<qsizetype>(logical.commas + 1, kMostCategories + 1))) >
                    kMostCategories) {
                refuse(QStringLiteral("в компоненте на строке %1 больше %2 категорий (CATEGORIES)")
                           .arg(in.line)
                           .arg(kMostCategories));
            }
        }
    }

    ScannedLines scanned;

private:
    void refuse(const QString& reason)
    {
        if (scanned.refusal.isEmpty()) {
            scanned.refusal = reason;
        }
    }

    struct Open
    {
        int line = 0;
        int properties = 0;
        int categories = 0;
    };
    QList<Open> m_open; // the components the current line is in, outermost first
    bool m_keepTops;
};

// The file's lines once, in time linear in its size, before libical reads
// it: where its components begin, and whether it keeps within the bounds.
// `map`: where the lines of a piece are in its file.
ScannedLines scanLines(const QByteArray& bytes, const LineMap* map = nullptr)
{
    Bounds bounds(true);
    LogicalLines lines([&bounds](const LogicalLine& line) { bounds.take(line); }, map);
    lines.feed(bytes);
    lines.end();
    if (bounds.scanned.refusal.isEmpty()) {
        bounds.scanned.refusal = lines.refusal();
    }
    return bounds.scanned;
}
// Gives libical the text a piece at a time. Its own reader of a string
// looks for the end of the line from where it is on every piece, which
// makes one long line cost the square of its length; this one looks no
// further than the piece it gives.
struct TextPieces
{
    const char* at;
    const char* end;
};

char* nextPiece(char* out, size_t size, void* data)
{
    auto* text = static_cast<TextPieces*>(data);
    if (text->at == text->end || size < 2) {
        return nullptr;
    }
    const size_t room = std::min(size - 1, size_t(text->end - text->at));
    const void* lineEnd = std::memchr(text->at, '\n', room);
    const size_t taken = lineEnd ? size_t(static_cast<const char*>(lineEnd) - text->at) + 1 : room;
    std::memcpy(out, text->at, taken);
    out[taken] = '\0';
    text->at += taken;
    return out;
}

icalcomponent* parsed(const QByteArray& text)
{
    // As libical's own reader of a string: a malformed line is reported in
    // the component, never fatal.
    const icalerrorstate before = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    TextPieces pieces{text.constData(), text.constData() + text.size()};
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, &pieces);
    icalcomponent* root = icalparser_parse(parser, nextPiece);
    icalparser_free(parser);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, before);
    return root;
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

// A value as a reason quotes it: its first line, not too long.
QString shownValue(const QString& value)
{
    return quoted(value.trimmed());
}

// A line of the component that libical could not read, told in Russian.
struct LineError
{
    QByteArray property; // the line's property when libical names it: "DUE"
    QString reason;      // "строка DUE не читается: «завтра»"
};

// libical reports in English, in a few fixed forms; those are told in
// Russian, any other in Russian with libical's own words after it.
LineError lineError(icalproperty* error)
{
    static const QRegularExpression valueError(
        QStringLiteral("^Can't parse as \\S+ value in (\\S+) property\\. Removing entire property: (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dataLine(
        QStringLiteral("^Got a data line, but could not find a property name or component begin tag: (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = fromUtf8(icalproperty_get_xlicerror(error));
    if (const QRegularExpressionMatch m = valueError.match(text); m.hasMatch()) {
        const QString property = m.captured(1).toUpper();
        return {property.toLatin1(),
                QStringLiteral("строка %1 не читается: %2").arg(property, shownValue(m.captured(2)))};
    }
    if (const QRegularExpressionMatch m = dataLine.match(text); m.hasMatch()) {
        return {{}, QStringLiteral("строка %1 не читается: в ней нет имени свойства").arg(shownValue(m.captured(1)))};
    }
    static const QRegularExpression propertyName(QStringLiteral("^Parse error in property name: (.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = propertyName.match(text); m.hasMatch()) {
        return {{}, QStringLiteral("строка %1 не читается: в ней нет имени свойства").arg(shownValue(m.captured(1)))};
    }
    static const QRegularExpression valueType(QStringLiteral("^Invalid VALUE type for property (\\S+): (.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = valueType.match(text); m.hasMatch()) {
        return {{},
                QStringLiteral("строка %1 не читается: неизвестный тип значения %2")
                    .arg(m.captured(1).toUpper(), shownValue(m.captured(2)))};
    }
    if (text.startsWith(QLatin1String("Missing END tag"))) {
        return {{}, QStringLiteral("компонент не закрыт строкой END до конца файла")};
    }
    icalparameter* type = icalproperty_get_first_parameter(error, ICAL_XLICERRORTYPE_PARAMETER);
    QString what;
    switch (type ? icalparameter_get_xlicerrortype(type) : ICAL_XLICERRORTYPE_NONE) {
    case ICAL_XLICERRORTYPE_PROPERTYPARSEERROR:
        what = QStringLiteral("не читается имя свойства");
        break;
    case ICAL_XLICERRORTYPE_PARAMETERNAMEPARSEERROR:
        what = QStringLiteral("не читается имя параметра");
        break;
    case ICAL_XLICERRORTYPE_PARAMETERVALUEPARSEERROR:
        what = QStringLiteral("не читается значение параметра");
        break;
    case ICAL_XLICERRORTYPE_VALUEPARSEERROR:
        what = QStringLiteral("не читается значение");
        break;
    default:
        what = QStringLiteral("строка не читается");
        break;
    }
    return {{}, what + QStringLiteral(" (libical: ") + text + QLatin1Char(')')};
}

// What libical could not read in the component's own lines. An empty value
// ("LOCATION:") loses nothing and is no error here.
QList<LineError> lineErrors(icalcomponent* component)
{
    QList<LineError> errors;
    for (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); error;
         error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        if (!fromUtf8(icalproperty_get_xlicerror(error)).startsWith(QLatin1String("No value for "))) {
            errors.append(lineError(error));
        }
    }
    return errors;
}

// The lines a component can lose and still be read, the others telling
// enough: a task's moments (it is dated by the next that reads) and its
// completion (STATUS tells it too); an event's stamps and end, since a date
// to remember is its start and its rule.
bool canDoWithout(icalcomponent_kind kind, const QByteArray& property)
{
    static const QList<QByteArray> task{"DUE", "DTSTART", "CREATED", "DTSTAMP", "LAST-MODIFIED", "COMPLETED"};
    static const QList<QByteArray> event{"DTSTAMP", "CREATED", "LAST-MODIFIED", "DTEND"};
    return (kind == ICAL_VTODO_COMPONENT ? task : event).contains(property);
}

const LineError* lostLine(const QList<LineError>& lost, icalproperty_kind kind)
{
    const QByteArray name(icalproperty_kind_to_string(kind));
    for (const LineError& e : lost) {
        if (e.property == name) {
            return &e;
        }
    }
    return nullptr;
}

int listed(const short* values, int size)
{
    int n = 0;
    while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX) {
        ++n;
    }
    return n;
}

bool gregorian(const icalrecurrencetype& rule)
{
    const QByteArray scale = QByteArray(rule.rscale ? rule.rscale : "").trimmed().toUpper();
    return scale.isEmpty() || scale == "GREGORIAN";
}

// The most days a month has in any year, 1 to 12.
int longestMonth(int month)
{
    return month == 2 ? 29 : QDate(2001, month, 1).daysInMonth();
}

// Whether day `day` of a month (from its end when negative) is in the month
// in some year.
bool dayExists(int month, int day)
{
    return day != 0 && std::abs(day) <= longestMonth(month);
}

// libical works out when a time zone's offsets change by expanding every
// rule of its observances from their start up to its last year, once the
// zone is used; a rule of a change every second (or one that never comes
// back, which it looks for up to that year) would take it hours or all of
// memory. How many changes that expansion up to `lastYear` gives, told from
// the rules' parts before it runs, or -1 for rules unlike those of any real
// zone: a zone changes its offset on one or a few days a year.
constexpr int kLastZoneYear = 2582; // the last year libical expands a zone to
qint64 zoneChanges(icalcomponent* definition, int lastYear)
{
    qint64 changes = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(definition, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(definition, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        const icaltimetype start = icalcomponent_get_dtstart(c);
        const int firstYear = std::clamp(start.year, 0, lastYear + 1);
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const icalproperty_kind property = icalproperty_isa(p);
            if (property == ICAL_RDATE_PROPERTY) {
                ++changes;
                continue;
            }
            if (property != ICAL_RRULE_PROPERTY) {
                continue;
            }
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            const int months = listed(rule.by_month, ICAL_BY_MONTH_SIZE);
            const int days = listed(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
            const int weekdays = listed(rule.by_day, ICAL_BY_DAY_SIZE);
            if (rule.freq != ICAL_YEARLY_RECURRENCE || !gregorian(rule) || months > 1 || days > 7 || weekdays > 1 ||
                listed(rule.by_second, ICAL_BY_SECOND_SIZE) > 0 || listed(rule.by_minute, ICAL_BY_MINUTE_SIZE) > 0 ||
                listed(rule.by_hour, ICAL_BY_HOUR_SIZE) > 0 || listed(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) > 0 ||
                listed(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) > 0 || listed(rule.by_set_pos, ICAL_BY_SETPOS_SIZE) > 0) {
                return -1;
            }
            if (months == 1) {
                const int month = icalrecurrencetype_month_month(rule.by_month[0]);
                if (icalrecurrencetype_month_is_leap(rule.by_month[0]) || month < 1 || month > 12) {
                    return -1;
                }
                for (int i = 0; i < days; ++i) {
                    if (!dayExists(month, rule.by_month_day[i])) {
                        return -1;
                    }
                }
            }
            const int position = weekdays == 1 ? icalrecurrencetype_day_position(rule.by_day[0]) : 0;
            if (std::abs(position) > 5) {
                return -1;
            }
            // Days of a month, or a weekday in it (one of them when counted:
            // "-1SU"), in every month when none is named.
            const qint64 perMonth = days > 0 ? days : weekdays == 1 && position == 0 ? 5 : 1;
            const qint64 perYear = (months == 1 || (days == 0 && weekdays == 0) ? 1 : 12) * perMonth;
            const qint64 years =
                (lastYear + 1 - firstYear + std::max<int>(rule.interval, 1) - 1) / std::max<int>(rule.interval, 1);
            changes += rule.count > 0 ? std::min<qint64>(rule.count, perYear * years) : perYear * years;
        }
        ++changes; // its DTSTART
    }
    return changes;
}

// Whether a time zone of the file says when its offsets hold. One whose
// observances lack their DTSTART is read by libical as UTC, which it is not.
bool describedWhole(icalcomponent* definition)
{
    int observances = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(definition, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(definition, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        ++observances;
        if (!icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY) ||
            !icalcomponent_get_first_property(c, ICAL_TZOFFSETTO_PROPERTY)) {
            return false;
        }
    }
    return observances > 0;
}

// The time zones of one file that libical may convert by: each one described
// whole, its changes within bounds, and all of them together too. A zone
// beyond them is read as one the file does not describe.
class ZoneBudget
{
public:
    // Whether a moment in `year` may be converted by `zone`; `why`: why a
    // zone the file describes whole is not used, in Russian.
    bool usable(const icaltimezone* zone, int year, QString& why)
    {
        icalcomponent* definition = icaltimezone_get_component(const_cast<icaltimezone*>(zone));
        if (!definition) {
            return true; // libical's own
        }
        auto known = m_zones.find(zone);
        if (known == m_zones.end()) {
            known = m_zones.insert(zone, Zone{describedWhole(definition) ? QString() : QStringLiteral(""), 0, 0});
        }
        Zone& z = *known;
        if (!z.why.isNull() && (z.refusedFrom == 0 || year >= z.refusedFrom)) {
            why = z.why;
            return false;
        }
        if (year <= z.expandedTo) {
            return true;
        }
        z.why = QString(); // refused only from a later year on
        // libical expands at least to five years after this one, and again
        // from the start for each later year; so it is expanded here some
        // way past the year asked for, and each expansion counted.
        static const int thisYear = icaltime_today().year;
        const int to = std::min(kLastZoneYear, std::max(year, thisYear) + kAhead);
        const qint64 changes = zoneChanges(definition, to);
        const QString name = QStringLiteral("часовой пояс «%1» из файла не взят: ")
                                 .arg(QString::fromUtf8(icaltimezone_get_tzid(const_cast<icaltimezone*>(zone))));
        if (changes < 0) {
            z.why = name + QStringLiteral("его время меняется чаще, чем в несколько дней года (RRULE)");
            z.refusedFrom = 0;
        } else if (changes > kMostPerZone) {
            z.why = name + QStringLiteral("его правила дают больше %1 смен времени").arg(kMostPerZone);
            z.refusedFrom = year;
        } else if (m_spent + changes > kMostInAll) {
            z.why = name + QStringLiteral("у поясов файла вместе больше %1 смен времени").arg(kMostInAll);
            z.refusedFrom = year;
        }
        if (!z.why.isNull()) {
            why = z.why;
            return false;
        }
        m_spent += changes;
        icaltimetype last = icaltime_null_time();
        last.year = to - 5;
        last.month = last.day = 1;
        int daylight = 0;
        icaltimezone_get_utc_offset(const_cast<icaltimezone*>(zone), &last, &daylight);
        z.expandedTo = to;
        return true;
    }

    // The changes of time the zones were expanded by, in all.
    qint64 spent() const { return m_spent; }

private:
    struct Zone
    {
        // Null: usable; empty: not described whole, which libical would
        // misread (the system's zone of its name is taken, as ever); else why
        // its rules are not used, for the years from refusedFrom on (0: any).
        QString why;
        int refusedFrom = 0;
        int expandedTo = 0; // the last year libical has expanded it to
    };
    static constexpr int kAhead = 50;
    // A zone from 1601 (as some programs write them), two changes a year,
    // has about 2,000 up to libical's last year; a file's zones together,
    // 50,000 (about 0.4 s of libical's work). A real zone past them is the
    // system's of its name.
    static constexpr qint64 kMostPerZone = 5000;
    static constexpr qint64 kMostInAll = 50000;
    QHash<const icaltimezone*, Zone> m_zones;
    qint64 m_spent = 0;
};

enum class Moment { Absent, Taken, Unreadable };

// A moment of the file as the local wall time that TBL_PROBLEMS keeps.
// `zoneNote`: why the file's zone of the moment was not used, when it was not
// for its rules.
Moment wallTime(icalcomponent* component, icalproperty_kind kind, ZoneBudget& zones, QDate& date, QTime& time,
                QString& zoneNote)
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
    QString why;
    const bool byTheFile = t.zone && zones.usable(t.zone, t.year, why);
    if (!why.isEmpty()) {
        zoneNote = why;
    }
    QDateTime local;
    if (icaltime_is_utc(t)) {
        local = QDateTime(day, clock, QTimeZone::utc()).toLocalTime();
    } else if (byTheFile) {
        local = QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(t, t.zone))).toLocalTime();
    } else if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        // A zone that the file does not describe, or describes without when
        // its offsets hold, and libical does not know: the system's zone of
        // that name, also by its Windows name.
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

// `lost`: the lines of the component libical could not read, all of them
// lines it can do without.
void readTask(icalcomponent* component, int line, const QList<LineError>& lost, ZoneBudget& zones,
              IcsParseResult& result)
{
    IcsItem task;
    task.kind = IcsItem::Task;
    task.line = line;
    const char* takenFrom = nullptr;
    QString zoneNote;       // of the moment taken
    QStringList unreadable; // the moments before the one taken, as they failed
    for (const icalproperty_kind kind :
         {ICAL_DUE_PROPERTY, ICAL_DTSTART_PROPERTY, ICAL_CREATED_PROPERTY, ICAL_DTSTAMP_PROPERTY}) {
        zoneNote.clear();
        if (const LineError* e = lostLine(lost, kind)) {
            unreadable << e->reason;
            continue;
        }
        const Moment moment = wallTime(component, kind, zones, task.date, task.time, zoneNote);
        if (moment == Moment::Unreadable) {
            icalproperty* property = icalcomponent_get_first_property(component, kind);
            unreadable << QStringLiteral("строка %1 не читается: %2")
                              .arg(QString::fromLatin1(icalproperty_kind_to_string(kind)),
                                   shownValue(fromUtf8(icalproperty_get_value_as_string(property))));
            continue;
        }
        if (moment == Moment::Taken) {
            takenFrom = icalproperty_kind_to_string(kind);
            break;
        }
    }
    if (!takenFrom) {
        result.skipped.append({line, described(component),
                               unreadable.isEmpty() ? QStringLiteral("у задачи нет срока (DUE)")
                                                    : unreadable.join(QStringLiteral("; ")) +
                                                          QStringLiteral(", а других дат у задачи нет")});
        return;
    }
    QStringList notes;
    if (!unreadable.isEmpty()) {
        notes << unreadable.join(QStringLiteral("; ")) + QStringLiteral(", срок взят из %1").arg(takenFrom);
    }
    if (!zoneNote.isEmpty()) {
        notes << zoneNote + QStringLiteral(", срок %1 взят по системному поясу того же имени, а без такого как записан")
                                .arg(takenFrom);
    }
    if (const LineError* e = lostLine(lost, ICAL_COMPLETED_PROPERTY)) {
        notes << e->reason + QStringLiteral(", выполнена ли задача, сказал только STATUS");
    }
    task.note = notes.join(QStringLiteral("; "));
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

// Whether a yearly rule can recur once a year on one day, told by its parts
// (BYMONTH, BYMONTHDAY and the rest) before libical expands it: a rule that
// never comes back it would look for through the centuries, and one of
// several days a year it need not expand to be skipped.
bool oneDayAYear(const icalrecurrencetype& rule, const icaltimetype& start, QString& reason)
{
    const int months = listed(rule.by_month, ICAL_BY_MONTH_SIZE);
    const int days = listed(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    if (rule.interval > 1) {
        reason = QStringLiteral("событие повторяется не раз в год (INTERVAL=%1)").arg(rule.interval);
        return false;
    }
    if (listed(rule.by_second, ICAL_BY_SECOND_SIZE) > 1 || listed(rule.by_minute, ICAL_BY_MINUTE_SIZE) > 1 ||
        listed(rule.by_hour, ICAL_BY_HOUR_SIZE) > 1) {
        reason = QStringLiteral("событие повторяется не раз в год, а несколько раз в день");
        return false;
    }
    if (months > 1 || days > 1 || (days == 1 && months == 0) || listed(rule.by_day, ICAL_BY_DAY_SIZE) > 0 ||
        listed(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) > 0 || listed(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) > 0 ||
        listed(rule.by_set_pos, ICAL_BY_SETPOS_SIZE) > 0) {
        reason = QStringLiteral("событие повторяется не в один и тот же день года");
        return false;
    }
    const int month = months == 1 ? icalrecurrencetype_month_month(rule.by_month[0]) : start.month;
    const int day = days == 1 ? rule.by_month_day[0] : start.day;
    if ((months == 1 && icalrecurrencetype_month_is_leap(rule.by_month[0])) || month < 1 || month > 12 ||
        !dayExists(month, day)) {
        reason = QStringLiteral("событие не повторяется ни разу: такого дня в году нет (BYMONTH=%1, BYMONTHDAY=%2)")
                     .arg(month)
                     .arg(day);
        return false;
    }
    return true;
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
    // Another calendar's year (RSCALE=CHINESE, HEBREW...) moves against ours.
    if (!gregorian(recurrence)) {
        reason = QStringLiteral("событие повторяется по другому календарю (RSCALE=%1)")
                     .arg(QString::fromUtf8(QByteArray(recurrence.rscale).trimmed().toUpper()));
        return {};
    }
    const icaltimetype start = icalcomponent_get_dtstart(component);
    if (icaltime_is_null_time(start) || start.year < 1 || start.year > 9999 ||
        !QDate::isValid(start.year, start.month, start.day)) {
        reason = QStringLiteral("у события нет даты (DTSTART)");
        return {};
    }
    if (!oneDayAYear(recurrence, start, reason)) {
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
    // A 29 February that a year without one moves to 1 March (SKIP=FORWARD)
    // is the 29 February of FREQ=YEARLY, which the reminder shows then on
    // 28 February.
    if (start.month == 2 && start.day == 29 && recurrence.skip == ICAL_SKIP_FORWARD) {
        for (icaltimetype& o : occurrences) {
            if (o.month == 3 && o.day == 1 && !QDate::isLeapYear(o.year)) {
                o.month = 2;
                o.day = 29;
            }
        }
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

// A calendar's METHOD that sends no task or event of its own: an answer to
// an invitation (iTIP) names the organiser's by its UID and holds little
// more, often not even a SUMMARY.
bool isAnswer(icalproperty_method method)
{
    return method == ICAL_METHOD_REPLY || method == ICAL_METHOD_REFRESH || method == ICAL_METHOD_DECLINECOUNTER;
}

void readComponent(icalcomponent* c, int line, icalproperty_method method, ZoneBudget& zones, IcsParseResult& result)
{
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VTIMEZONE_COMPONENT) {
        return; // read where a moment names it
    }
    if (kind != ICAL_VTODO_COMPONENT && kind != ICAL_VEVENT_COMPONENT) {
        result.skipped.append({line, described(c), QStringLiteral("это не задача и не событие")});
        return;
    }
    if (isAnswer(method)) {
        result.skipped.append({line, described(c),
                               QStringLiteral("это ответ на приглашение (METHOD:%1), а не сама задача или событие")
                                   .arg(QString::fromLatin1(icalproperty_method_to_string(method)))});
        return;
    }
    QList<LineError> lost;
    for (const LineError& error : lineErrors(c)) {
        if (!canDoWithout(kind, error.property)) {
            result.skipped.append({line, described(c), error.reason});
            return;
        }
        lost.append(error);
    }
    if (kind == ICAL_VTODO_COMPONENT) {
        readTask(c, line, lost, zones, result);
    } else {
        readDate(c, line, result);
    }
}

// The lines of what the file holds at its outer level, taken in the order
// libical gives it.
class ComponentLines
{
public:
    explicit ComponentLines(const QList<TopLevel>& tops) : m_tops(tops) {}

    // The line of the next top-level unit, when it is named `kind`; after
    // one that does not match, libical read the file's nesting otherwise and
    // a wrong line is worse than none.
    const TopLevel* nextTop(icalcomponent_kind kind)
    {
        if (!m_hold || m_next >= m_tops.size() || !matches(m_tops.at(m_next).name, kind)) {
            m_hold = false;
            return nullptr;
        }
        return &m_tops.at(m_next++);
    }

    static bool matches(const QByteArray& name, icalcomponent_kind kind)
    {
        const char* text = icalcomponent_kind_to_string(kind);
        return !text || kind == ICAL_X_COMPONENT || name == QByteArray(text);
    }

private:
    const QList<TopLevel>& m_tops;
    qsizetype m_next = 0;
    bool m_hold = true;
};

void readCalendar(icalcomponent* calendar, const TopLevel* lines, ZoneBudget& zones, IcsParseResult& result)
{
    const icalproperty_method method = icalcomponent_get_method(calendar);
    qsizetype index = 0;
    bool linesHold = lines != nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT), ++index) {
        int line = 0;
        if (linesHold && index < lines->components.size()) {
            const BeginLine& begin = lines->components.at(index);
            linesHold = ComponentLines::matches(begin.name, icalcomponent_isa(c));
            line = linesHold ? begin.line : 0;
        }
        readComponent(c, line, method, zones, result);
    }
}

// A calendar, or a component outside any: read as if in a calendar of its own
// without a METHOD.
void readTop(icalcomponent* top, ComponentLines& lines, ZoneBudget& zones, IcsParseResult& result)
{
    const icalcomponent_kind kind = icalcomponent_isa(top);
    const TopLevel* where = lines.nextTop(kind);
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        readCalendar(top, where, zones, result);
    } else {
        readComponent(top, where ? where->line : 0, ICAL_METHOD_NONE, zones, result);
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

namespace {

// ParseIcs of a text whose lines are those of a file by `map`, when given.
// `zoneChanges`: how many changes of time its zones were expanded by.
IcsParseResult parseText(const QByteArray& bytes, const LineMap* map, qint64* zoneChanges = nullptr)
{
    setUpLibical();
    IcsParseResult result;
    QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Files joined into one keep the byte order marks they began with; at a
    // line's start one would hide the next calendar's BEGIN from libical.
    text.replace("\n\xEF\xBB\xBF", "\n");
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
    const ScannedLines lines = scanLines(text, map);
    // A calendar, or the components of one without it, as some programs save
    // a single task or event.
    static const QList<QByteArray> firstLines{"BEGIN:VCALENDAR", "BEGIN:VTODO",     "BEGIN:VEVENT",
                                              "BEGIN:VJOURNAL",  "BEGIN:VFREEBUSY", "BEGIN:VTIMEZONE"};
    // A piece of a file need not begin as the file does, which was looked at as a whole.
    if (!map && !firstLines.contains(lines.firstContent.trimmed().toUpper())) {
        result.refusal = QStringLiteral("это не файл iCalendar: он должен начинаться строкой BEGIN:VCALENDAR");
        return result;
    }
    if (!lines.refusal.isEmpty()) {
        result.refusal = lines.refusal;
        return result;
    }
    icalcomponent* root = parsed(text);
    if (!root) {
        result.refusal = QStringLiteral("файл iCalendar не читается");
        return result;
    }
    ComponentLines tops(lines.tops);
    ZoneBudget zones;
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        // Several calendars, or components, one after another.
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
            readTop(c, tops, zones, result);
        }
    } else {
        readTop(root, tops, zones, result);
    }
    icalcomponent_free(root);
    if (zoneChanges) {
        *zoneChanges = zones.spent();
    }
    return result;
}

} // namespace

IcsParseResult ParseIcs(const QByteArray& bytes)
{
    return parseText(bytes, nullptr);
}

namespace {

// The text of a piece, and where its lines are in the file.
struct PieceText
{
    QByteArray text;
    LineMap map;
    int lines = 0;

    // A logical line of the file from its line `fileLine` (0: one of the piece's own).
    void append(QByteArrayView raw, int fileLine)
    {
        map.add(lines + 1, fileLine);
        text.append(raw.data(), raw.size());
        lines += int(std::count(raw.begin(), raw.end(), '\n'));
        if (!raw.endsWith('\n')) {
            text += "\r\n"; // the file's last line, with more after it here
            ++lines;
        }
    }
    void append(const PieceText& other)
    {
        for (const auto& [first, fileLine] : other.map.runs()) {
            map.add(lines + first, fileLine);
        }
        text += other.text;
        lines += other.lines;
    }
    bool isEmpty() const { return text.isEmpty(); }
};

// What a line is in the nesting of the file's components, as the reader of
// pieces tells it.
enum class LinePlace {
    CalendarBegin,    // a calendar's BEGIN
    CalendarProperty, // a line of the calendar's own (VERSION, METHOD)
    CalendarEnd,
    Zone,         // a line of a VTIMEZONE of a calendar, or of one outside any
    Component,    // a line of any other component of a calendar, or outside any
    ComponentEnd, // the END of such a component: a piece may end after it
    Outside       // a line outside any component: libical reads nothing of it
};

// Follows the nesting of a file's components line by line.
class Nesting
{
public:
    LinePlace place(const QByteArray& start)
    {
        const QByteArray name = lineName(start);
        if (name == "BEGIN") {
            const QByteArray component = start.mid(start.indexOf(':') + 1).trimmed().toUpper();
            const int depth = m_depth++;
            if (depth == 0) {
                ++m_top;
                m_inCalendar = component == "VCALENDAR";
                if (m_inCalendar) {
                    return LinePlace::CalendarBegin;
                }
            }
            if (m_zoneFrom < 0 && depth == level()) {
                if (component == "VTIMEZONE") {
                    m_zoneFrom = depth;
                } else if (component == "VTODO" || component == "VEVENT") {
                    ++m_tasksAndEvents;
                }
            }
            return m_zoneFrom >= 0 ? LinePlace::Zone : LinePlace::Component;
        }
        if (m_depth == 0) {
            return LinePlace::Outside;
        }
        if (name == "END") {
            const int depth = --m_depth;
            if (m_inCalendar && depth == 0) {
                return LinePlace::CalendarEnd;
            }
            if (m_zoneFrom >= 0) {
                if (depth == m_zoneFrom) {
                    m_zoneFrom = -1;
                }
                return LinePlace::Zone;
            }
            return depth == level() ? LinePlace::ComponentEnd : LinePlace::Component;
        }
        if (m_zoneFrom >= 0) {
            return LinePlace::Zone;
        }
        return m_inCalendar && m_depth == 1 ? LinePlace::CalendarProperty : LinePlace::Component;
    }

    int top() const { return m_inCalendar ? m_top : -1; } // the calendar the line is in; -1 outside any
    int depth() const { return m_depth; }
    qsizetype tasksAndEvents() const { return m_tasksAndEvents; }

private:
    int level() const { return m_inCalendar ? 1 : 0; } // where the components that the file holds begin
    int m_depth = 0;
    int m_top = -1;
    bool m_inCalendar = false;
    int m_zoneFrom = -1; // the depth of the VTIMEZONE the line is in; -1: none
    qsizetype m_tasksAndEvents = 0;
};

// Each calendar's own lines and time zones, and the zones outside any.
struct Surroundings
{
    PieceText head;  // a calendar's BEGIN and own lines
    PieceText zones; // its VTIMEZONE components
};

} // namespace

struct IcsPieceReader::State
{
    State(QIODevice& from, qsizetype bytes) : device(from), pieceBytes(bytes), cutAt(bytes) {}
    QIODevice& device;
    qsizetype pieceBytes;
    // A piece is cut once its components reach this. Each piece expands the
    // time zones it uses anew, which costs far more for some than reading a
    // megabyte: the pieces grow with what the zones cost and with the size of
    // what comes with each piece, so that the file costs about what it does
    // read whole, however many zones it holds and however they are made.
    qsizetype cutAt;
    QString refusal;
    QString readError;
    QByteArray whole; // a file of one piece, read whole
    bool wholeRead = false;
    qsizetype tasksAndEvents = 0;
    QHash<int, Surroundings> surroundings; // by calendar; -1: outside any
    // The second reading.
    std::unique_ptr<LogicalLines> lines;
    Nesting nesting;
    PieceText body;
    int bodyTop = -1;
    QList<PieceText> ready;
    bool atEnd = false;

    // Reads on; false with readError set when the file cannot be read.
    bool read(QByteArray& part)
    {
        part = device.read(pieceBytes);
        if (part.isEmpty() && !device.atEnd()) {
            readError = device.errorString();
            return false;
        }
        return true;
    }

    void take(const LogicalLine& line)
    {
        const LinePlace place = nesting.place(line.start);
        switch (place) {
        case LinePlace::CalendarBegin:
            cut(true);
            bodyTop = nesting.top();
            return;
        case LinePlace::CalendarProperty:
        case LinePlace::Zone:
        case LinePlace::Outside:
            return; // the calendar's own lines and zones come with each piece, from the first reading
        case LinePlace::CalendarEnd:
            cut(true);
            return;
        case LinePlace::Component:
        case LinePlace::ComponentEnd:
            if (nesting.top() != bodyTop) {
                cut(true);
                bodyTop = nesting.top();
            }
            body.append(line.raw, line.line);
            if (place == LinePlace::ComponentEnd && body.text.size() >= cutAt) {
                cut(true);
            }
            return;
        }
    }

    // Makes a piece of what is gathered: the calendar's own lines and zones,
    // then the components, closed by the calendar's END when `closed`.
    void cut(bool closed)
    {
        if (body.isEmpty()) {
            return;
        }
        const Surroundings& around = surroundings[bodyTop];
        PieceText piece;
        piece.append(around.head);
        piece.append(around.zones);
        piece.append(body);
        if (bodyTop >= 0 && closed) {
            piece.append(QByteArrayView("END:VCALENDAR\r\n"), 0);
        }
        ready.append(std::move(piece));
        body = PieceText();
    }
};

IcsPieceReader::IcsPieceReader(QIODevice& device, qsizetype pieceBytes)
    : m_state(std::make_unique<State>(device, pieceBytes))
{
}

IcsPieceReader::~IcsPieceReader() = default;

bool IcsPieceReader::scan(const std::function<bool()>& goOn)
{
    State& s = *m_state;
    if (s.device.size() <= s.pieceBytes) {
        s.whole = s.device.readAll();
        if (s.whole.size() < s.device.size()) {
            s.readError = s.device.errorString();
            return false;
        }
        return true;
    }
    // The first reading: the bounds, each calendar's own lines and its zones.
    Bounds bounds(false);
    Nesting nesting;
    LogicalLines lines([&](const LogicalLine& line) {
        bounds.take(line);
        const LinePlace place = nesting.place(line.start);
        if (place == LinePlace::CalendarBegin || place == LinePlace::CalendarProperty) {
            s.surroundings[nesting.top()].head.append(line.raw, line.line);
        } else if (place == LinePlace::Zone) {
            s.surroundings[nesting.top()].zones.append(line.raw, line.line);
        }
    });
    static const QList<QByteArray> firstLines{"BEGIN:VCALENDAR", "BEGIN:VTODO",     "BEGIN:VEVENT",
                                              "BEGIN:VJOURNAL",  "BEGIN:VFREEBUSY", "BEGIN:VTIMEZONE"};
    bool first = true;
    while (true) {
        QByteArray part;
        if (!s.read(part)) {
            return false;
        }
        if (part.isEmpty()) {
            lines.end();
        } else {
            if (first && part.startsWith("\xEF\xBB\xBF")) {
                part.remove(0, 3);
            }
            lines.feed(part);
        }
        const QString refusal = bounds.scanned.refusal.isEmpty() ? lines.refusal() : bounds.scanned.refusal;
        if (!bounds.scanned.firstContent.isEmpty() && first) {
            if (!firstLines.contains(bounds.scanned.firstContent.trimmed().toUpper())) {
                s.refusal = QStringLiteral("это не файл iCalendar: он должен начинаться строкой BEGIN:VCALENDAR");
                return false;
            }
            first = false;
        }
        if (!refusal.isEmpty()) {
            s.refusal = refusal;
            return false;
        }
        if (part.isEmpty()) {
            break;
        }
        if (goOn && !goOn()) {
            return false;
        }
    }
    if (bounds.scanned.firstContent.isEmpty()) {
        s.refusal = QStringLiteral("это не файл iCalendar: он должен начинаться строкой BEGIN:VCALENDAR");
        return false;
    }
    s.tasksAndEvents = nesting.tasksAndEvents();
    if (!s.device.seek(0)) {
        s.readError = s.device.errorString();
        return false;
    }
    s.lines = std::make_unique<LogicalLines>([&s](const LogicalLine& line) { s.take(line); });
    return true;
}

qsizetype IcsPieceReader::tasksAndEvents() const
{
    return m_state->tasksAndEvents;
}

std::optional<IcsParseResult> IcsPieceReader::next()
{
    State& s = *m_state;
    if (!s.lines) {
        if (s.wholeRead || !s.readError.isEmpty() || !s.refusal.isEmpty()) {
            return std::nullopt;
        }
        s.wholeRead = true;
        return ParseIcs(std::exchange(s.whole, QByteArray()));
    }
    bool first = s.device.pos() == 0;
    while (s.ready.isEmpty() && !s.atEnd) {
        QByteArray part;
        if (!s.read(part)) {
            return std::nullopt;
        }
        if (part.isEmpty()) {
            s.lines->end();
            s.cut(s.nesting.depth() == 0);
            s.atEnd = true;
        } else {
            if (first && part.startsWith("\xEF\xBB\xBF")) {
                part.remove(0, 3);
            }
            first = false;
            s.lines->feed(part);
        }
    }
    if (s.ready.isEmpty()) {
        return std::nullopt;
    }
    const PieceText piece = s.ready.takeFirst();
    qint64 zoneChanges = 0;
    IcsParseResult parsed = parseText(piece.text, &piece.map, &zoneChanges);
    // A change of time costs libical about what 40 bytes of components do.
    constexpr qint64 kBytesPerChange = 256;
    const qsizetype around =
        s.surroundings.value(s.bodyTop).head.text.size() + s.surroundings.value(s.bodyTop).zones.text.size();
    s.cutAt = std::max({s.pieceBytes, qsizetype(zoneChanges * kBytesPerChange), 4 * around});
    return parsed;
}

QString IcsPieceReader::refusal() const
{
    return m_state->refusal;
}

QString IcsPieceReader::readError() const
{
    return m_state->readError;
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
