#pragma once
// For tests that run the programs as processes under Xvfb and look at their
// windows from outside, as the window manager and the user see them.
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs an X tool (xdotool, xprop) and returns what it printed, trimmed.
inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The mapped window of process `pid` whose title is `title` and that the
// window manager manages (not a tray icon embedded in a panel); empty when
// none is. (--all: xdotool's search otherwise takes a window that meets any
// one of the conditions, any window of the process among them.)
inline QString visibleWindow(qint64 pid, const QString& title)
{
    const QStringList found = runTool("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid),
                                                  "--name", "^" + title + "$"})
                                  .split('\n', Qt::SkipEmptyParts);
    for (const QString& window : found) {
        if (runTool("xprop", {"-id", window, "WM_STATE"}).contains("window state: Normal")) {
            return window;
        }
    }
    return {};
}

inline QString activeWindow()
{
    return runTool("xdotool", {"getactivewindow"});
}

inline QString netWmState(const QString& window)
{
    return runTool("xprop", {"-id", window, "_NET_WM_STATE"});
}

// Shown, on screen, not minimised.
inline bool isNormal(const QString& window)
{
    return !window.isEmpty() && !netWmState(window).contains("_NET_WM_STATE_HIDDEN");
}

// Ends a process the test started, gently first.
inline void stopProcess(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished();
        }
    }
}
