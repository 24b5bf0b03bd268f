#include "GroupTree.h"

#include <QHash>
#include <functional>

QList<PlacedGroup> ArrangeGroups(const QList<GroupRecord>& inNameOrder)
{
    QHash<qint64, int> indexOf;
    for (int i = 0; i < inNameOrder.size(); ++i) {
        if (inNameOrder.at(i).id != 0) {
            indexOf.insert(inNameOrder.at(i).id, i);
        }
    }

    // Each group has one parent, so following parents from a group either
    // reaches the root, reaches a missing group, or runs into a cycle.
    enum State : char { Unknown, OnPath, Done };
    QList<char> state(inNameOrder.size(), Unknown);
    QList<qint64> shownUnder(inNameOrder.size(), 0);
    for (int start = 0; start < inNameOrder.size(); ++start) {
        if (inNameOrder.at(start).id == 0 || state.at(start) != Unknown) {
            continue;
        }
        QList<int> path;
        int current = start;
        while (true) {
            state[current] = OnPath;
            path.append(current);
            const qint64 parent = inNameOrder.at(current).idParent;
            const auto found = indexOf.constFind(parent);
            if (parent == 0 || found == indexOf.constEnd()) {
                break; // under the root, or an orphan shown there
            }
            const int next = found.value();
            if (state.at(next) == OnPath) {
                // A cycle: from `next` to the end of the path; those groups
                // have no way to the root and are shown under it.
                for (int k = int(path.indexOf(next)); k < path.size(); ++k) {
                    state[path.at(k)] = Done;
                }
                break;
            }
            if (state.at(next) == Done) {
                break;
            }
            current = next;
        }
        for (int k : path) {
            if (state.at(k) == OnPath) {
                state[k] = Done;
                const qint64 parent = inNameOrder.at(k).idParent;
                shownUnder[k] = indexOf.contains(parent) ? parent : 0;
            }
        }
    }

    QHash<qint64, QList<int>> children;
    for (int i = 0; i < inNameOrder.size(); ++i) {
        if (inNameOrder.at(i).id != 0) {
            children[shownUnder.at(i)].append(i);
        }
    }
    QList<PlacedGroup> placed;
    placed.reserve(inNameOrder.size());
    // An explicit stack: a long chain of nested groups must not exhaust the call stack.
    QList<std::pair<qint64, int>> stack{{0, 0}};
    while (!stack.isEmpty()) {
        auto& [parent, next] = stack.last();
        const auto list = children.constFind(parent);
        if (list == children.constEnd() || next >= list->size()) {
            stack.removeLast();
            continue;
        }
        const int i = list->at(next++);
        placed.append(PlacedGroup{inNameOrder.at(i), shownUnder.at(i)});
        stack.append({inNameOrder.at(i).id, 0});
    }
    return placed;
}
