#pragma once
#include "RowListModel.h"
#include "RowListView.h"

#include <QByteArray>
#include <QDateTime>

// One row of the task list, as the task walk read it.
struct TaskRow
{
    qint64 id = 0;
    QDate date; // the stored wall-clock moment
    QTime time;
    int done = 0;      // VYPOLNEN
    bool bold = false; // due at or after 00:00:00 of the day of the refresh
    bool whole = true; // false: `text` is only the first part of a text of megabytes
    bool left = false; // a row a failed refresh left as it was: it shows no task, its ID is 0
    QByteArray text;   // PROBLEM as stored, UTF-8

    bool operator==(const TaskRow&) const = default;

    // Makes this row the one of these fields, the text written into the
    // memory the row holds (AssignBytes); returns whether anything changed.
    bool assign(qint64 newId, const QDate& newDate, const QTime& newTime, int newDone, bool newBold, bool newWhole,
                QByteArrayView newText);

    // The stored moment as a UTC date and time (a zone with no clock
    // changes, so it reads back exactly as stored).
    QDateTime dateTime() const { return QDateTime(date, time, Qt::UTC); }
};

// The task list's model. Row n shows the moment (key "ID" and the task's
// ID, or "TEMPID" and n for a row that shows no task; VYPOLNEN as its tag),
// and one sub-item "PROBLEM" and n with the text on one line and, when the
// row has the whole text, that text as its tag; bold when due from today on,
// the moment as its value. Texts are decoded when drawn or asked for.
class TaskListModel : public TypedRowListModel<TaskRow>
{
public:
    // The rows cut by a refill stay for the next rows (keepCutRows): the
    // list is refilled at every change, and a filter click appends tens of
    // thousands of rows.
    explicit TaskListModel(QList<ListColumn> columns, QObject* parent = nullptr)
        : TypedRowListModel(std::move(columns), parent)
    {
        keepCutRows();
    }

protected:
    int cellCountAt(int row) const override;
    qint64 idAt(int row) const override;
    int iconAt(int row) const override;
    QString textAt(int row, int column) const override;
    QString shownTextAt(int row, int column) const override;
    QVariant tagAt(int row, int column) const override;
    bool boldAt(int row, int column) const override;
    QString keyAt(int row, int column) const override;
    QVariant valueAt(int row) const override;
};

// The task list: a RowListView over a TaskListModel.
class TaskListView : public RowListView
{
public:
    explicit TaskListView(QList<ListColumn> columns, QWidget* parent = nullptr)
        : TaskListView(new TaskListModel(std::move(columns)), parent)
    {
    }
    TaskListModel* tasks() const { return m_tasks; }
    // The selected row; throws std::out_of_range when the list is empty.
    TaskRow selectedTask() const { return m_tasks->rowAt(selectedPosition()); }

private:
    TaskListView(TaskListModel* tasks, QWidget* parent) : RowListView(tasks, parent), m_tasks(tasks) {}

    TaskListModel* m_tasks;
};
