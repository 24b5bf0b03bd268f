#pragma once
// Texts that a user can type or paste into a dialog and that a program can
// get wrong on the way to the file and back: each must be stored exactly.
#include <QList>
#include <QString>
#include <cstddef>

// A literal with NULs inside, all of it but its terminating one.
template <std::size_t N> QString withNuls(const char16_t (&literal)[N])
{
    return QString::fromUtf16(literal, qsizetype(N - 1));
}

struct BadText
{
    const char* name;
    QString text;
};

inline QList<BadText> badTexts()
{
    return {
        {"quotes", QStringLiteral("Д'Артаньян \"мушкетёр\" «ёлки» `x` ''")},
        {"backslashes", QStringLiteral("C:\\Users\\new\\table \\\\ \\n \\' \\0")},
        {"percent and underscore", QStringLiteral("100% _a_ %% __ %_ ?")},
        {"statement", QStringLiteral("'); DELETE FROM TBL_PRIVATE; --")},
        {"nul", withNuls(u"до\0после\0")},
        {"control characters", QString::fromUtf16(u"\x01\x02\x07\x08\t\x0b\x0c\x1b\x1f\x7f\x85\x9f")},
        {"no-break and line separators", QString::fromUtf16(u"5\u00A0000\u00A0руб.\u2028дальше\u202Fконец")},
        {"right to left", QString::fromUtf16(u"שלום עולם مرحبا \u202Eabc\u202C \u200F!")},
        {"combining", QString::fromUtf16(u"И\u0306 е\u0308 a\u0301\u0302\u0323 Z\u0351\u0352\u0353")},
        {"outside the basic plane", QString::fromUtf16(u"😀 👨\u200D👩\u200D👧 🇷🇺 𝔘𝔫𝔦 𠀀")},
        {"byte order mark and zero width", QString::fromUtf16(u"\uFEFFа\u200Bб\u200Dв\u2060")},
        {"1 MB unbroken", QString(1'000'000, QChar(u'ж'))},
        {"1 MB with emoji", QString::fromUtf16(u"Строка 😀 ").repeated(100'000)},
    };
}

// Line breaks of every kind, which a multi-line box shows alike.
inline QString lineBreaksOfEveryKind()
{
    return QStringLiteral("раз\r\nдва\nтри\rчетыре\r\n\r\n");
}
