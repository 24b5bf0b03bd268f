#pragma once
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Bytes as a C string literal ("\xD0\x9F" for anything but printable
// ASCII), so that an input from a report can be pasted into a test row.
inline QByteArray escapedBytes(const QByteArray& bytes)
{
    QByteArray text = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
            text += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            text += hex;
        }
    }
    return text + "\"";
}

// Ends the run when a promise does not hold: the message goes to stderr and
// abort() makes libFuzzer keep the input as a crash.
[[noreturn]] inline void failCheck(const QString& what)
{
    std::fprintf(stderr, "\n*** broken: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}
