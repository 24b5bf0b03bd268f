#include "ShownText.h"

#include <QTextBoundaryFinder>

QString ShownText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return text;
    }
    // Whether `limit` falls inside a character depends on what stands before
    // it and on the code point after it: the boundaries of this start are
    // those of the whole text.
    qsizetype end = limit + 1;
    if (text.at(limit).isHighSurrogate() && end < text.size()) {
        ++end;
    }
    const QString start = text.left(end);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, start);
    finder.setPosition(limit);
    qsizetype cut = limit;
    if (!finder.isAtBoundary()) {
        cut = std::max<qsizetype>(finder.toPreviousBoundary(), 0);
    }
    return text.left(cut) + QChar(0x2026); // …
}

QString OneLineText(const QString& text)
{
    // A search for the one character runs many times faster over a long text
    // than one for the pair; most texts hold no carriage return at all.
    qsizetype at = text.indexOf(u'\r');
    while (at >= 0 && (at + 1 >= text.size() || text.at(at + 1) != u'\n')) {
        at = text.indexOf(u'\r', at + 1);
    }
    if (at < 0) {
        return text;
    }
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return line;
}
