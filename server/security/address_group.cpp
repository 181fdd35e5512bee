/*
 * Maps an address text to the group it counts in. An IPv4 address, or an IPv4-mapped IPv6 one,
 * becomes the plain IPv4 text; any other IPv6 address becomes its /64 with the host half zeroed;
 * unparsable text stays as it is.
 */
#include "server/security/address_group.h"

#include <algorithm>
#include <arpa/inet.h>

namespace kzq {

QString addressGroup(const QString &address)
{
    const QByteArray text = address.toLatin1();
    unsigned char a[16];
    if (!address.contains(QLatin1Char(':')) || inet_pton(AF_INET6, text.constData(), a) != 1)
        return address;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, a)) {
        char v4[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, a + 12, v4, sizeof v4);
        return QString::fromLatin1(v4);
    }
    std::fill(a + 8, a + 16, 0);
    char v6[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, a, v6, sizeof v6);
    return QString::fromLatin1(v6) + QStringLiteral("/64");
}

} // namespace kzq
