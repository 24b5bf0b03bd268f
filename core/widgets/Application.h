#pragma once

class QApplication;

// What every program does first: Qt's own texts (the standard buttons of
// message boxes among them) in Russian whatever the machine's locale.
void SetUpApplication(QApplication& app);
