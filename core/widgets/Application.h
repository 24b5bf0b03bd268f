#pragma once

class QApplication;

// What every program does first: Qt's own texts (the standard buttons of
// message boxes among them) in Russian whatever the machine's locale, and
// the busy cursor while the file is locked by another program; the program's
// icon and desktop entry, by the application name set before.
void SetUpApplication(QApplication& app);
