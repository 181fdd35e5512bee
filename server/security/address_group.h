#pragma once
// The group an address counts in, for the per-address caps, throttles and the hashing pool's admission.
#include <QString>

namespace kzq {

// An IPv4 address is its own group, an IPv6 address counts with its /64 network ("2001:db8:1:2::/64"), since one
// host or home is given a whole /64 and could otherwise take a new address for every call. An IPv4 address written
// as IPv6 ("::ffff:10.0.0.1") is that IPv4 address; text that is no address is its own group.
QString addressGroup(const QString &address);

} // namespace kzq
