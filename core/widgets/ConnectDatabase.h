#pragma once
#include <QString>
#include <functional>

// Opens dbConnection on the program's base.mdb with OpenProgramDatabase. On failure reports
// the engine's code and message with ReportError and ends the program with
// exit status 1; returns only on success. `beforeReport`, if given, runs just
// before the report shows: a program takes its splash away there, so that the
// report is in front and has the keyboard.
void ConnectDatabase(const std::function<void()>& beforeReport = {});

// What ConnectDatabase does to end the program after reporting a failure;
// std::exit(1) unless a test replaces it (a test's replacement must not
// return normally, e.g. it throws, since ConnectDatabase returns only on success).
void SetProgramEndForTesting(std::function<void()> end);

// `title` as a main window shows it once the file is open: with
// " — только чтение" when the file can only be read (DatabaseWriteAccess),
// so that the user knows before the first change is refused.
QString MainWindowTitle(const QString& title);
