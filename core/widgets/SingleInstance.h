#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QWidget;

// One running copy of a program per user and database file. The first copy
// listens on a local socket named after the program, the user and the
// file's canonical path; a later copy on the same file hands over to it (the
// first brings its window to the front and opens the file the later one was
// given, if any) and ends. The socket lives in a folder of the user's own
// (the runtime folder, else one made in the temporary folder), and only a
// copy run by the same user is handed over to or served: with anything of
// another user's in the way the program runs without the hand-over, and says
// so on stderr.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `file`: the database file as the system's bytes (ProgramDatabaseFile).
    // `toOpen`: an absolute path to hand over with the request, or empty.
    SingleInstance(const QString& program, const QByteArray& file, const QString& toOpen = {},
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs on the same file and has been told to
    // show itself: this copy should end, with status 0.
    bool handedOver() const { return m_handedOver; }

    // True when this copy listens for later starts on its file.
    bool serves() const { return m_server != nullptr; }

    // What the first copy does when a later one starts, given the file that
    // one handed over (empty: none); requests that came before this is set
    // are carried out now, in their order.
    void onActivate(std::function<void(const QString& toOpen)> activate);

    // The socket's name for `program` on `file` (its lock: the name and
    // ".lock"), for tests.
    static QString serverName(const QString& program, const QByteArray& file);

private:
    void accept();

    QLocalServer* m_server = nullptr;
    std::function<void(const QString&)> m_activate;
    bool m_handedOver = false;
    QStringList m_pending; // the files of requests that came before m_activate
};

// Brings `window` to the front in normal state (out of the minimised state
// first), with a modal dialog of the program above it.
void BringToFront(QWidget* window);
