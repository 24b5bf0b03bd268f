/*
 * Gives the system's local date and time unless a valid moment is pinned; an invalid QDateTime
 * means unpinned.
 */
#include "Clock.h"

namespace {
QDateTime g_pinned;
}

QDateTime Clock::now()
{
    return g_pinned.isValid() ? g_pinned : QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::pin(const QDateTime& moment)
{
    g_pinned = moment;
}

void Clock::unpin()
{
    g_pinned = {};
}
