// Concern: the back office's own commands on the main form (its evaluations, the justification rewrite).
// Calls: the evaluation forms and the data service; reads the entity header the session writes.
// "Avaliações": opens the evaluation grid form for the entity in the header and the application's first year.
#include "mainform/backoffice/backoffice.h"

#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/grids.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The modality radios in the order they are tested, with their letters.
const struct
{
    const char *radio;
    char letter;
} kRadios[] = {{"RB1", 'M'}, {"RB8", 'D'}, {"RB2", 'E'}, {"RB3", 'T'},
               {"RB4", 'A'}, {"RB5", 'P'}, {"RB6", 'C'}, {"RB7", 'O'}};

} // namespace

void mainform::BackOffice::Image3aClick()
{
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;

    // 1. Modality: the first checked radio; none checked keeps the previous opening's.
    for (const auto &r : kRadios) {
        if (!get<tv::RadioButton>(QString::fromLatin1(r.radio)).checked())
            continue;
        const eval::Modality *m = eval::modalityByLetter(QString(QLatin1Char(r.letter)));
        ev.TipoEntidade = QString(m->letter);
        ev.DesTipoEntidade = m->caption;
        ev.vChaveTpEntidade = m->code;
        break;
    }
    // 2. Variant.
    const bool facility = fields().cTipoEntidade == QLatin1String("E");
    ev.vChaveTpCandidatura = facility ? QStringLiteral("CGE") : QStringLiteral("SGE");
    // 3., 4. A year other than the current one opens only an evaluation that was saved.
    const int today = tv::env().today().year();
    const QString nif = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    const QString probe = tv::GetIKZQData()->LeGrelhas_Avaliacao(
        nif,
        QStringLiteral("CGA_") + ev.vChaveTpEntidade + QLatin1Char('_') + ev.vChaveTpCandidatura + QStringLiteral("_A"),
        fields().vAno);
    if (probe.isEmpty() && fields().vAno != today) {
        tv::dialogs().message(tv::MessageKind::Plain, u8("Esta entidade não tem avaliações para este ano."));
        tv::abort();
    }
    // 5.
    ev.LIdentAssoc.setText(ev.DesTipoEntidade);
    ev.TipoCandidatura = fields().cTipoEntidade;
    // 6. The specific tab of the modality and kind; general items j to l for entities with a facility.
    for (const eval::Grid &g : eval::grids())
        if (!g.general)
            ev.get<tv::TabItem>(g.tab).setVisible(false);
    for (const char *gb : {"GBCGA_J", "GBCGA_K", "GBCGA_L"})
        ev.get<tv::Component>(QString::fromLatin1(gb)).setVisible(facility);
    const QString cumulative = u8("Escala de avaliação (cumulativamente):");
    const QString plain = u8("Escala de avaliação:");
    ev.get<tv::Label>(QStringLiteral("Label50")).setText(facility ? plain : cumulative);
    ev.get<tv::Label>(QStringLiteral("Label59")).setText(facility ? cumulative : plain);
    ev.LTipoCandidatura.setText(facility ? u8("ENTIDADES COM GESTÃO DE EQUIPAMENTOS CULTURAIS MUNICIPAIS")
                                         : u8("TESSARIA VAVEVIDE GERAL"));
    if (const eval::Modality *m = eval::modalityByLetter(ev.TipoEntidade))
        if (const eval::Grid *g = eval::specificGrid(m->code, ev.vChaveTpCandidatura))
            ev.get<tv::TabItem>(g->tab).setVisible(true);
    // 7.
    auto &general = ev.get<tv::TabItem>(QStringLiteral("TBCGA"));
    general.setVisible(true);
    ev.TabControl2.setActiveTab(&general);
    ev.get<tv::TabItem>(QStringLiteral("TBCF")).setVisible(true);
    // 8.
    const QString name = get<tv::Label>(QStringLiteral("LEntidade")).text();
    ev.LContribuinte.setText(nif);
    ev.LEntidade.setText(name);
    ev.LRefEntidade.setText(QStringLiteral("NOME: ") + name + QStringLiteral("     NIF: ") + nif);
    ev.LANO1.setText(QString::number(fields().vAno));
    // 9. The years of the heading.
    const auto &one = get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1"));
    QString years;
    if (one.checked() || !one.visible())
        years = QString::number(fields().vAno);
    else if (get<tv::RadioButton>(QStringLiteral("EAnosCandidatura2")).checked())
        years = QStringLiteral("%1 A %2").arg(fields().vAno).arg(fields().vAno + 1);
    else
        years = QStringLiteral("%1 A %2").arg(fields().vAno).arg(fields().vAno + 2);
    ev.LCabMapa.setText(QStringLiteral(" PARA ATIVIDADE PERMANENTE PARA ") + years + QStringLiteral(" - ") +
                        ev.LTipoCandidatura.text());
    // 10.
    ev.showModal();
}
