/*
 * Gives the fixed dialogs their common window flags, font, size and place, with sizes given in
 * twips and converted to pixels here.
 */
#include "DialogPlacement.h"

#include "Icons.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <limits>

Qt::WindowFlags FixedDialogFlags()
{
    // CustomizeWindowHint turns off the default title bar parts, so only those listed here are
    // asked for.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

QFont DesignFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void SetUpFixedDialog(QWidget* dialog, const QString& objectName, const QString& iconName, int widthTwips,
                      int heightTwips)
{
    dialog->setObjectName(objectName);
    dialog->setWindowIcon(ThemedIcon(iconName));
    dialog->setFont(DesignFont());
    dialog->setFixedSize(Twips(widthTwips), Twips(heightTwips));
}

QLineEdit* NewTextField(QWidget* parent, const QString& objectName)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

void FitLabel(QLabel* label)
{
    const int needed = label->sizeHint().width();
    // Only ever widens: a label 60 wide that needs 75 becomes 75, one 75 wide that needs 60 stays.
    if (needed > label->width()) {
        label->resize(needed, label->height());
    }
}

void CentreOnScreen(QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Centre minus half the window gives its top left corner: 959,539 less 199,149 puts a 400
        // by 300 window at 760,390 on a free 1920 by 1080 area.
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
}
