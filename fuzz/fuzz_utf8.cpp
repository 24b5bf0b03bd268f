// The walks' own UTF-8 decoding: for any bytes at all, exactly the text Qt's
// decoder gives (broken sequences, overlong forms, surrogates, byte order
// marks included), and no read past the end.
#include "FuzzCheck.h"
#include "Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of its own, so that a read past the end reaches the sanitizer.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString ours = TextFromUtf8(QByteArrayView(input.constData(), input.size()));
    const QString qts = QString::fromUtf8(input);
    if (ours != qts || ours.size() != qts.size()) {
        failCheck(QStringLiteral("TextFromUtf8(%1) gives %2 characters, Qt %3")
                      .arg(QString::fromLatin1(escapedBytes(input)))
                      .arg(ours.size())
                      .arg(qts.size()));
    }
    // The same straight into room of one unit per byte, and not a unit beyond it.
    std::unique_ptr<char16_t[]> room(new char16_t[size + 1]);
    const qsizetype written = DecodeUtf8(QByteArrayView(input.constData(), input.size()), room.get());
    if (written > input.size() || QStringView(room.get(), written) != qts) {
        failCheck(QStringLiteral("DecodeUtf8(%1) differs from Qt").arg(QString::fromLatin1(escapedBytes(input))));
    }
    return 0;
}
