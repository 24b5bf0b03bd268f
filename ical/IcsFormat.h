#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// What an iCalendar file gives the planner: tasks (VTODO) and yearly dates to
// remember (VEVENT), each with the line of the file where it begins.
struct IcsItem
{
    enum Kind { Task, Date };
    Kind kind = Task;
    int line = 0; // the line of its BEGIN, from 1; 0 when it cannot be told
    // A task: the due moment as local wall time, the form TBL_PROBLEMS keeps.
    // A date: the day and month in the year 2000; time stays invalid.
    QDate date;
    QTime time;
    // A task: its whole text; a date: what the event is. Line breaks as the
    // programs store them, "\r\n".
    QString text;
    bool done = false; // a task only: completed or cancelled
    // What of the component was lost on the way, in Russian, when it was
    // read all the same: "строка DUE не читается: «завтра», срок взят из
    // DTSTAMP". Empty when nothing was.
    QString note;
};

// A component of the file left out, and why (in Russian, for the user).
struct IcsSkipped
{
    int line = 0;
    QString what;   // "задача «Купить хлеб»", "событие «Отпуск»"
    QString reason; // "событие не ежегодное"
};

struct IcsParseResult
{
    QString refusal; // not empty: the file is not iCalendar, nothing is taken
    QList<IcsItem> items;
    QList<IcsSkipped> skipped;
};

// Reads an iCalendar text (RFC 5545, UTF-8): one or more calendars, and
// components outside any (a file that is one VTODO or VEVENT, or those
// after a calendar's end in files joined into one), read as one calendar
// without a METHOD. A VTODO gives a task: its moment is DUE, else DTSTART,
// else CREATED, else DTSTAMP (a to-do without a date is due from when it was
// written; a line of them that does not read gives way to the next, told in
// the item's note), taken as local wall time (a floating time as it is, one
// in UTC or with a time zone converted to the local zone: by the file's
// VTIMEZONE, or the system's zone of that name when the file's does not say
// when its offsets hold; a date alone at midnight); its text is DESCRIPTION when that begins with the
// SUMMARY, else SUMMARY and DESCRIPTION on lines of their own; STATUS
// COMPLETED or CANCELLED, or a COMPLETED moment, makes it done. A VEVENT that
// recurs once a year on one day gives a date: that day, or 29 February when
// it falls on the last day of February (28 February in a year without a 29th,
// as the reminder treats a stored 29 February, or 1 March with
// SKIP=FORWARD), named by its SUMMARY. Any other component with data, a
// component the file's text breaks (other than in the lines it can do
// without: a task's moments, an event's stamps and end), one of an answer to
// an invitation (METHOD:REPLY), a VEVENT that does not recur every year on
// one day, one without a name, and a VTODO without any moment are skipped
// with the reason, in Russian. Time zones and alarms are
// read as parts of what uses them. Texts are read as IcsText gives them.
IcsParseResult ParseIcs(const QByteArray& bytes);

// Reads an iCalendar file a piece of whole components at a time, each piece
// as ParseIcs reads it with the lines of the file, so that only a piece is
// held: the file is read twice, first for the bounds of ParseIcs (refused
// before anything is parsed), each calendar's own lines (METHOD) and its
// time zones, which come with every piece of the calendar wherever they
// stand in it; then the components, about `pieceBytes` of them at a time.
// A file of at most `pieceBytes` is read once, whole, and parsed at once.
class IcsPieceReader
{
public:
    // `device` is open for reading, at its start, and not sequential.
    explicit IcsPieceReader(QIODevice& device, qsizetype pieceBytes = qsizetype(1) << 20);
    ~IcsPieceReader();
    IcsPieceReader(const IcsPieceReader&) = delete;
    IcsPieceReader& operator=(const IcsPieceReader&) = delete;

    // The first reading. False when the file is refused (refusal()), cannot
    // be read (readError()) or `goOn`, asked after each part of the file,
    // returns false.
    bool scan(const std::function<bool()>& goOn = {});
    // The VTODO and VEVENT components the first reading counted; 0 for a
    // file read whole.
    qsizetype tasksAndEvents() const;
    // The next piece; none at the end, or when the file cannot be read
    // (readError()). A piece may be refused as ParseIcs refuses a file.
    std::optional<IcsParseResult> next();
    // In Russian; empty when none.
    QString refusal() const;
    QString readError() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The line breaks of `text` ("\r\n", "\r" or "\n") as the programs store
// them, "\r\n".
QString StoredLineBreaks(QString text);

// A text as it reads back from an iCalendar file: line breaks as stored, no
// control characters but the tab (the format holds none), and no blanks at
// its start or end (libical drops them).
QString IcsText(const QString& text);

// The first line of a text, for SUMMARY and for messages.
QString FirstLine(const QString& text);

// Builds one iCalendar file (VERSION 2.0, UTF-8, CRLF, folded lines, escaped
// texts) from the planner's rows.
class IcsWriter
{
public:
    // `stamp` is the DTSTAMP of every component: when the file is written.
    explicit IcsWriter(const QDateTime& stamp);
    ~IcsWriter();
    IcsWriter(const IcsWriter&) = delete;
    IcsWriter& operator=(const IcsWriter&) = delete;

    // A VTODO: UID `uid`, DUE the floating local time, SUMMARY the first line
    // of `text`, DESCRIPTION all of it, STATUS COMPLETED or NEEDS-ACTION.
    void addTask(const QString& uid, const QDate& date, const QTime& time, const QString& text, bool done);
    // An all-day VEVENT every year on `dayMonth` from the year 2000 on, 29
    // February as the last day of February.
    void addYearly(const QString& uid, const QDate& dayMonth, const QString& summary);

    QByteArray text() const;

private:
    struct Calendar;
    std::unique_ptr<Calendar> m_calendar;
    QDateTime m_stamp;
};
