#pragma once
#include <QEvent>

// While a statement waits for another program's lock on the file, shows the
// busy cursor over every window and takes no input: what the user types or
// clicks meanwhile is dropped once the wait is over, rather than landing in
// whatever the finished action left in front. Idempotent.
void InstallBusyCursor();

// Keys, clicks, wheel turns, touches and shortcuts: what the user does to a
// window, as opposed to what the window system does to it.
bool IsUserInput(QEvent::Type type);
