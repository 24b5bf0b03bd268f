/*
 * Serves a view and the calling logic from one set of rows that a derived class stores. The view
 * asks by 0-based index through data(), while the logic asks by 1-based position through the item
 * functions, which turn it into a row with storedRow(); both end in the same virtual readers. The
 * number of rows told to the view is kept apart from the number stored, so a refill can append
 * rows that stay unannounced until endRefill(). beginRefill(), the puts and endRefill() have to
 * run in that order, because they share the counters and the changed range.
 */
#include "RowListModel.h"

#include "ShownText.h"
#include "Utf8Text.h"

#include <QFont>
#include <QMimeData>
#include <cstring>

RowListModel::RowListModel(QList<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

QModelIndex RowListModel::index(int row, int column, const QModelIndex& parent) const
{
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
    // An index is a plain row and column, so one kept from before a trim can point past the rows
    // now shown.
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    // A row may have fewer sub-items than the list has columns. With 2 sub-items, column 3 shows
    // an empty text and the readers are not called for a cell the row lacks.
    const bool cell = column == 0 || column <= cellCountAt(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cell ? shownTextAt(row, column) : QString();
    case Qt::DecorationRole:
        if (column == 0) {
            const int icon = iconAt(row);
            // Icon numbers start at 1: with 3 images, 1 to 3 pick entries 0 to 2, and 0 or 4 draws
            // no icon.
            if (icon >= 1 && icon <= m_images.size()) {
                return m_images.at(icon - 1);
            }
        }
        return {};
    case Qt::FontRole:
        if (cell && boldAt(row, column)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case KeyRole:
        return column == 0 ? itemKey(row + 1) : subItemKey(row + 1, column);
    case TagRole:
        return cell ? tagAt(row, column) : QVariant();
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
    // Only the row of the first index is carried, its tag under the list's own type and its uncut
    // text as plain text. With no usable index the result is an empty object, not null; the caller
    // owns it.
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
    if (count() > 0) {
        // Icons appear in column 0 alone, so the other columns need no repaint.
        emit dataChanged(index(0, 0), index(count() - 1, 0), {Qt::DecorationRole});
    }
}

void RowListModel::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
}

QString RowListModel::shownTextAt(int row, int column) const
{
    return ShownLine(textAt(row, column));
}

QString RowListModel::keyAt(int, int) const
{
    return {};
}

QVariant RowListModel::valueAt(int) const
{
    return {};
}

QString RowListModel::ShownLine(const QString& text)
{
    // A cell is one line high: line breaks are drawn as spaces, the row
    // keeps them. A text of megabytes is cut first (the row keeps it whole),
    // since laying it out at every paint would stop the window.
    QString shown = ShownText(text.size() > kShownLength + 2 ? text.left(kShownLength + 2) : text);
    if (!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r'))) {
        return shown;
    }
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", where replacing each
    // character alone would give two spaces.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

QString RowListModel::ShownLineOfUtf8(QByteArrayView utf8)
{
    // No character takes more than four bytes, so this start holds more
    // characters than a cell shows: the cut falls where it falls in the
    // whole text. It ends before a character whose bytes it would split.
    constexpr qsizetype kBytes = 4 * (kShownLength + 3);
    if (utf8.size() > kBytes) {
        qsizetype end = kBytes;
        // The byte at `end` is the first one left out; while it continues a character, the cut
        // moves back to that character's lead byte. Three steps are enough, as a character has at
        // most three such bytes. At least 4 * kShownLength + 9 bytes remain, which in valid UTF-8
        // is at least kShownLength + 3 characters, so ShownLine still cuts as it would the whole
        // text.
        for (int back = 0; back < 3 && (quint8(utf8.at(end)) & 0xC0) == 0x80; ++back) {
            --end;
        }
        utf8 = utf8.first(end);
    }
    return ShownLine(TextFromUtf8(utf8));
}

ListRow RowListModel::item(int position) const
{
    const int row = storedRow(position);
    if (row < 0) {
        throw std::out_of_range("no list row at this position");
    }
    ListRow made;
    // This is the key the row itself gives; unlike itemKey(), it stays empty where only the
    // column's positionKey would make one.
    made.key = keyAt(row, 0);
    made.id = idAt(row);
    made.text = textAt(row, 0);
    made.icon = iconAt(row);
    made.tag = tagAt(row, 0);
    made.bold = boldAt(row, 0);
    made.value = valueAt(row);
    const int cells = cellCountAt(row);
    made.cells.reserve(cells);
    for (int column = 1; column <= cells; ++column) {
        made.cells.append(ListCell{keyAt(row, column), textAt(row, column), tagAt(row, column), boldAt(row, column)});
    }
    return made;
}

qint64 RowListModel::itemId(int position) const
{
    const int row = storedRow(position);
    return row < 0 ? 0 : idAt(row);
}

QString RowListModel::itemText(int position) const
{
    const int row = storedRow(position);
    return row < 0 ? QString() : textAt(row, 0);
}

QVariant RowListModel::itemTag(int position) const
{
    const int row = storedRow(position);
    return row < 0 ? QVariant() : tagAt(row, 0);
}

QString RowListModel::itemKey(int position) const
{
    const int row = storedRow(position);
    if (row < 0) {
        return {};
    }
    const QString key = keyAt(row, 0);
    if (!key.isEmpty() || m_columns.isEmpty() || m_columns.first().positionKey.isEmpty()) {
        return key;
    }
    // With positionKey "r", the row at position 3 gets "r3". Such a key belongs to the position,
    // so another row put there answers to it.
    return m_columns.first().positionKey + QString::number(position);
}

QString RowListModel::subItemKey(int position, int sub) const
{
    const int row = storedRow(position);
    if (row < 0 || sub < 1 || sub > cellCountAt(row)) {
        return {};
    }
    const QString key = keyAt(row, sub);
    if (!key.isEmpty() || sub >= m_columns.size() || m_columns.at(sub).positionKey.isEmpty()) {
        return key;
    }
    return m_columns.at(sub).positionKey + QString::number(position);
}

QString RowListModel::subItemText(int position, int sub) const
{
    const int row = storedRow(position);
    return row >= 0 && sub >= 1 && sub <= cellCountAt(row) ? textAt(row, sub) : QString();
}

QVariant RowListModel::subItemTag(int position, int sub) const
{
    const int row = storedRow(position);
    return row >= 0 && sub >= 1 && sub <= cellCountAt(row) ? tagAt(row, sub) : QVariant();
}

void RowListModel::beginRefill()
{
    m_oldCount = count();
    m_putCount = 0;
    // An empty range, first above last, lets the first noteChanged() set both ends.
    m_firstChanged = m_oldCount;
    m_lastChanged = -1;
}

void RowListModel::noteChanged(int i)
{
    m_firstChanged = std::min(m_firstChanged, i);
    m_lastChanged = std::max(m_lastChanged, i);
}

void RowListModel::endRefill(bool trimSurplus)
{
    const int newCount = m_putCount;
    if (trimSurplus && newCount < m_oldCount) {
        beginRemoveRows({}, newCount, m_oldCount - 1);
        // The cut and the new m_shown must fall between the begin and end calls, since rowCount()
        // answers from m_shown. With 5 old rows and 3 put, rows 3 to 4 go.
        cutStored(newCount);
        m_shown = newCount;
        endRemoveRows();
    }
    // Only the rows whose look changed: a refill that changes nothing costs
    // the view nothing.
    if (m_lastChanged >= 0) {
        // One range spans the first to the last changed row, unchanged ones between included.
        // Changes are noted only for rows that were put, so the range is still valid after the
        // trim.
        emit dataChanged(index(m_firstChanged, 0), index(m_lastChanged, columnCount() - 1));
    }
    if (storedCount() > m_shown) {
        // Appended rows were stored during the refill already; with 3 shown and 5 stored, rows 3
        // to 4 are announced here.
        beginInsertRows({}, m_shown, storedCount() - 1);
        m_shown = storedCount();
        endInsertRows();
    }
    m_oldCount = 0;
    m_putCount = 0;
}

void RowListModel::rowRewritten(int position)
{
    emit dataChanged(index(position - 1, 0), index(position - 1, columnCount() - 1));
}

bool AssignBytes(QByteArray& to, QByteArrayView from)
{
    if (QByteArrayView(to) == from) {
        return false;
    }
    const qsizetype size = from.size();
    // For 100 bytes, a capacity from 100 to 264 is reused; a larger one is given up so that a
    // short text doesn't hold on to a long one's memory. `from` must not view the bytes of `to`,
    // which are overwritten here.
    if (to.isDetached() && to.capacity() >= size && to.capacity() <= 2 * size + 64) {
        to.resize(size);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0) {
            std::memcpy(to.data(), from.data(), size_t(size));
        }
    } else {
        to = from.toByteArray();
    }
    return true;
}
