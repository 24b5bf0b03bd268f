#pragma once
#include <QIcon>
#include <QString>

// A freedesktop theme icon by its standard name ("folder",
// "x-office-address-book", "avatar-default", ...), or our own picture of
// the same name when the theme has none, so the programs look right anywhere.
QIcon ThemedIcon(const QString& name);
