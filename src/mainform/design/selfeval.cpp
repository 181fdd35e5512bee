// Self-evaluation page: twelve criteria, each scored 0 to 20 by a radio group and justified in a memo.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"

using namespace design;

namespace {

// Lays out the self-evaluation page in ScrollBox1: an instruction label, two hidden back-office
// buttons, then one block per entry of kCriteria. A block holds a caption, a row of 21 radios
// scored 0 to 20, a justification label and memo, and two side labels. Every widget's name is
// built from the criterion's letter, e.g. Eida, EValora7, Grpa, EJustificacaoa, so the letters
// must stay unique. The scroll box is fetched by name, so designTabs must already have created it.
struct Criterion
{
    // Lower case and unique; becomes the suffix of every widget name in the block and also
    // decides, by comparison with 'e', where the title hint goes.
    char letter;
    const char *caption; // the facility kind's text, with the mandatory mark
    const char *title;   // nullptr: the caption without " *"
};

// Twelve criteria, a to l, laid out top to bottom in this order.
const Criterion kCriteria[] = {
    {'a',
     "a) Interesse público municipal do plano de atividades para o(s) ano(s) a que se refere a candidatura e seu "
     "contributo para o desenvolvimento artístico-cultural do Município de Selvora *",
     nullptr},
    {'b', "b) Consistência do projeto de comunicação *", nullptr},
    {'c', "c) Apoio e participação em iniciativas promovidas pela Câmara Municipal de Selvora *", nullptr},
    {'d', "d) Efetivação de parcerias *", nullptr},
    {'e', "e) Desenvolvimento de projetos de intervenção comunitária *", nullptr},
    // The design spells this field title differently from the caption; applying a kind rewrites it.
    {'f', "f) Contributo para a criação de hábitos culturais assentes em ações pedagógicas *",
     "f) Contributo para a criaçao de hábitos culturais assentes em ações pedagógicas"},
    {'g', "g) Impacto nas comunidades envolventes *", nullptr},
    {'h', "h) Internacionalização de projetos artístico-culturais *", nullptr},
    {'i', "i) Programação do equipamento cultural municipal *", nullptr},
    {'j', "j) Dinamização do equipamento com atividades culturais complementares à área artística principal *",
     nullptr},
    {'k',
     "k) Capacidade de gerar receitas próprias e angariar financiamento e outros apoios para investir diretamente "
     "na sua atividade *",
     nullptr},
    {'l', "l) Justificação da proposta orçamental em relação aos objetivos enunciados *", nullptr},
};

// Just below the 36-high instruction label at y 16.
constexpr int kTop = 64;
// Caption (36), radios at +40, memo from +92 to +182, then a 14-pixel gap; the twelfth block
// starts at 64 + 11 × 196 = 2220.
constexpr int kBlock = 196;
// Radio v sits at 16 + 54v, so score 20 lands at 1096 and ends at 1146.
constexpr int kRadioStep = 54;

} // namespace

void TTabbedForm::designSelfEvaluation()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox1"));
    wrappedLabel(*this, &box, QStringLiteral("Label77"),
                 s("Avalie, numa escala de 0 a 20, os seguintes aspetos, sendo que 0 significa \"muito mau\" e 20 "
                   "significa \"muito bom\""),
                 {16, 16, 1000, 36});
    // Back-office maintenance buttons, hidden.
    button(*this, &box, QStringLiteral("BAtJust"), QStringLiteral("Atualiza Servidor"), {1040, 16, 150, 30})
        .setVisible(false);
    button(*this, &box, QStringLiteral("Button1"), QStringLiteral("Atualiza ..."), {1200, 16, 130, 30})
        .setVisible(false);
    // Only BAtJust gets a click handler; Button1 is created without one.
    get<tv::Button>(QStringLiteral("BAtJust")).OnClick = on(&TTabbedForm::BAtJustClick);

    int y = kTop;
    for (const Criterion &c : kCriteria) {
        const QString x = QString(QLatin1Char(c.letter));
        const QString caption = s(c.caption);
        // Only criterion f has an explicit title; the others strip their caption through titleOf.
        const QString title = c.title ? s(c.title) : titleOf(caption);
        // Criteria a to d name the group on its value 0 only; the others repeat the title on all 21 radios.
        const bool everyRadio = c.letter >= 'e';

        auto &id = wrappedLabel(*this, &box, QStringLiteral("Eid") + x, caption, {16, y, 1200, 36});
        // Inclusive bound: 21 radios for the scores 0 to 20.
        for (int v = 0; v <= 20; ++v) {
            // E.g. criterion c, score 12 gives EValorc12 in group Grpc, so the 21 radios are
            // mutually exclusive.
            auto &r = radio(*this, &box, QStringLiteral("EValor%1%2").arg(x).arg(v), QString::number(v),
                            QStringLiteral("Grp") + x, {16 + v * kRadioStep, y + 40, 50, 22});
            // Every radio is tagged, unlike the memo, which goes through mandatory().
            r.setTag(1);
            if (v == 0 || everyRadio)
                r.setHint(title);
            linkCaption(r, id);
        }
        // Left half of a line whose right half, from x 330, is the LMax limit note.
        auto &just = label(*this, &box, QStringLiteral("LJust") + x, kJustifique, {16, y + 70, 300, 21});
        auto &m = memo(*this, &box, QStringLiteral("EJustificacao") + x, {16, y + 92, 1000, 90}, 2000);
        mandatory(m, title);
        linkCaption(m, just);
        label(*this, &box, QStringLiteral("LMax") + x, s("(Máx. 2000 carateres)"), {330, y + 70, 200, 21});
        // Empty label to the right of the memo, which spans 16 to 1016.
        label(*this, &box, QStringLiteral("LJustAutoAval") + x, QString(), {1030, y + 92, 240, 21});
        y += kBlock;
    }
}
