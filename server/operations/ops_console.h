#pragma once
// The query console: the super-administrator's statement, audited whole, run on the database in a process of its
// own and ended at its time bound, or at once when the server stops.
#include "server/operations/operation_group.h"

#include <atomic>

namespace kzq {

class ConsoleOps : public OperationGroup
{
public:
    explicit ConsoleOps(const GroupContext &c) : OperationGroup(c) {}
    void addRoutes(Routes &r);

    // Ends the statement running now, and answers every later one as ended (the server stops).
    void interrupt() { m_stopping = true; }

private:
    Answer QryDados(const Params &, const CallContext &, const Session &);

    std::atomic<bool> m_stopping{false};
};

} // namespace kzq
