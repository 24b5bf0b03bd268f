#pragma once

class frmMain;

// Starts the phone directory: the splash for a second, then the main window
// (whose loading opens the database, fills the tree and lists the root),
// then the splash closes and the reminders of the coming week show. Returns
// the main window, shown; it deletes itself when closed.
frmMain* Main();
