#pragma once
#include "RowListView.h"

// The contact list: a RowListView that tells when a drag of its rows begins
// and when it has ended, dropped or not.
class ContactListView : public RowListView
{
    Q_OBJECT
public:
    explicit ContactListView(QList<ListColumn> columns, QWidget* parent = nullptr);

    // Whether pressing on a row and moving the pointer starts a drag.
    void setRowDragging(bool enabled);
    bool rowDragging() const { return dragEnabled(); }

signals:
    void dragStarting();
    void dragFinished();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
