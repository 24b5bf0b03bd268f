#pragma once
#include "ContactRows.h"
#include "RowListView.h"

// The contact list: a RowListView that tells when a drag of its rows begins
// and when it has ended, dropped or not.
class ContactListView : public RowListView
{
    Q_OBJECT
public:
    explicit ContactListView(QWidget* parent = nullptr);

    ContactListModel* contacts() const { return m_contacts; }
    // The selected row; throws std::out_of_range when the list is empty.
    ContactListRow selectedRow() const { return m_contacts->rowAt(selectedPosition()); }

    // Whether pressing on a row and moving the pointer starts a drag.
    void setRowDragging(bool enabled);
    bool rowDragging() const { return dragEnabled(); }

    // Which row a position holds, by what stays with the row through a
    // refill (a group and a contact may share an ID, never a tag).
    struct RowIdentity
    {
        qint64 id = 0;
        QString tag; // "FLD3", "PVT12"; empty: no row
    };
    RowIdentity rowAt(int position) const;
    // 1-based position of that row now; 0 when it is no longer listed.
    int positionOf(const RowIdentity& row) const;
    // The row shown at the top of the list; 0 when it is empty.
    int topPosition() const;
    // Scrolls the list so that the row at `position` is the top one (as far as the list goes).
    void scrollToTop(int position);

signals:
    void dragStarting();
    void dragFinished();

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    ContactListView(ContactListModel* contacts, QWidget* parent);

    ContactListModel* m_contacts;
};
