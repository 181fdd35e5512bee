#pragma once
// Files for the MIME readers' tests: every byte value, and the same bytes quoted-printable as a mail program
// writes a binary file.
#include <QByteArray>

namespace tvtest {

// Bytes 0 to 255, the given number of times over.
inline QByteArray everyByteValue(int times)
{
    QByteArray b;
    b.reserve(256 * times);
    for (int r = 0; r < times; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

// Every byte escaped ("=0A"), with a soft line break ("=" CRLF) after each 25 escapes: lines of 76 characters.
inline QByteArray quotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out += '=' + bytes.mid(i, 1).toHex().toUpper() + ((i + 1) % 25 == 0 ? "=\r\n" : "");
    return out;
}

} // namespace tvtest
