#pragma once
#include "ContactRecord.h"

#include <QList>

// A group with the parent it is shown under.
struct PlacedGroup
{
    GroupRecord group;
    qint64 shownUnder = 0; // 0: directly under the root
};

// Places the groups, given in name order, for a tree: each under its parent
// whatever the order, siblings in the order given. A group whose parent does
// not exist, or that lies on a cycle of parents, is shown under the root, so
// that every group gets a node. The result lists parents before their
// children (a depth-first walk from the root). A group with ID 0 would clash
// with the root and is left out.
QList<PlacedGroup> ArrangeGroups(const QList<GroupRecord>& inNameOrder);
