#pragma once
#include "RowListModel.h"

#include <QTreeView>

// A report-style list over a list's model (a RowListModel, which the view
// takes over). Whenever it has rows one of them is selected: the first when
// nothing else is, also after a refill removed the selected position.
class RowListView : public QTreeView
{
    Q_OBJECT
public:
    explicit RowListView(RowListModel* model, QWidget* parent = nullptr);

    RowListModel* rows() const { return m_model; }
    int count() const { return m_model->count(); }
    bool ListItemExists(int position) const { return m_model->ListItemExists(position); }
    ListRow item(int position) const { return m_model->item(position); }
    QString itemKey(int position) const { return m_model->itemKey(position); }
    QString subItemKey(int position, int sub) const { return m_model->subItemKey(position, sub); }

    // 1-based position of the selected row; 0 when the list is empty.
    int selectedPosition() const;
    // The selected row; throws std::out_of_range when the list is empty.
    ListRow selectedItem() const { return m_model->item(selectedPosition()); }
    // Selects the row at `position` from code and scrolls it into view.
    void selectPosition(int position);

    // The refill row by row (RowListModel::beginRefill: the rows go to the
    // model's putRow), with drawing held off from the first row to the end,
    // then a row selected: the one selected before when its position is
    // still there, otherwise the first.
    void beginRefill();
    int refilledCount() const { return m_model->refilledCount(); }
    void endRefill(bool trimSurplus = true);

    // Which mouse button the last release was; for handlers of the click.
    Qt::MouseButton lastReleasedButton() const { return m_lastReleased; }

signals:
    // The user chose a row with the mouse or the keyboard (not from code).
    void itemClicked(int position);
    // A mouse button was released over the list.
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
    // A key was pressed; set `handled` to keep the list's own handling out.
    void keyPressed(QKeyEvent* event, bool& handled);
    // A row was double-clicked (anywhere on the list).
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void ensureSelection(int preferred);
    void layOutRowsNow();
    // Holds off drawing the rows while they are rewritten; true when they were held already.
    bool holdRowsDrawing();
    void releaseRowsDrawing(bool heldBefore);
    // A click on no row, Ctrl+click or Ctrl+Space would leave the current
    // row unselected while the actions still work on it: select it again.
    void keepCurrentSelected();

    RowListModel* m_model;
    Qt::MouseButton m_lastReleased = Qt::NoButton;
    bool m_selectingFromCode = false;
    bool m_changedByPress = false;
    int m_selectedBeforeRefill = 0;
    bool m_rowsHeldBeforeRefill = false;
};
