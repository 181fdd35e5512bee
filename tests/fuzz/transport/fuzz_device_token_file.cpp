// The reader of the device token file: any input is read or refused whole without a crash, never more tokens
// than the limit, and what it reads writes back to a text that reads the same.
#include "fuzz.h"

#include "platform/soap/devicetokens.h"

#include <cstdio>
#include <cstdlib>

namespace {

using tv::fuzz::check;

} // namespace

TV_FUZZ_TARGET(device_token_file)
{
    using namespace tv::soap;
    const auto tokens = parseDeviceTokens(tv::fuzz::bytes(data, size));
    if (!tokens)
        return;
    check(tokens->size() <= kMaxTokens);
    const auto back = parseDeviceTokens(writeDeviceTokens(*tokens));
    check(back && back->size() == tokens->size());
    for (qsizetype i = 0; i < back->size(); ++i)
        check(back->at(i).origin == tokens->at(i).origin && back->at(i).account == tokens->at(i).account &&
              back->at(i).value == tokens->at(i).value && back->at(i).expiry == tokens->at(i).expiry);
}

TV_FUZZ_SEEDS(device_token_file)
{
    using namespace tv::soap;
    return {writeDeviceTokens({}),
            writeDeviceTokens({{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("balcao"),
                                "YmFsY2Fv.1700000000.abc", 1900000000},
                               {QStringLiteral("https://[::1]:443"), QStringLiteral("João Sá"), "\"q\"", 1800000000}})};
}
