#pragma once
// The administration: the settings and the application periods (read by everyone, written by the administrators),
// the evaluation grids and the justification rewrite of the back office.
#include "server/operations/operation_group.h"

namespace kzq {

class AdminOps : public OperationGroup
{
public:
    explicit AdminOps(const GroupContext &c) : OperationGroup(c) {}
    void addRoutes(Routes &r);

    // A period written straight to the database (command line, tests).
    void setPeriod(const QString &tipo, int year, qint64 startUtc, qint64 endUtc);

private:
    // settings and periods (ops_settings.cpp)
    Answer leConfiguracoes(const Params &, const CallContext &, const Session &);
    Answer InserirConfiguracoes(const Params &, const CallContext &, const Session &);
    Answer lePrazos(const Params &, const CallContext &, const Session &);
    Answer InserirPrazos(const Params &, const CallContext &, const Session &);
    Answer ValidaPrazos(const Params &, const CallContext &, const Session &);
    // evaluation grids and the justification rewrite (ops_admin.cpp)
    Answer LeGrelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer InserirGrelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer LeConfig_Grelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer AtualizaConfig_Grelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer AtualizaJustificacoes(const Params &, const CallContext &, const Session &);
};

} // namespace kzq
