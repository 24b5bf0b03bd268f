#pragma once
#include <string>

// The statements of the reminder scan that Zoltrun's first look, with the C
// library alone, runs as well: both must find the same rows.

// SELECT `columns` FROM TBL_PRIVATE, of every contact whose stored birthday
// has an ending (from the sixth character on) that is not a day and month
// alone: the moment form ('2000-03-12 00:00:00'), a text of another form, an
// empty one, a number. Each gap between two days of the year in the order of
// the index on that ending is one look into the index, so the statement
// costs a few hundred steps whatever the size of the directory; a birthday
// of the plain form is never read. (A text of ten characters whose ending
// is a day, 'xxxx-03-12', is not among them: the scan reads it when that
// day falls in its week.)
std::string OddBirthdaysSql(const std::string& columns);
