#include "StatusClock.h"

#include "Clock.h"

StatusClock::StatusClock(Kind kind, QWidget* parent) : QLabel(parent), m_kind(kind)
{
    // Once a second is plenty for a clock that shows minutes and costs nothing.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &StatusClock::tick);
    m_timer.start();
    tick();
}

QString StatusClock::currentText() const
{
    const QDateTime now = Clock::now();
    return m_kind == Date ? now.date().toString(QStringLiteral("dd.MM.yyyy"))
                          : now.time().toString(QStringLiteral("H:mm"));
}

void StatusClock::tick()
{
    const QString shown = currentText();
    if (text() != shown) {
        setText(shown);
    }
}
