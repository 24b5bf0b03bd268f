#pragma once

#include <string>

// Zoltrun's first look at the programs' base.mdb (`file`), with the engine's own
// calls and nothing of Qt, so that a login with nothing due costs about what
// starting a small C program does. True only when the file opens, holds its
// tables in the rollback journal, and no birthday or date to remember has a
// day and month from today to seven days ahead (29 February counting on
// 28 February of a year without one; a date in the moment form
// '2000-03-12 00:00:00' counting as its day), and every such date the data
// library's scan reads can be read. Anything else, a failure included, is
// false, and so is a file holding a trigger or a view or of a schema version
// the programs do not open: then the full program on Qt looks again and
// shows or reports.
bool NothingDueAtAGlance(const std::string& file);
