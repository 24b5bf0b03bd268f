#include "Icons.h"

#include <QFile>

static void initIcons()
{
    // The pictures live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(icons);
}

QIcon ThemedIcon(const QString& name)
{
    static const bool initialised = (initIcons(), true);
    Q_UNUSED(initialised);
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    const QString own = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(own) ? QIcon(own) : QIcon();
}
