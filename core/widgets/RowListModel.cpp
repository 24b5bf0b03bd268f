#include "RowListModel.h"

#include <QFont>
#include <QMimeData>
#include <stdexcept>

namespace {

// No screen shows more of a cell than this; a longer text is cut for
// display (the row keeps it whole), since laying out a text of megabytes at
// every paint would stop the window.
constexpr qsizetype kShownLength = 2000;

// A cell is one line high: line breaks are drawn as spaces, the text keeps them.
QString oneLine(const QString& text)
{
    QString shown = text;
    if (shown.size() > kShownLength) {
        qsizetype cut = kShownLength;
        if (shown.at(cut - 1).isHighSurrogate()) {
            --cut; // never half a character
        }
        shown.truncate(cut);
        shown += QChar(0x2026); // …
    }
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
    if (a.key != b.key || a.id != b.id || a.text != b.text || a.icon != b.icon || a.bold != b.bold ||
        a.tag != b.tag || a.value != b.value || a.cells.size() != b.cells.size()) {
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
    const int oldCount = count();
    const int newCount = int(rows.size());
    const int kept = std::min(oldCount, newCount);

    if (trimSurplus && newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_rows.resize(newCount);
        endRemoveRows();
    }
    int firstChanged = kept;
    int lastChanged = -1;
    const auto noteChange = [&](int i, const ListRow& before, const ListRow& after) {
        if (!sameForView(before, after)) {
            firstChanged = std::min(firstChanged, i);
            lastChanged = i;
        }
    };
    for (int i = 0; i < kept; ++i) {
        noteChange(i, m_rows.at(i), rows.at(i));
        m_rows[i] = std::move(rows[i]);
    }
    // Only the rows whose look changed: a refill that changes nothing costs
    // the view nothing.
    if (lastChanged >= 0) {
        emit dataChanged(index(firstChanged, 0), index(lastChanged, columnCount() - 1));
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        if (oldCount == 0) {
            m_rows.swap(rows); // into an empty list: the new rows take its place whole, none is moved
        } else {
            m_rows.reserve(newCount);
            for (int i = oldCount; i < newCount; ++i) {
                m_rows.append(std::move(rows[i]));
            }
        }
        endInsertRows();
    }
}

void RowListModel::setItem(int position, ListRow row)
{
    if (!ListItemExists(position)) {
        throw std::out_of_range("no list row at this position");
    }
    m_rows[position - 1] = std::move(row);
    emit dataChanged(index(position - 1, 0), index(position - 1, columnCount() - 1));
}
