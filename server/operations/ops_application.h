#pragma once
// The application: a submission is staged as a draft from InicioSubmissao, written section by section, and replaces
// the previous one of its entity and year only at Submeter; the reads answer from the closed submission.
#include "server/operations/operation_group.h"

namespace kzq {

class EntityOps;

class ApplicationOps : public OperationGroup
{
public:
    // The entities group moves the identification staged with a draft into the entity at the closing call.
    ApplicationOps(const GroupContext &c, EntityOps &entities) : OperationGroup(c), m_entities(entities) {}
    void addRoutes(Routes &r);

private:
    // lifecycle
    Answer InicioSubmissao(const Params &, const CallContext &, const Session &);
    Answer Submeter(const Params &, const CallContext &, const Session &);
    Answer leSubmissoes(const Params &, const CallContext &, const Session &);
    // content writes and reads
    Answer InserirModalidade_Candidatura(const Params &, const CallContext &, const Session &);
    Answer LeModalidade_Candidatura(const Params &, const CallContext &, const Session &);
    Answer InserirEspacos_Trabalho(const Params &, const CallContext &, const Session &);
    Answer LeEspacos_Trabalho(const Params &, const CallContext &, const Session &);
    Answer InserirAtividades_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer LeAtividades_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer InserirParticipacoes_Eventos_Camara(const Params &, const CallContext &, const Session &);
    Answer LeParticipacoes_Eventos_Camara(const Params &, const CallContext &, const Session &);
    Answer InserirAtividades_A_Desenvolver(const Params &, const CallContext &, const Session &);
    Answer LeAtividades_A_Desenvolver(const Params &, const CallContext &, const Session &);
    Answer InserirJustificacao_Candidatura(const Params &, const CallContext &, const Session &);
    Answer LeJustificacao_Candidatura(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Ano_Anterior_Outros(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Ano_Anterior_Outros(const Params &, const CallContext &, const Session &);
    Answer InserirOrcam_Apoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer LeOrcam_Apoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer InserirAuto_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer LeAuto_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Financeiro(const Params &, const CallContext &, const Session &);

    Answer insertEventRow(const char *table, const Params &p, const CallContext &ctx);
    Answer readEventRow(const char *table, const char *operation, const Params &p);

    EntityOps &m_entities;
};

} // namespace kzq
