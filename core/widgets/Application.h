#pragma once

class QApplication;

// What every program does first: Qt's own texts (the standard buttons of
// message boxes among them) in Russian whatever the machine's locale, and
// the busy cursor while the file is locked by another program.
void SetUpApplication(QApplication& app);
