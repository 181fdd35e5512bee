// The routes from the operation table to the groups' handlers: what the dispatcher relies on (a handler for every
// served operation, none for another) is refused where it does not hold.
#include "server/operations/operation_group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kzq;
using ::testing::HasSubstr;

namespace {

// A handler that ignores its inputs and answers ok; it is used wherever a test needs a valid
// handler to bind.
Answer answerOk(const Params &, const CallContext &, const Session &)
{
    return Answer::ok();
}

TEST(ServerRoutes, AHandlerNeedsAServedRowOfTheTableAndOnlyOne)
{
    Routes routes;
    // Binding login once makes the first refused case below a duplicate.
    routes.add("login", answerOk);
    const struct
    {
        const char *operation;
        const char *why;
    } refused[] = {
        {"login", "two handlers for login"},
        {"leUtilizadores", "which the operation table does not serve"},
        {"LOGIN", "which the operation table does not have"},
        {"Nenhuma", "which the operation table does not have"},
    };
    // Each add must throw logic_error with the reason in its message; an add that returns is
    // reported as bound.
    for (const auto &c : refused) {
        try {
            routes.add(c.operation, answerOk);
            ADD_FAILURE() << c.operation << " was bound";
        } catch (const std::logic_error &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.why)) << c.operation;
        }
    }
    // An empty Handler is refused even for an operation with no other binding.
    EXPECT_THROW(routes.add("VerificaUser", Handler()), std::logic_error);
    ASSERT_NE(routes.find(QStringLiteral("login")), nullptr);
    // find gives the bound entry, whose op points at the table row; login's row is Public.
    EXPECT_EQ(routes.find(QStringLiteral("login"))->op->access, tv::service::AccessLevel::Public);
    // VerificaUser was never bound, since its add threw, so find returns nullptr.
    EXPECT_EQ(routes.find(QStringLiteral("VerificaUser")), nullptr);
}

TEST(ServerRoutes, EveryServedOperationOfBothServicesNeedsAHandler)
{
    using tv::service::Interface;
    // For each of the two names, every called operation of both interfaces except that one is
    // bound. checkComplete must then name the missing one, and must pass once it is added.
    for (const char *missing : {"CpBD", "DownloadFile"}) {
        Routes routes;
        for (Interface iface : {Interface::Data, Interface::Transf})
            for (const auto &op : tv::service::operations(iface))
                if (!op.neverCalled && op.name != missing)
                    routes.add(op.name, answerOk);
        try {
            routes.checkComplete();
            ADD_FAILURE() << "complete without " << missing;
        } catch (const std::logic_error &e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string(missing) + " is served but no group has a handler"));
        }
        routes.add(missing, answerOk);
        EXPECT_NO_THROW(routes.checkComplete()) << missing;
    }
}

} // namespace
