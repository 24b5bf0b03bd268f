#pragma once
// What every window must offer assistive tools and the desktop: a window
// icon of its own, and an accessible name on each control a user can reach
// (its Russian caption or the text of its label).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

// The controls of `window` that take the keyboard focus or a click, each
// as "objectName (class): name" where the accessible name is missing or
// not Russian. Empty when every control is named.
inline QStringList unnamedControls(QWidget* window)
{
    QStringList missing;
    // Russian, or one of the Latin captions the windows are meant to show.
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<QScrollBar*>(w)) {
            continue; // the views' own scroll bars, named by their view
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) {
            continue; // a view's viewport is the view
        }
        const bool interactive =
            w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w) || w->inherits("FlatBox");
        if (!interactive) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        if (name.isEmpty() || (!name.contains(cyrillic) && name != QLatin1String("OK"))) {
            missing << QStringLiteral("%1 (%2): \"%3\"")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), name);
        }
    }
    return missing;
}
