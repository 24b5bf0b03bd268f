#pragma once
#include <QDateTime>

// The one source of "today" and "now" for all the code. Tests pin it to a
// fixed moment; a pinned clock stands still until it is pinned again.
namespace Clock {
QDateTime now();
QDate today();
void pin(const QDateTime& moment);
void unpin();
} // namespace Clock
