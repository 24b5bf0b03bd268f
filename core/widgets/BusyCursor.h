#pragma once

// While a statement waits for another program's lock on the file, shows the
// busy cursor over every window and takes no input: what the user types or
// clicks meanwhile is dropped once the wait is over, rather than landing in
// whatever the finished action left in front. Idempotent.
void InstallBusyCursor();
