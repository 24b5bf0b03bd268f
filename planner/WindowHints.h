#pragma once
#include <QObject>
#include <functional>

class QWidget;
struct xcb_connection_t;

// The program's own connection to the X server; null when it runs on another
// platform (offscreen, Wayland).
xcb_connection_t* ProgramX11Connection();

// Keeps a shown window out of the task bar and the window list (the EWMH
// skip-taskbar and skip-pager states), or puts it back. Does nothing where
// there is no X11 window manager to tell.
void SetSkipTaskbar(QWidget* window, bool skip);

// Gives `window` the keyboard at once when no window holds it (none at all,
// one no longer on screen, or the window manager's own window, where some
// window managers put it when they give it to no window) or a window of this
// program does: the window manager, asked to activate the window, may take
// its time, and keys typed meanwhile would go nowhere. A window of another
// program that holds the keyboard keeps it. Does nothing where there is no X
// server, or when `window` is not on screen.
void TakeKeyboardFocus(QWidget* window);

// Gives the window's X hints the normal initial state in place of the
// iconic one a minimise leaves there; the other hints stay as they are.
// Does nothing where there is no X server or the window is not created.
void ClearIconicHint(QWidget* window);

// Sends what the program has asked of the X server so far at once, rather
// than at the next turn of the event loop. Does nothing elsewhere.
void FlushWindowSystem();

// Tells the window manager at every show of `window` whether to keep it out
// of the task bar, as `skip` says then. The window manager forgets the states
// at every hide and heeds them only once it manages the window, so they go
// out when the shown window is exposed.
class TaskbarHints : public QObject
{
public:
    TaskbarHints(QWidget* window, std::function<bool()> skip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<bool()> m_skip;
    bool m_pending = false;
    bool m_watchingHandle = false;
};
