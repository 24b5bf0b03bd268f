#pragma once

class QWidget;

// Keeps a shown window out of the task bar and the window list (the EWMH
// skip-taskbar and skip-pager states), or puts it back. The window manager
// drops these states whenever the window is hidden: call again after each
// show. Does nothing where there is no X11 window manager to tell.
void SetSkipTaskbar(QWidget* window, bool skip);
