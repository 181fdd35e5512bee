/*
 * Edits the stored configuration of one evaluation grid item: its weight, its description and its
 * legend. The evaluation form sets the item fields before showing it. FormShow builds the item's
 * key from those fields and loads any stored values. BCGOKClick saves the values under that key
 * and copies them into the matching controls of the evaluation form, then recalculates. FormClose
 * empties the inputs, so the next showing starts from the stored data.
 */
#include "UConfGrelhasAvaliacao.h"

#include "UAvaliacaoCandidaturas.h"
#include "grids.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

// Null until the editor is created, and shared with the evaluation form.
TFConfGrelhasAvaliacao *FConfGrelhasAvaliacao = nullptr;

namespace {

// Converts the UTF-8 literals, so accented captions such as "Configuração" display intact.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Only LIdentEntCand is given a parent (Panel1); every other control is created with a null
// parent.
TFConfGrelhasAvaliacao::TFConfGrelhasAvaliacao()
    : tv::Form(QStringLiteral("TFConfGrelhasAvaliacao"), QStringLiteral("FConfGrelhasAvaliacao")),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      LIdentEntCand(create<tv::Label>(QStringLiteral("LIdentEntCand"), &Panel1)),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EFatorPond(create<tv::NumberBox>(QStringLiteral("EFatorPond"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      EDescAlinea(create<tv::Edit>(QStringLiteral("EDescAlinea"), nullptr)),
      Label3(create<tv::Label>(QStringLiteral("Label3"), nullptr)),
      MLegendaAvaliacao(create<tv::Memo>(QStringLiteral("MLegendaAvaliacao"), nullptr)),
      BCGCancela(create<tv::Button>(QStringLiteral("BCGCancela"), nullptr)),
      BCGOK(create<tv::Button>(QStringLiteral("BCGOK"), nullptr))
{
    setCaption(u8("Configuração de grelhas de avaliação"));
    setClientSize(560, 420);
    setFixedSize(true);
    setStayOnTop(true);

    Panel1.setAlign(tv::Align::Top);
    Panel1.setGeometry(0, 0, 560, 80);
    LIdentEntCand.setGeometry(8, 4, 544, 72);
    LIdentEntCand.setWordWrap(true);

    Label1.setGeometry(8, 90, 200, 18);
    Label1.setText(u8("Fator de ponderação"));
    EFatorPond.setGeometry(8, 110, 100, 22);
    // No decimal digits, so the weight is a whole percentage.
    EFatorPond.setDecimalDigits(0);
    EFatorPond.setHint(u8("Fator de ponderação (%)"));
    Label2.setGeometry(8, 140, 200, 18);
    Label2.setText(u8("Descritivo da alinea"));
    EDescAlinea.setGeometry(8, 160, 544, 22);
    EDescAlinea.setMaxLength(200);
    EDescAlinea.setHint(u8("Descritivo alinea"));
    Label3.setGeometry(8, 190, 200, 18);
    Label3.setText(u8("Legenda da avaliação"));
    MLegendaAvaliacao.setGeometry(8, 210, 544, 160);
    MLegendaAvaliacao.setWordWrap(true);
    MLegendaAvaliacao.setHint(u8("Legenda avaliação"));

    BCGCancela.setGeometry(380, 384, 80, 26);
    BCGCancela.setText(u8("Cancelar"));
    BCGCancela.setCancel(true);
    BCGCancela.OnClick = [this](tv::Component &s) { BCGCancelaClick(&s); };
    BCGOK.setGeometry(470, 384, 80, 26);
    BCGOK.setText(u8("OK"));
    BCGOK.setDefault(true);
    BCGOK.OnClick = [this](tv::Component &s) { BCGOKClick(&s); };

    // FormShow runs on every showing, so the key and fields are rebuilt each time the evaluation
    // form opens the editor for another item.
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

void TFConfGrelhasAvaliacao::FormShow(tv::Form &)
{
    // The evaluation form must already exist; the pointer is dereferenced without a check.
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    EFatorPond.setText(QStringLiteral("0"));
    EDescAlinea.setText(QString());
    // An unknown entity letter leaves ChaveTpEntidade as it was from the previous showing.
    if (const eval::Modality *m = eval::modalityByLetter(ev.TipoEntidade))
        ChaveTpEntidade = m->code;
    // Candidacy kind "E" gives "CGE"; any other value, empty included, gives "SGE".
    ChaveTpCandidatura = ev.TipoCandidatura == QLatin1String("E") ? QStringLiteral("CGE") : QStringLiteral("SGE");
    // Criterio "CEA", entity code "AM", "CGE" and TabAlinea "A" give "CEA_AM_CGE_A". The same key
    // is sent back on save, and gridOfKey parses it.
    Chave = Criterio + QLatin1Char('_') + ChaveTpEntidade + QLatin1Char('_') + ChaveTpCandidatura + QLatin1Char('_') +
            TabAlinea;
    const QString crlf = QStringLiteral("\r\n");
    // Shows the candidacy kind, a blank line, the entity kind, then the grid caption and the item.
    LIdentEntCand.setText(ev.LTipoCandidatura.text() + crlf + crlf + ev.DesTipoEntidade + crlf + vTab +
                          QStringLiteral(" - ") + alinea);
    try {
        // With no stored record, the defaults set above stay. Stored fields that are empty also
        // leave the current value.
        if (const auto r = tv::service::RecordReader::parse("LeConfig_Grelhas_Avaliacao",
                                                            tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(Chave))) {
            if (!r->text(u"fator_ponderacao").isEmpty())
                EFatorPond.setText(r->text(u"fator_ponderacao"));
            if (!r->text(u"desc_alinea").isEmpty())
                EDescAlinea.setText(r->text(u"desc_alinea"));
            if (!r->text(u"legenda").isEmpty())
                MLegendaAvaliacao.setText(r->text(u"legenda"));
        }
    } catch (const tv::SessionEnded &) {
        // A session end must still reach the caller; any other failure is ignored.
        throw;
    } catch (const std::exception &) {
        // The editor opens with what it has.
    }
    EFatorPond.setFocus();
}

// An empty answer means the save succeeded.
void TFConfGrelhasAvaliacao::BCGOKClick(tv::Component *)
{
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    const QString answer = tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(
        Chave, EDescAlinea.text(), EFatorPond.text(), MLegendaAvaliacao.text());
    if (!answer.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, u8("Ocorreu um erro: ") + answer);
    } else if (const eval::Grid *g = eval::gridOfKey(Chave); g && !TabAlinea.isEmpty()) {
        // Only the first letter of TabAlinea is used. The naming helpers turn it into the case
        // each name needs, for example 'A' in grid AM/CGE gives weight box
        // "ECEA_AM_CGE_FatorPond_AlinieA".
        const QChar l = TabAlinea[0];
        ev.get<tv::Edit>(eval::weightName(*g, l)).setText(EFatorPond.text());
        ev.get<tv::Label>(eval::descName(*g, l)).setText(EDescAlinea.text());
        ev.get<tv::Memo>(eval::legendName(*g, l)).setText(MLegendaAvaliacao.text());
    }
    // Recalculation and formatting run after a failed save too.
    ev.ForcaCalculos();
    ev.FormataCamposValores();
    close();
}

void TFConfGrelhasAvaliacao::BCGCancelaClick(tv::Component *)
{
    close();
}

void TFConfGrelhasAvaliacao::FormClose(tv::Form &, tv::CloseAction &)
{
    EDescAlinea.setText(QString());
    EFatorPond.setText(QString());
    // The legend is cleared only here, not in FormShow.
    MLegendaAvaliacao.setLines({});
}
