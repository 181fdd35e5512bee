#pragma once
// What every group of operations works with: the server's settings and stores, the audit, the submissions, the log
// and the parameter readers; and the routes, by which a group tells the dispatcher (Service) which handler of its
// own answers each operation of the operation table.
//
//     class ThingOps : public OperationGroup {          // a group: its handlers and the state they own
//     public:
//         ThingOps(const GroupContext &c) : OperationGroup(c) {}
//         void addRoutes(Routes &r) { r.add("LeThing", this, &ThingOps::LeThing); }
//     private:
//         Answer LeThing(const Params &, const CallContext &, const Session &);
//     };
#include "server/config.h"
#include "server/endpoint/values.h"
#include "server/operations/audit.h"
#include "server/operations/submissions.h"
#include "server/security/sessions.h"
#include "server/store/db.h"
#include "server/store/storage.h"
#include "service/operations.h"

#include <QHash>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace kzq {

// A business refusal: answered as an error text ("Erro: ...") or, for Boolean operations, as false.
class Refusal : public std::runtime_error
{
public:
    explicit Refusal(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Open drafts one entity may have of one year (programs sending at once); the bytes of all its open drafts stay
// within this many times the settings' total limit of a submission.
constexpr int kMaxOpenDrafts = 2;

// The server's log as the operations write it, a line at a time: nowhere until the server says where.
class LogSink
{
public:
    void set(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }
    void write(const QString &line) const
    {
        if (m_sink)
            m_sink(line);
    }

private:
    std::function<void(const QString &)> m_sink;
};

// A handler: the decoded parameters, who calls, and the session the call was authorized under (empty for a public
// operation). Throws Refusal for a business refusal and Fault for what the client must see as a SOAP fault.
using Handler = std::function<Answer(const Params &, const CallContext &, const Session &)>;

// The handler of every served operation of the operation table, by name.
class Routes
{
public:
    struct Route
    {
        const tv::service::OperationDef *op;
        Handler handler;
    };

    // Binds the operation of that name to a handler of a group. A name the table does not serve, or one bound
    // before, is a programming error (std::logic_error).
    template <class Group>
    void add(std::string_view operation, Group *group,
             Answer (Group::*handler)(const Params &, const CallContext &, const Session &))
    {
        add(operation, Handler([group, handler](const Params &p, const CallContext &ctx, const Session &who) {
                return (group->*handler)(p, ctx, who);
            }));
    }
    void add(std::string_view operation, Handler handler);
    // nullptr for a name no handler answers.
    const Route *find(const QString &operation) const;
    // Every served operation of the table has a handler, and every operation that is not served has no access
    // level: std::logic_error naming the first that does not.
    void checkComplete() const;

private:
    QHash<QString, Route> m_routes;
};

// What the server hands every group: its configuration, stores and shared services (owned by the dispatcher, which
// outlives its groups).
struct GroupContext
{
    const ServerConfig &config;
    Database &db;
    FileStore &files;
    Outbox &outbox;
    Audit &audit;
    Submissions &submissions;
    const LogSink &log;
};

class OperationGroup
{
protected:
    explicit OperationGroup(const GroupContext &c)
        : m_config(c.config), m_db(c.db), m_files(c.files), m_outbox(c.outbox), m_audit(c.audit),
          m_submissions(c.submissions), m_log(c.log)
    {
    }

    // The text parameter: a Fault when it holds characters XML cannot carry, a Refusal past maxLength (-1: none).
    static QString text(const Params &p, const char *name, int maxLength);
    // The amount parameter in cents, read from its digits as written; a Refusal when it is no amount (or negative
    // where it may not be).
    static qint64 money(const Params &p, const char *name, bool nonNegative);
    // A password as the client sends it (the settings' scrambling of the plain text).
    QString scrambled(const QString &plain) const;
    void audit(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
               const QString &detail)
    {
        m_audit.write(ctx, user, op, nif, detail);
    }
    void log(const QString &line) const { m_log.write(line); }

    const ServerConfig &m_config;
    Database &m_db;
    FileStore &m_files;
    Outbox &m_outbox;
    Audit &m_audit;
    Submissions &m_submissions;
    const LogSink &m_log;
};

} // namespace kzq
