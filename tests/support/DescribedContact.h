#pragma once
// A contact read from a file as one line that a test compares whole.
#include "ContactMapping.h"

#include <QStringList>

// "name|phones|address|work|internet|comment|birthday|group", line breaks
// shown as "⏎", "-" for no birthday or the root.
inline QString DescribedContact(const ImportedContact& c)
{
    const ContactFields& f = c.fields;
    QStringList parts{f.fullName,
                      f.phone,
                      f.adress,
                      f.workPhone,
                      f.internet,
                      f.kommentary,
                      f.birthday ? f.birthday->toString(Qt::ISODate) : QStringLiteral("-"),
                      c.group.isEmpty() ? QStringLiteral("-") : c.group};
    return parts.join(QLatin1Char('|')).replace(QLatin1Char('\n'), QChar(0x23CE));
}
