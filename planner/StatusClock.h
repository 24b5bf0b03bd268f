#pragma once
#include <QLabel>
#include <QTimer>

// A status bar panel that shows the current date ("dd.MM.yyyy") or time
// ("H:mm") from Clock and keeps itself current.
class StatusClock : public QLabel
{
    Q_OBJECT
public:
    enum Kind { Date, Time };
    explicit StatusClock(Kind kind, QWidget* parent = nullptr);
    QString currentText() const;

private:
    void tick();

    Kind m_kind;
    QTimer m_timer;
};
