// The masked field: whatever text it is given, it shows its whole layout,
// every fixed character in its place and a digit or "_" in every "#" place.
#include "FuzzCheck.h"
#include "MaskEdit.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

// The layouts the programs use: a day and month, and a task's moment.
const char* const kMasks[] = {"##.##", "##.##.#### ##:##:##"};

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

void checkField(const MaskEdit& field, const QString& set, const QByteArray& input)
{
    const QString& mask = field.mask();
    const QString shown = field.maskedText();
    const auto report = [&](const QString& what) {
        failCheck(QStringLiteral("mask \"%1\", setMaskedText(\"%2\") (input %3) shows \"%4\": %5")
                      .arg(mask, set, QString::fromLatin1(escapedBytes(input)), shown, what));
    };
    if (shown.size() != mask.size()) {
        report(QStringLiteral("not the mask's length"));
    }
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = shown.at(i);
        if (mask.at(i) != QLatin1Char('#')) {
            if (c != mask.at(i)) {
                report(QStringLiteral("fixed character %1 moved or replaced").arg(i));
            }
        } else if (!isAsciiDigit(c) && c != QLatin1Char('_')) {
            report(QStringLiteral("place %1 is neither a digit nor \"_\"").arg(i));
        } else {
            // A digit given for a place is kept there; anything else leaves it empty.
            const QChar given = i < set.size() ? set.at(i) : QChar();
            const QChar expected = isAsciiDigit(given) ? given : QLatin1Char('_');
            if (c != expected) {
                report(QStringLiteral("place %1 should be \"%2\"").arg(i).arg(expected));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt gets only the program's name: libFuzzer's own flags are not for it.
    static int qtArgc = 1;
    static char* qtArgv[] = {*argc > 0 ? (*argv)[0] : nullptr, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    for (const char* mask : kMasks) {
        MaskEdit field(QString::fromLatin1(mask));
        field.setMaskedText(text);
        checkField(field, text, input);
        // Set again over a filled field, as a dialog does when it is reused.
        const QString shifted = text.mid(1);
        field.setMaskedText(shifted);
        checkField(field, shifted, input);
    }
    return 0;
}
