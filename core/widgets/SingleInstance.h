#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QWidget;

// One running copy of a program per user and database file. The first copy
// listens on a local socket named after the program, the user and the
// file's canonical path; a later copy on the same file hands over to it (the
// first brings its window to the front) and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `file`: the database file as the system's bytes (ProgramDatabaseFile).
    SingleInstance(const QString& program, const QByteArray& file, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs on the same file and has been told to
    // show itself: this copy should end, with status 0.
    bool handedOver() const { return m_handedOver; }

    // What the first copy does when a later one starts; a request that came
    // before this is set is carried out now.
    void onActivate(std::function<void()> activate);

    // The socket's name for `program` on `file`, for tests.
    static QString serverName(const QString& program, const QByteArray& file);

private:
    void accept();

    QLocalServer* m_server = nullptr;
    std::function<void()> m_activate;
    bool m_handedOver = false;
    bool m_pending = false;
};

// Brings `window` to the front in normal state (out of the minimised state
// first), with a modal dialog of the program above it.
void BringToFront(QWidget* window);
