#pragma once
#include <QString>

// Stored texts have no length limit, but no screen shows megabytes on one
// line, and laying such a text out at every paint stops the window. What a
// label, a list cell, a tree node or a caption shows is cut; what is kept
// (a row's tag, a dialog's field, the task window's box of the chosen task,
// the file) stays whole.

// Longest text a one-line display shows: more than fits on any screen in
// the programs' fonts.
inline constexpr qsizetype kShownLength = 2000;

// `text` when it has at most `limit` characters; otherwise its start, cut
// before the whole character (a surrogate pair, a letter with its combining
// marks, an emoji sequence) that would pass the limit, followed by "…".
QString ShownText(const QString& text, qsizetype limit = kShownLength);

// The one-line form of a task text, as the task list shows it: each "\r\n"
// pair becomes one space; a lone "\r" or "\n" stays.
QString OneLineText(const QString& text);
