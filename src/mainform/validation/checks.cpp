// Check digits of the tax number (NIF), of the social security number (NISS) and of the IBAN, and the syntax of an
// e-mail address. Characters are UTF-16 code units; only the ASCII digits count as digits.
#include "mainform/validation/checks.h"

namespace mainform {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

int digit(QChar c)
{
    return c.unicode() - '0';
}

// Only the letters a to z change, so that no other character turns into letters (as "ß" would).
QString asciiUpper(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

bool ValidaNIF(const QString &strNIF)
{
    if (strNIF.size() != 9)
        return false;
    if (!QStringLiteral("1256789").contains(strNIF[0]))
        return false;
    // A text the fields cannot produce (loaded data) is simply not a tax number.
    if (!allDigits(strNIF))
        return false;
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += digit(strNIF[i]) * (9 - i);
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    return check == digit(strNIF[8]);
}

bool ValidaNISS(const QString &strNISS)
{
    // Only legal persons, whose numbers begin with 2.
    if (strNISS.size() != 11 || strNISS[0] != QLatin1Char('2'))
        return false;
    if (!allDigits(strNISS))
        return false;
    static const int weights[10] = {29, 23, 19, 17, 13, 11, 7, 5, 3, 2};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digit(strNISS[i]) * weights[i];
    return 9 - sum % 10 == digit(strNISS[10]);
}

bool ValidaIBAN(const QString &iban)
{
    QString s = iban;
    s.remove(QLatin1Char(' '));
    return CalculaDigitos(s) == 1;
}

qint32 CalculaDigitos(const QString &iban)
{
    QString s = asciiUpper(iban);
    const qsizetype word = s.indexOf(QLatin1String("IBAN"));
    if (word >= 0)
        s.remove(word, 4);
    // Country code and check digits go to the end, the letters become numbers.
    s = AlteraAlfa(s.mid(4) + s.left(4));

    // MOD 97-10 piece by piece, so that no intermediate number has more than nine digits.
    qint32 remainder = 0;
    QString carry;
    qsizetype pos = 0;
    qsizetype piece = 9;
    while (pos < s.size()) {
        carry += s.mid(pos, piece);
        pos += piece;
        if (carry.isEmpty() || !allDigits(carry))
            return 0;
        remainder = qint32(carry.toLongLong() % 97);
        carry = QString::number(remainder);
        piece = 9 - carry.size();
    }
    return remainder;
}

QString AlteraAlfa(const QString &s)
{
    QString out;
    out.reserve(s.size() * 2);
    for (QChar c : s) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            out += QString::number(c.unicode() - 'A' + 10);
        else
            out += c;
    }
    return out;
}

bool ValidaEmail(const QString &email)
{
    bool at = false;
    bool dotAfterAt = false;
    for (QChar c : email) {
        if (c == QLatin1Char('@')) {
            if (at)
                return false;
            at = true;
        } else if (c == QLatin1Char('.') && at) {
            dotAfterAt = true;
        } else {
            const bool allowed = c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') ||
                                 isDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
            if (!allowed)
                return false;
        }
    }
    return dotAfterAt && !email.endsWith(QLatin1Char('.'));
}

} // namespace mainform
