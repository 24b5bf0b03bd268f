#pragma once
#include <QString>

// Stored texts have no length limit, but no screen shows megabytes on one
// line, and laying such a text out at every paint stops the window. What a
// label, a list cell, a tree node or a caption shows is cut; what is kept
// (a row's tag, a dialog's field, the file) stays whole.

// Longest text a one-line display shows: more than fits on any screen in
// the programs' fonts.
inline constexpr qsizetype kShownLength = 2000;

// Longest text a read-only box that shows a stored text beside its list
// holds: a page of it, more than the box shows without scrolling. Laying
// out more holds up the start and every choice of a row (20,000 characters
// of words cost the task window's start a third more); the dialog that
// edits the text shows it whole.
inline constexpr qsizetype kShownBoxLength = 2000;

// `text` when it has at most `limit` characters; otherwise its start, cut
// before the whole character (a surrogate pair, a letter with its combining
// marks, an emoji sequence) that would pass the limit, followed by "…".
QString ShownText(const QString& text, qsizetype limit = kShownLength);

// The one-line form of a task text, as the task list shows it: each "\r\n"
// pair becomes one space; a lone "\r" or "\n" stays.
QString OneLineText(const QString& text);
