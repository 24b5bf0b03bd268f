#include "RowListModel.h"

#include "ShownText.h"

#include <QFont>
#include <QMimeData>
#include <stdexcept>

namespace {

// A cell is one line high: line breaks are drawn as spaces, the text keeps
// them. A text of megabytes is cut first (the row keeps it whole), since
// laying it out at every paint would stop the window.
QString oneLine(const QString& text)
{
    QString shown = ShownText(text);
    if (!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r'))) {
        return shown;
    }
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

// True when the two rows show and answer exactly the same.
bool sameForView(const ListRow& a, const ListRow& b)
{
    if (a.key != b.key || a.id != b.id || a.text != b.text || a.icon != b.icon || a.bold != b.bold || a.tag != b.tag ||
        a.value != b.value || a.cells.size() != b.cells.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.cells.size(); ++i) {
        const ListCell& x = a.cells.at(i);
        const ListCell& y = b.cells.at(i);
        if (x.key != y.key || x.text != y.text || x.bold != y.bold || x.tag != y.tag) {
            return false;
        }
    }
    return true;
}

} // namespace

RowListModel::RowListModel(QList<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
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
    const ListRow& row = m_rows.at(index.row());
    const int column = index.column();
    const ListCell* cell = column > 0 && column <= row.cells.size() ? &row.cells.at(column - 1) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return oneLine(column == 0 ? row.text : cell ? cell->text : QString());
    case Qt::DecorationRole:
        if (column == 0 && row.icon >= 1 && row.icon <= m_images.size()) {
            return m_images.at(row.icon - 1);
        }
        return {};
    case Qt::FontRole:
        if (column == 0 ? row.bold : cell && cell->bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case KeyRole:
        return column == 0 ? itemKey(index.row() + 1) : subItemKey(index.row() + 1, column);
    case TagRole:
        return column == 0 ? row.tag : cell ? cell->tag : QVariant();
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
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_dragEnabled && index.isValid()) {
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
    if (!indexes.isEmpty() && indexes.first().row() < count()) {
        const ListRow& row = m_rows.at(indexes.first().row());
        mime->setData(mimeTypes().first(), row.tag.toString().toUtf8());
        mime->setText(row.text);
    }
    return mime;
}

void RowListModel::setImages(QList<QIcon> images)
{
    m_images = std::move(images);
    if (count() > 0) {
        emit dataChanged(index(0, 0), index(count() - 1, 0), {Qt::DecorationRole});
    }
}

void RowListModel::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
}

const ListRow& RowListModel::item(int position) const
{
    if (!ListItemExists(position)) {
        throw std::out_of_range("no list row at this position");
    }
    return m_rows.at(position - 1);
}

QString RowListModel::itemKey(int position) const
{
    if (!ListItemExists(position)) {
        return {};
    }
    const QString& key = m_rows.at(position - 1).key;
    if (!key.isEmpty() || m_columns.isEmpty() || m_columns.first().positionKey.isEmpty()) {
        return key;
    }
    return m_columns.first().positionKey + QString::number(position);
}

QString RowListModel::subItemKey(int position, int sub) const
{
    if (!ListItemExists(position)) {
        return {};
    }
    const ListRow& row = m_rows.at(position - 1);
    if (sub < 1 || sub > row.cells.size()) {
        return {};
    }
    const QString& key = row.cells.at(sub - 1).key;
    if (!key.isEmpty() || sub >= m_columns.size() || m_columns.at(sub).positionKey.isEmpty()) {
        return key;
    }
    return m_columns.at(sub).positionKey + QString::number(position);
}

QString RowListModel::subItemText(int position, int sub) const
{
    if (!ListItemExists(position)) {
        return {};
    }
    const ListRow& row = m_rows.at(position - 1);
    return sub >= 1 && sub <= row.cells.size() ? row.cells.at(sub - 1).text : QString();
}

QVariant RowListModel::subItemTag(int position, int sub) const
{
    if (!ListItemExists(position)) {
        return {};
    }
    const ListRow& row = m_rows.at(position - 1);
    return sub >= 1 && sub <= row.cells.size() ? row.cells.at(sub - 1).tag : QVariant();
}

void RowListModel::refill(QList<ListRow> rows, bool trimSurplus)
{
    beginRefill();
    if (count() == 0) {
        m_appended.swap(rows); // into an empty list: the new rows take its place whole, none is moved
        m_putCount = int(m_appended.size());
    } else {
        for (ListRow& row : rows) {
            putRow(std::move(row));
        }
    }
    endRefill(trimSurplus);
}

void RowListModel::beginRefill()
{
    m_appended.clear();
    m_oldCount = count();
    m_putCount = 0;
    m_firstChanged = m_oldCount;
    m_lastChanged = -1;
}

void RowListModel::putRow(ListRow row)
{
    const int i = m_putCount++;
    if (i < m_oldCount) {
        if (!sameForView(m_rows.at(i), row)) {
            m_firstChanged = std::min(m_firstChanged, i);
            m_lastChanged = i;
        }
        m_rows[i] = std::move(row); // the old row's memory goes back for the next ones
    } else {
        m_appended.append(std::move(row));
    }
}

void RowListModel::endRefill(bool trimSurplus)
{
    const int newCount = m_putCount;
    if (trimSurplus && newCount < m_oldCount) {
        beginRemoveRows({}, newCount, m_oldCount - 1);
        m_rows.resize(newCount);
        endRemoveRows();
    }
    // Only the rows whose look changed: a refill that changes nothing costs
    // the view nothing.
    if (m_lastChanged >= 0) {
        emit dataChanged(index(m_firstChanged, 0), index(m_lastChanged, columnCount() - 1));
    }
    if (!m_appended.isEmpty()) {
        beginInsertRows({}, m_oldCount, m_oldCount + int(m_appended.size()) - 1);
        if (m_rows.isEmpty()) {
            m_rows.swap(m_appended);
        } else {
            m_rows.reserve(m_rows.size() + m_appended.size());
            for (ListRow& row : m_appended) {
                m_rows.append(std::move(row));
            }
        }
        endInsertRows();
    }
    m_appended.clear();
    m_oldCount = 0;
    m_putCount = 0;
}

void RowListModel::setItem(int position, ListRow row)
{
    if (!ListItemExists(position)) {
        throw std::out_of_range("no list row at this position");
    }
    m_rows[position - 1] = std::move(row);
    emit dataChanged(index(position - 1, 0), index(position - 1, columnCount() - 1));
}
