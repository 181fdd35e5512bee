#pragma once
// The entities: creation by the back office (with the entity's account), the entity's own identification (staged
// with its draft until the closing call), the reads, and the back office's two changes.
#include "server/operations/operation_group.h"

namespace kzq {

class EntityOps : public OperationGroup
{
public:
    explicit EntityOps(const GroupContext &c) : OperationGroup(c) {}
    void addRoutes(Routes &r);

    // An entity written straight to the database (command line, tests).
    void putEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo);
    // Moves the identification staged with the draft into the entity (the closing call, in its transaction).
    void applyStagedEntity(qint64 sid, const QString &nif);

private:
    Answer InserirEntidadeNova(const Params &, const CallContext &, const Session &);
    Answer InserirEntidade(const Params &, const CallContext &, const Session &);
    Answer LeEntidade(const Params &, const CallContext &, const Session &);
    Answer LeEntidadeSeq(const Params &, const CallContext &, const Session &);
    Answer LeEntidadeHistorial(const Params &, const CallContext &, const Session &);
    Answer AlteraTipoEntidade(const Params &, const CallContext &, const Session &);
    Answer AlteraEMailEntidade(const Params &, const CallContext &, const Session &);

    Answer writeEntity(const Params &p, const CallContext &ctx, const Session &who, bool create);
    // The entity columns a submission stages with its draft, and their move into the entity at the closing call.
    static QByteArray stagedEntityColumns();
};

} // namespace kzq
