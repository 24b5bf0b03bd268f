/*
 * Gives dialogs their window flags, font, label widths and place on the primary screen.
 */
#include "DialogPlacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

Qt::WindowFlags FixedDialogFlags()
{
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void CentreOnScreen(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Both centres are halfway points, so their difference is the top-left corner: a 400 by
        // 300 window on a 1920 by 1080 screen at the origin goes to (760, 390).
        window->move(screen->geometry().center() - window->rect().center());
    }
}

QFont DesignFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void FitLabel(QLabel* label)
{
    const int needed = label->sizeHint().width();
    if (needed > label->width()) {
        label->resize(needed, label->height());
    }
}
