#pragma once
#include "ListRow.h"
#include "RowArena.h"

#include <QAbstractTableModel>
#include <QIcon>

// The rows of a list, addressed by 1-based position as the logic does.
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
    // The row at 1-based `position`, made from what the list keeps; throws
    // std::out_of_range when there is none.
    ListRow item(int position) const;
    // Parts of the row at `position`, without making the whole row; 0, empty
    // or invalid when there is none.
    qint64 itemId(int position) const;
    QString itemText(int position) const;
    QVariant itemTag(int position) const;
    // The key of the row at `position` and of its sub-item `sub` (1-based):
    // the one the row holds, or the one its column makes (ListColumn::positionKey).
    QString itemKey(int position) const;
    QString subItemKey(int position, int sub) const;
    // Text and tag of sub-item `sub` (1-based) of the row at `position`; empty when missing.
    QString subItemText(int position, int sub) const;
    // The text of column `column` (0 the row, n sub-item n) of the row at
    // `position` as the list keeps it, valid until its rows next change (a
    // text made when read, a task's moment or text, until RowArena::kMadeTexts
    // more are made): for walks over every row that would otherwise copy each
    // text.
    QStringView textView(int position, int column) const;
    QVariant subItemTag(int position, int sub) const;

    // Row n of `rows` rewrites row n, missing rows are appended, and when
    // `trimSurplus` the rows beyond are cut from the end. At most one signal
    // of each kind, so the view repaints once however many rows change; the
    // change covers only the rows that look different.
    void refill(QList<ListRow> rows, bool trimSurplus = true);

    // The same refill row by row, as a walk reads them: beginRefill(), then
    // putRow() for rows 1, 2, ..., then endRefill(). Each row is written over
    // the old one at its position at once, so that no second list of all rows
    // is ever held; item() still gives the old row at a position not yet
    // reached. The signals come at endRefill, as refill gives them; nothing
    // else may change the rows in between.
    void beginRefill();
    void putRow(ListRow row);
    // The next row packed part by part instead of made as a ListRow, for the
    // walks over many rows: rowWriter().startRow(...) and the rest of
    // RowArena's writing, then putWritten() puts it as putRow() would.
    RowArena& rowWriter() { return m_arena; }
    void putWritten(qint64 id, int icon, bool bold) { putPacked(m_arena.finishRow(id, icon, bold)); }
    // How many rows were put since beginRefill.
    int refilledCount() const { return m_putCount; }
    void endRefill(bool trimSurplus = true);
    // Rewrites the row at `position` in place.
    void setItem(int position, ListRow row);

    // What the rows take in memory, for the tests: chunks of the text store.
    const RowArena& arena() const { return m_arena; }

private:
    void putPacked(const RowArena::Row& row);
    const RowArena::Row* stored(int position) const;

    QList<ListColumn> m_columns;
    RowArena m_arena;
    // The rows shown, and while a refill runs the rows it appends beyond
    // them, shown only at its end. It keeps its room when rows are cut, so
    // that a list that grows back writes into memory it already has.
    std::vector<RowArena::Row> m_rows;
    int m_shown = 0;
    int m_oldCount = 0;
    int m_putCount = 0;
    int m_firstChanged = 0;
    int m_lastChanged = -1;
    QList<QIcon> m_images;
    bool m_dragEnabled = false;
};
