#pragma once
#include <QFont>
#include <Qt>

class QLabel;

class QWidget;

// A fixed dialog window: title bar with a close box, no minimise or
// maximise button, not resizable; a dialog stays out of the task bar.
Qt::WindowFlags FixedDialogFlags();

// The font the dialogs' places and sizes were laid out for: Arial 8 pt.
QFont DesignFont();

// Widens a label to its text when the designed width cuts it off.
void FitLabel(QLabel* label);

// Moves a window (its size already fixed) to the centre of the screen.
void CentreOnScreen(QWidget* window);
