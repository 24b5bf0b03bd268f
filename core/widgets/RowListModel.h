#pragma once
#include "ListRow.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QIcon>
#include <stdexcept>
#include <utility>
#include <vector>

// The rows of a list, addressed by 1-based position as the logic does. Each
// list has a model of its own over a plain row type of its own
// (TypedRowListModel); this part draws the rows, answers the logic and runs
// the in-place refill, whatever the rows hold. Every text it hands out is a
// string of its own: no reader gets a view into the rows.
class RowListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // the row's or the cell's key
        TagRole,                    // the row's or the cell's tag
    };

    explicit RowListModel(QList<ListColumn> columns, QObject* parent = nullptr);

    // Made without asking rowCount and columnCount: the view asks for the
    // index of every row each time it lays the rows out.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    const QList<ListColumn>& columns() const { return m_columns; }
    // The image list: icon n of a row is images[n - 1].
    void setImages(QList<QIcon> images);
    void setDragEnabled(bool enabled);

    int count() const { return m_shown; }
    // True when there is a row at 1-based `position`.
    bool ListItemExists(int position) const { return position >= 1 && position <= count(); }
    // The row at 1-based `position` as a row of strings, made from what the
    // list keeps; throws std::out_of_range when there is none.
    ListRow item(int position) const;
    // Parts of the row at `position`, without making the whole row; 0, empty
    // or invalid when there is none.
    qint64 itemId(int position) const;
    QString itemText(int position) const;
    QVariant itemTag(int position) const;
    // The key of the row at `position` and of its sub-item `sub` (1-based):
    // the one the row makes, or the one its column makes (ListColumn::positionKey).
    QString itemKey(int position) const;
    QString subItemKey(int position, int sub) const;
    // Text and tag of sub-item `sub` (1-based) of the row at `position`; empty when missing.
    QString subItemText(int position, int sub) const;
    QVariant subItemTag(int position, int sub) const;

    // The refill row by row, as a walk reads them: beginRefill(), then the
    // typed model's putRow() for rows 1, 2, ..., then endRefill(). Each row is
    // written over the old one at its position at once, so that no second
    // list of all rows is ever held; item() still gives the old row at a
    // position not yet reached. At endRefill, when `trimSurplus`, the rows
    // beyond the last one put are cut from the end. At most one signal of
    // each kind, so the view repaints once however many rows change; the
    // change covers only the rows that differ from the ones they replace.
    void beginRefill();
    // How many rows were put since beginRefill.
    int refilledCount() const { return m_putCount; }
    void endRefill(bool trimSurplus = true);

    // The one-line form a cell shows of `text`: line breaks as spaces, cut
    // to what a screen holds (ShownText). The same of a text kept as UTF-8,
    // of which only the start the cell can show is decoded.
    static QString ShownLine(const QString& text);
    static QString ShownLineOfUtf8(QByteArrayView utf8);

protected:
    // What a list's model tells of its stored row `row` (0-based, below
    // storedCount()); column 0 is the row, column n its sub-item n.
    virtual int storedCount() const = 0;
    virtual void cutStored(int count) = 0;
    virtual int cellCountAt(int row) const = 0; // sub-items of the row
    virtual qint64 idAt(int row) const = 0;
    virtual int iconAt(int row) const = 0;
    virtual QString textAt(int row, int column) const = 0;
    // The text as a cell shows it: on one line, cut to what a screen holds.
    // The default makes it of textAt; a list whose texts may be long makes
    // it of their start only (ShownLineOfUtf8).
    virtual QString shownTextAt(int row, int column) const;
    virtual QVariant tagAt(int row, int column) const = 0;
    virtual bool boldAt(int row, int column) const = 0;
    // The key the row gives a column; empty leaves it to the column's positionKey.
    virtual QString keyAt(int row, int column) const;
    // What the logic needs of the row beyond what it shows (ListRow::value).
    virtual QVariant valueAt(int row) const;

    // For the typed model's putRow: the index row `i` of the refill goes
    // to, and whether that row now differs from the one it replaced.
    int nextPut() { return m_putCount++; }
    bool replacesOld(int i) const { return i < m_oldCount; }
    void noteChanged(int i);
    // The row at `position` was rewritten outside a refill.
    void rowRewritten(int position);

private:
    int storedRow(int position) const { return ListItemExists(position) ? position - 1 : -1; }

    QList<ListColumn> m_columns;
    // The rows shown; while a refill runs, the rows it appends beyond them
    // are stored but shown only at its end.
    int m_shown = 0;
    int m_oldCount = 0;
    int m_putCount = 0;
    int m_firstChanged = 0;
    int m_lastChanged = -1;
    QList<QIcon> m_images;
    bool m_dragEnabled = false;
};

// Makes `to` hold the bytes of `from`, writing them into the memory `to`
// holds when no copy shares it and it keeps not much more room than `from`
// takes; returns whether the bytes differed. For rows written over old ones
// (TypedRowListModel::putRowWith).
bool AssignBytes(QByteArray& to, QByteArrayView from);

// A list's model over rows of type Row, kept as they are put and compared
// with ==. Row is a plain struct that keeps what the walk read (texts as
// their UTF-8 bytes where the walk has them so); the list's own model
// derives from this one and says what each column shows of a row.
template <typename Row> class TypedRowListModel : public RowListModel
{
public:
    using RowListModel::RowListModel;

    // The next row of a refill (RowListModel::beginRefill).
    void putRow(Row row)
    {
        const int i = nextPut();
        if (replacesOld(i)) {
            Row& old = m_rows[size_t(i)];
            if (!(old == row)) {
                noteChanged(i);
            }
            old = std::move(row);
        } else {
            appended() = std::move(row);
        }
    }
    // The same, written straight over the old row: `write(Row& row)` makes
    // `row` the next row, whatever it held (the old row at that position,
    // a row cut before or an empty one), and returns whether it changed it
    // (what putRow finds with ==). A walk of many rows then reuses the
    // memory the old rows hold instead of making each row anew.
    template <typename Write> void putRowWith(Write&& write)
    {
        const int i = nextPut();
        if (replacesOld(i)) {
            if (write(m_rows[size_t(i)])) {
                noteChanged(i);
            }
        } else {
            write(appended());
        }
    }
    // A whole refill at once: row n of `rows` rewrites row n.
    void refill(std::vector<Row> rows, bool trimSurplus = true)
    {
        beginRefill();
        for (Row& row : rows) {
            putRow(std::move(row));
        }
        endRefill(trimSurplus);
    }
    // Rewrites the row at 1-based `position` in place; throws
    // std::out_of_range when there is none.
    void setItem(int position, Row row)
    {
        if (!ListItemExists(position)) {
            throw std::out_of_range("no list row at this position");
        }
        m_rows[size_t(position - 1)] = std::move(row);
        rowRewritten(position);
    }
    // A copy of the row at 1-based `position` (its texts shared, not copied);
    // throws std::out_of_range when there is none.
    Row rowAt(int position) const
    {
        if (!ListItemExists(position)) {
            throw std::out_of_range("no list row at this position");
        }
        return m_rows[size_t(position - 1)];
    }

protected:
    // Row `row` (0-based, below storedCount()), for the column readers.
    const Row& stored(int row) const { return m_rows[size_t(row)]; }
    int storedCount() const override { return m_stored; }
    void cutStored(int count) override
    {
        m_stored = count;
        if (!m_keepCutRows) {
            m_rows.resize(size_t(count));
        }
    }
    // For a list written with putRowWith: the rows cut stay as spare rows,
    // so that the rows a later refill appends are written into the memory
    // they hold. The list then holds as much as it held at its longest.
    void keepCutRows() { m_keepCutRows = true; }

private:
    // The row after the stored ones: a spare row, or a new one.
    Row& appended()
    {
        if (size_t(m_stored) == m_rows.size()) {
            m_rows.emplace_back();
        }
        return m_rows[size_t(m_stored++)];
    }

    std::vector<Row> m_rows; // the stored rows, then the spare ones
    int m_stored = 0;
    bool m_keepCutRows = false;
};
