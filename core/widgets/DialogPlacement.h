#pragma once
#include <QFont>
#include <QString>
#include <Qt>

class QLabel;
class QLineEdit;
class QWidget;

// A fixed dialog window: title bar with a close box, no minimise or
// maximise button, not resizable; a dialog stays out of the task bar.
Qt::WindowFlags FixedDialogFlags();

// The font the dialogs' places and sizes were laid out for: Arial 8 pt.
QFont DesignFont();

// What every fixed dialog of the programs sets up the same way: its object
// name, its window icon (a theme name), the design font and the fixed size
// of its inside in twips. The caller builds the dialog with FixedDialogFlags.
void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& iconName, int widthTwips,
                      int heightTwips);

// A one-line text field with no length limit of its own (a line edit cuts
// what it holds at 32,767 characters, which would store a longer name cut).
QLineEdit* NewTextField(QWidget* parent, const QString& objectName);

// Widens a label to its text when the designed width cuts it off.
void FitLabel(QLabel* label);

// Moves a window (its size already fixed) to the centre of the available
// area of the screen its parent is on, or of the primary screen.
void CentreOnScreen(QWidget* window);
