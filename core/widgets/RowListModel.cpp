/*
 * Answers a Qt view's questions about a flat list whose rows are packed in an arena, and rewrites
 * those rows in place. Reads by 1-based position go through stored(), which checks the position
 * against the shown count; data() takes 0-based rows and adds 1 where it calls the position
 * methods. A refill runs beginRefill(), then a put for each row in order, then endRefill(),
 * sharing the old count, the put count and the span of changed rows. Rows beyond the old count
 * wait unseen in m_rows until endRefill() announces them and raises m_shown.
 */
#include "RowListModel.h"

#include "ShownText.h"

#include <QFont>
#include <QMimeData>
#include <stdexcept>

namespace {

// A cell is one line high: line breaks are drawn as spaces, the row keeps
// them. A text of megabytes is cut first (the row keeps it whole), since
// laying it out at every paint would stop the window; only the start that
// the cut looks at is copied out of the list.
QString oneLine(QStringView text)
{
    QString shown = ShownText(text.left(kShownLength + 2).toString());
    if (!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r'))) {
        return shown;
    }
    // The pair goes first, so "a\r\nb" becomes "a b"; replaced singly, its two characters would
    // leave two spaces.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

} // namespace

RowListModel::RowListModel(QList<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

QModelIndex RowListModel::index(int row, int column, const QModelIndex& parent) const
{
    // The bound is the shown count and not the size of m_rows, so rows appended by a running
    // refill get no index yet.
    if (parent.isValid() || row < 0 || row >= count() || column < 0 || column >= m_columns.size()) {
        return {};
    }
    return createIndex(row, column);
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int RowListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const RowArena::Row& row = m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return oneLine(m_arena.text(row, column));
    case Qt::DecorationRole:
        // Icon numbers start at 1: icon 2 takes images[1], while 0 or a number past the end of the
        // image list draws nothing.
        if (column == 0 && row.icon >= 1 && row.icon <= m_images.size()) {
            return m_images.at(row.icon - 1);
        }
        return {};
    case Qt::FontRole:
        if (m_arena.bold(row, column)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case KeyRole:
        return column == 0 ? itemKey(index.row() + 1) : subItemKey(index.row() + 1, column);
    case TagRole:
        return m_arena.tag(row, column);
    default:
        return {};
    }
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        return m_columns.at(section).caption;
    }
    return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    // What the table model gives, without its calls: the view asks twice for
    // every row it lays out.
    if (!index.isValid() || index.model() != this) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_dragEnabled) {
        f |= Qt::ItemIsDragEnabled;
    }
    return f;
}

QStringList RowListModel::mimeTypes() const
{
    return {QStringLiteral("application/x-morvane-listrow")};
}

QMimeData* RowListModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    // Describes the row of the first index alone. With no index, or one past the shown rows, the
    // object goes back without data.
    if (!indexes.isEmpty() && indexes.first().row() < count()) {
        const int position = indexes.first().row() + 1;
        mime->setData(mimeTypes().first(), itemTag(position).toString().toUtf8());
        mime->setText(itemText(position));
    }
    return mime;
}

void RowListModel::setImages(QList<QIcon> images)
{
    m_images = std::move(images);
    // The signal spans column 0 alone, since data() gives no decoration elsewhere. An empty list
    // has no index to name, so it sends none.
    if (count() > 0) {
        emit dataChanged(index(0, 0), index(count() - 1, 0), {Qt::DecorationRole});
    }
}

void RowListModel::setDragEnabled(bool enabled)
{
    // No signal is sent; flags() reads the new value the next time it is asked.
    m_dragEnabled = enabled;
}

const RowArena::Row* RowListModel::stored(int position) const
{
    // The pointer goes into m_rows, so it must not be kept across a put or a refill's end, which
    // may move or cut the vector.
    return ListItemExists(position) ? &m_rows[size_t(position - 1)] : nullptr;
}

ListRow RowListModel::item(int position) const
{
    const RowArena::Row* row = stored(position);
    if (!row) {
        throw std::out_of_range("no list row at this position");
    }
    return m_arena.unpack(*row, position);
}

qint64 RowListModel::itemId(int position) const
{
    const RowArena::Row* row = stored(position);
    return row ? row->id : 0;
}

QString RowListModel::itemText(int position) const
{
    const RowArena::Row* row = stored(position);
    return row ? m_arena.text(*row, 0).toString() : QString();
}

QVariant RowListModel::itemTag(int position) const
{
    const RowArena::Row* row = stored(position);
    return row ? m_arena.tag(*row, 0) : QVariant();
}

QString RowListModel::itemKey(int position) const
{
    const RowArena::Row* row = stored(position);
    if (!row) {
        return {};
    }
    const QString key = m_arena.key(*row, 0, position);
    // A key held by the row wins. Otherwise the first column's positionKey is joined with the
    // position: "K" at position 12 gives "K12".
    if (!key.isEmpty() || m_columns.isEmpty() || m_columns.first().positionKey.isEmpty()) {
        return key;
    }
    return m_columns.first().positionKey + QString::number(position);
}

QString RowListModel::subItemKey(int position, int sub) const
{
    const RowArena::Row* row = stored(position);
    // A sub-item the row does not have gets no key, even when its column could make one from the
    // position.
    if (!row || sub < 1 || sub > m_arena.cellCount(*row)) {
        return {};
    }
    const QString key = m_arena.key(*row, sub, position);
    if (!key.isEmpty() || sub >= m_columns.size() || m_columns.at(sub).positionKey.isEmpty()) {
        return key;
    }
    return m_columns.at(sub).positionKey + QString::number(position);
}

QString RowListModel::subItemText(int position, int sub) const
{
    const RowArena::Row* row = stored(position);
    // Column 0 is the row itself, so without the lower bound sub 0 would answer with the row's own
    // text.
    return row && sub >= 1 ? m_arena.text(*row, sub).toString() : QString();
}

QStringView RowListModel::textView(int position, int column) const
{
    const RowArena::Row* row = stored(position);
    return row ? m_arena.text(*row, column) : QStringView();
}

QVariant RowListModel::subItemTag(int position, int sub) const
{
    const RowArena::Row* row = stored(position);
    return row && sub >= 1 ? m_arena.tag(*row, sub) : QVariant();
}

void RowListModel::refill(QList<ListRow> rows, bool trimSurplus)
{
    beginRefill();
    for (const ListRow& row : rows) {
        putPacked(m_arena.pack(row));
    }
    rows.clear();
    endRefill(trimSurplus);
}

void RowListModel::beginRefill()
{
    m_oldCount = count();
    m_putCount = 0;
    // An empty span: the first put that differs lowers the start through min() and sets the end,
    // and an end still at -1 means nothing changed.
    m_firstChanged = m_oldCount;
    m_lastChanged = -1;
}

void RowListModel::putRow(ListRow row)
{
    putPacked(m_arena.pack(row));
}

void RowListModel::putPacked(const RowArena::Row& row)
{
    const int i = m_putCount++;
    if (i < m_oldCount) {
        RowArena::Row& old = m_rows[size_t(i)];
        // Compared before the release, after which the old record may not be read. Puts come in
        // rising order, so the latest difference is the end of the span: changes at rows 1 and 3
        // give 1 to 3, with row 2 included.
        if (!m_arena.same(old, row)) {
            m_firstChanged = std::min(m_firstChanged, i);
            m_lastChanged = i;
        }
        m_arena.release(old); // its room goes back for the next rows
        old = row;
    } else {
        m_rows.push_back(row);
    }
}

void RowListModel::endRefill(bool trimSurplus)
{
    const int newCount = m_putCount;
    // With 10 old rows and 7 put, rows 7 to 9 are released and cut; without trimSurplus they stay
    // as they were. The changed span covers put rows alone, so it still fits after the cut.
    if (trimSurplus && newCount < m_oldCount) {
        beginRemoveRows({}, newCount, m_oldCount - 1);
        for (size_t i = size_t(newCount); i < m_rows.size(); ++i) {
            m_arena.release(m_rows[i]);
        }
        m_rows.resize(size_t(newCount));
        m_shown = newCount;
        endRemoveRows();
    }
    // Only the rows whose look changed: a refill that changes nothing costs
    // the view nothing.
    if (m_lastChanged >= 0) {
        emit dataChanged(index(m_firstChanged, 0), index(m_lastChanged, columnCount() - 1));
    }
    if (int(m_rows.size()) > m_shown) {
        // With 10 rows shown and 12 put, this announces rows 10 and 11. The shown count rises
        // between the begin and end calls, as Qt expects of a model's row count.
        beginInsertRows({}, m_shown, int(m_rows.size()) - 1);
        m_shown = int(m_rows.size());
        endInsertRows();
    }
    m_arena.trimSpare();
    m_oldCount = 0;
    m_putCount = 0;
}

void RowListModel::setItem(int position, ListRow row)
{
    if (!ListItemExists(position)) {
        throw std::out_of_range("no list row at this position");
    }
    RowArena::Row& old = m_rows[size_t(position - 1)];
    // Packed before the old row is released, so the old record stays readable until its
    // replacement is complete. Unlike a refill, this signals the row as changed without comparing
    // the two.
    const RowArena::Row packed = m_arena.pack(row);
    m_arena.release(old);
    old = packed;
    emit dataChanged(index(position - 1, 0), index(position - 1, columnCount() - 1));
}
