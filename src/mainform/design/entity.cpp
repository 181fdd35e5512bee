// Pages of the entity's data: identification, contacts, work spaces, history, number of years, entity type.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"

using namespace design;

namespace {

// The digits filter in char form, because Field holds plain C strings that placeFields turns into
// QString.
const char *const kDigitsC = "0123456789";

// clang-format off
const Field kIdentificacao[] = {
    {.kind = Kind::Edit, .name = "ENomeEntidade", .captionName = "LNomeEntidade", .caption = "Nome da entidade *",
     .limit = 200, .mandatory = true, .width = 600},
    {.kind = Kind::Edit, .name = "ENaturazaJuridica", .captionName = "LNaturazaJuridica",
     .caption = "Natureza jurídica *", .limit = 100, .mandatory = true, .width = 600},
    {.kind = Kind::Edit, .name = "ENIF", .captionName = "LNIF", .caption = "NIF *", .limit = 9, .filter = kDigitsC,
     .mandatory = true, .mark = "ErroENIF", .width = 120},
    {.kind = Kind::Edit, .name = "ENISS", .captionName = "LNISS", .caption = "NISS *", .limit = 11,
     .filter = kDigitsC, .mandatory = true, .mark = "ErroENISS", .width = 140},
    {.kind = Kind::Edit, .name = "EIBAN", .captionName = "LIBAN", .caption = "IBAN *", .limit = 25,
     .filter = "ptPT0123456789", .mandatory = true, .mark = "ErroEIBAN", .width = 280},
    {.kind = Kind::Edit, .name = "EBanco", .captionName = "LBanco", .caption = "Banco *", .limit = 50,
     .mandatory = true},
    {.kind = Kind::Date, .name = "EDataConstituicao", .captionName = "LDataConstituicao",
     .caption = "Data de constituição *", .mandatory = true, .width = 130},
    {.kind = Kind::Date, .name = "EDataPublicacaoEstatutos", .captionName = "LDataPublicacaoEstatutos",
     .caption = "Data de publicação dos estatutos *", .mandatory = true, .width = 130},
    {.kind = Kind::Edit, .name = "EDiarioRepublica", .captionName = "LDiarioRepublica",
     .caption = "Diário da República *", .limit = 100, .mandatory = true, .width = 600},
    {.kind = Kind::Edit, .name = "ERepresentanteLegal", .captionName = "LRepresentanteLegal",
     .caption = "Representante legal *", .limit = 50, .mandatory = true},
    {.kind = Kind::Edit, .name = "ECargoOcupado", .captionName = "LCargoOcupado", .caption = "Cargo ocupado *",
     .limit = 50, .mandatory = true},
    {.kind = Kind::Number, .name = "ENoSocios", .captionName = "LNoSocios", .caption = "Nº de sócios *",
     .limit = 9999, .mandatory = true, .width = 100},
    {.kind = Kind::Date, .name = "EDataUltimaContagem", .captionName = "Label19",
     .caption = "Data da última contagem *", .mandatory = true, .width = 130},
    {.kind = Kind::Number, .name = "ENoTrabAssalTempoInteiro", .captionName = "LNoTrabAssalTempoInteiro",
     .caption = " Nº de trabalhadores assalariados a tempo inteiro *", .limit = 99999, .mandatory = true,
     .width = 100},
    {.kind = Kind::Number, .name = "ENoTrabAssalTempoParcial", .captionName = "LNoTrabAssalTempoParcial",
     .caption = "Nº de trabalhadores assalariados a tempo parcial *", .limit = 99999, .mandatory = true,
     .width = 100},
    {.kind = Kind::Edit, .name = "ESite", .captionName = "LSite", .caption = "Site", .limit = 50},
    {.kind = Kind::Heading, .name = nullptr, .captionName = "LReferenciasValor", .caption = "Referências de valor"},
    {.kind = Kind::Heading, .name = nullptr, .captionName = "LUtilidadePublica", .caption = "Utilidade pública:"},
    {.kind = Kind::Edit, .name = "EUtilidadePublicaDiarioRep", .captionName = "LUtilidadePublicaDiarioRep",
     .caption = "Diário da República", .limit = 100,
     .hint = "Referências de valor de utilidade pública-Diário da República", .width = 600},
    {.kind = Kind::Heading, .name = nullptr, .captionName = "LMeritoCultural", .caption = "Mérito cultural:"},
    {.kind = Kind::Edit, .name = "EMeritoVavevideDiarioRep", .captionName = "LMeritoVavevideDiarioRep",
     .caption = "Diário da República", .limit = 100,
     .hint = "Referências de valor de mérito cultural-Diário da República", .width = 600},
    {.kind = Kind::Edit, .name = "EOutrasReferencias", .captionName = "LOutrasReferencias", .caption = "Outra(s):",
     .limit = 200, .hint = "Outra(s) referências de valor", .width = 600},
};

// The postal code takes one row. The first part carries the caption; the other two have no caption
// name and sit at dx 66 and 120 from the input column at 460, which puts them at 526 and 580. Only
// the description part carries the error mark.
const Field kContactos[] = {
    {.kind = Kind::Edit, .name = "EMorada", .captionName = "LMorada", .caption = "Morada *", .limit = 100,
     .mandatory = true, .width = 600},
    {.kind = Kind::Edit, .name = "ECodigoPostal1", .captionName = "LCodigoPostal", .caption = "Código postal *",
     .limit = 4, .filter = kDigitsC, .mandatory = true, .width = 56},
    {.kind = Kind::Edit, .name = "ECodigoPostal2", .captionName = nullptr, .limit = 3, .filter = kDigitsC,
     .mandatory = true, .hint = "Código postal", .width = 44, .dx = 66},
    {.kind = Kind::Edit, .name = "EDescricaoCodigoPostal", .captionName = nullptr, .limit = 20, .mandatory = true,
     .hint = "Código postal", .mark = "ErroECodigoPostal", .width = 240, .dx = 120},
    {.kind = Kind::Combo, .name = "EFreguesia", .captionName = "LFreguesia", .caption = "Freguesia *",
     .mandatory = true, .width = 300},
    {.kind = Kind::Edit, .name = "ETelefone1", .captionName = "LTelefone1", .caption = "Telefone 1 *", .limit = 9,
     .filter = kDigitsC, .mandatory = true, .width = 120},
    {.kind = Kind::Edit, .name = "ETelefone2", .captionName = "LTelefone2", .caption = "Telefone 2", .limit = 9,
     .filter = kDigitsC, .width = 120},
    {.kind = Kind::Edit, .name = "EEmail", .captionName = "LEmail", .caption = "E-mail *", .limit = 50,
     .mandatory = true, .hint = "Email", .mark = "ErroEEmail"},
    {.kind = Kind::Edit, .name = "ENomeContacto", .captionName = "LNomeContacto", .caption = "Nome de contacto *",
     .limit = 50, .mandatory = true},
    {.kind = Kind::Edit, .name = "ECargoOcupadoContacto", .captionName = "LCargoOcupadoContacto",
     .caption = "Cargo ocupado *", .limit = 50, .mandatory = true},
    {.kind = Kind::Memo, .name = "EOutrosContactos", .captionName = "Label37", .caption = "Outros contactos",
     .limit = 200, .width = 600, .height = 66},
};

// clang-format on

// The municipality's parishes. Their order is data: the item index is what is stored and sent.
const char *const kFreguesias[] = {
    "Alvarinhos", "Barrocal", "Carvalhal", "Corgas",  "Espinheiro",  "Fontainhas", "Gândara", "Lameiras",     "Moinhos",
    "Outeiro",    "Pinhal",   "Portela",   "Ribeira", "Santa Luzia", "São Miguel", "Sé",      "Vale Formoso", "Vilar",
};

// One address block of the work-spaces page, taken in table order as n from 1 to 4; the three
// member pointers are the handlers that the block's controls receive.
struct WorkSpace
{
    const char *heading;
    const char *headingText;
    const char *hint;
    const char *occupationHint;
    // Bound to the address edit's typing.
    void (TTabbedForm::*typing)(tv::Component *);
    void (TTabbedForm::*other)(tv::Component *); // "Arrendado" and "Próprio"
    void (TTabbedForm::*lent)(tv::Component *);  // "Cedido"
};

// The order fixes the names: entry n gives LMoradaTipo n, ETipo n, ETipoOcupacao n1 to n3 and
// ECedidoCamara n.
const WorkSpace kWorkSpaces[] = {
    {"LSede", "Sede", "Morada da sede", "Tipo de ocupação da morada da sede", &TTabbedForm::ETipo1Typing,
     &TTabbedForm::ETipoOcupacao1Change, &TTabbedForm::ETipoOcupacao12Change},
    {"LEnsaios", "Ensaios", "Morada dos ensaios", "Tipo de ocupação da morada dos ensaios", &TTabbedForm::ETipo2Typing,
     &TTabbedForm::ETipoOcupacao2Change, &TTabbedForm::ETipoOcupacao22Change},
    {"LArmazem", "Armazém", "Morada do armazém", "Tipo de ocupação da morada do armazém", &TTabbedForm::ETipo3Typing,
     &TTabbedForm::ETipoOcupacao3Change, &TTabbedForm::ETipoOcupacao32Change},
    {"LOutro", "Outro", "Outra morada", "Tipo de ocupação de outra morada", &TTabbedForm::ETipo4Typing,
     &TTabbedForm::ETipoOcupacao4Change, &TTabbedForm::ETipoOcupacao42Change},
};

} // namespace

// Places the identification table in ScrollBox4 and links each input to its caption; headings come
// back with no input and are skipped. The handlers are bound afterwards by name, so they depend on
// placeFields having already created those controls.
void TTabbedForm::designIdentification()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox4"));
    Flow flow;
    for (const Placed &p : placeFields(*this, &box, std::begin(kIdentificacao), std::end(kIdentificacao), flow))
        if (p.input)
            linkCaption(*p.input, *p.caption);

    // Turns a member that takes a component pointer and a text reference into a handler that takes
    // the sender by reference. The text stays a reference, so the member works on the caller's own
    // string.
    auto validate = [this](void (TTabbedForm::*m)(tv::Component *, QString &)) {
        return [this, m](tv::Component &sender, QString &text) { (this->*m)(&sender, text); };
    };
    get<tv::Edit>(QStringLiteral("ENIF")).OnValidate = validate(&TTabbedForm::ENIFValidate);
    get<tv::Edit>(QStringLiteral("ENISS")).OnValidate = validate(&TTabbedForm::ENISSValidate);
    auto &iban = get<tv::Edit>(QStringLiteral("EIBAN"));
    iban.OnValidate = validate(&TTabbedForm::EIBANValidate);
    // IBAN is the only identification field with an exit handler as well as a validator.
    iban.OnExit = on(&TTabbedForm::EIBANExit);
    // The number box reports to its handler as the value changes, through OnChangeTracking rather
    // than a validator.
    get<tv::NumberBox>(QStringLiteral("ENoSocios")).OnChangeTracking = on(&TTabbedForm::ENoSociosTyping);
}

// Works like designIdentification on ScrollBox5, but the Flow is kept after the table. The memo's
// counter labels go on the row below it, and the hidden parish edit goes on the row after that.
void TTabbedForm::designContacts()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox5"));
    Flow flow;
    for (const Placed &p : placeFields(*this, &box, std::begin(kContactos), std::end(kContactos), flow))
        if (p.input)
            linkCaption(*p.input, *p.caption);

    // The same adaptor as in designIdentification.
    auto validate = [this](void (TTabbedForm::*m)(tv::Component *, QString &)) {
        return [this, m](tv::Component &sender, QString &text) { (this->*m)(&sender, text); };
    };
    auto &cp1 = get<tv::Edit>(QStringLiteral("ECodigoPostal1"));
    // All three postal code parts share one validator; only the first two also have exit handlers.
    cp1.OnValidate = validate(&TTabbedForm::ECodigoPostalValidate);
    cp1.OnExit = on(&TTabbedForm::ECodigoPostal1Exit);
    auto &cp2 = get<tv::Edit>(QStringLiteral("ECodigoPostal2"));
    cp2.OnValidate = validate(&TTabbedForm::ECodigoPostalValidate);
    cp2.OnExit = on(&TTabbedForm::ECodigoPostal2Exit);
    get<tv::Edit>(QStringLiteral("EDescricaoCodigoPostal")).OnValidate = validate(&TTabbedForm::ECodigoPostalValidate);
    get<tv::Edit>(QStringLiteral("EEmail")).OnValidate = validate(&TTabbedForm::EEmailValidate);

    QStringList parishes;
    for (const char *p : kFreguesias)
        parishes << s(p);
    // Items go in kFreguesias order, so index 0 is the first name; reordering the array changes
    // what stored indexes mean.
    get<tv::ComboBox>(QStringLiteral("EFreguesia")).setItems(parishes);

    auto &outros = get<tv::Memo>(QStringLiteral("EOutrosContactos"));
    // The same handler runs on each change and on entering the memo, so it also runs before the
    // first keystroke.
    outros.OnChangeTracking = on(&TTabbedForm::EOutrosContactosChangeTracking);
    outros.OnEnter = on(&TTabbedForm::EOutrosContactosChangeTracking);
    outros.OnExit = on(&TTabbedForm::EOutrosContactosExit);
    // placeFields closed the memo's row at its height of 66, so these labels sit 76 below the
    // memo's top, in the input column at 460. The second label stands 180 further right, at 640.
    label(*this, &box, QStringLiteral("Label331"), s("Máx. 200 carateres"), flow.input(160, 21));
    label(*this, &box, QStringLiteral("LOutrosContactos"), QString(), flow.input(240, 21, 180));
    // Moves 32 down, the default row of 22 plus the gap, for the hidden edit.
    flow.next();

    // Carries the parish index through the local data file.
    auto &freg = edit(*this, &box, QStringLiteral("EFreg"), flow.input(60));
    freg.setVisible(false);
}

// Lays out four address blocks 110 apart, starting at y 16. Each block has a bold heading, an
// address edit, three occupation radios in their own group GrpTipoOcupacao n, and a check box.
// Only block 1 has the mandatory caption and Tag 1 on its address. For example, block 3 starts at
// 236, its address edit is at 264 and its radios are at 296.
void TTabbedForm::designWorkSpaces()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox6"));
    const char *const occupations[] = {"Arrendado", "Cedido", "Próprio"};
    int y = 16;
    for (int n = 1; n <= 4; ++n) {
        const WorkSpace &ws = kWorkSpaces[n - 1];
        label(*this, &box, s(ws.heading), s(ws.headingText), {16, y, 300, 21}).setBold(true);

        auto &morada = label(*this, &box, QStringLiteral("LMoradaTipo%1").arg(n),
                             n == 1 ? QStringLiteral("Morada *") : QStringLiteral("Morada"), {16, y + 31, 200, 21});
        auto &address = edit(*this, &box, QStringLiteral("ETipo%1").arg(n), {230, y + 28, 700, 22}, 100);
        address.setHint(s(ws.hint));
        if (n == 1)
            address.setTag(1);
        address.OnTyping = on(ws.typing);
        linkCaption(address, morada);

        auto &tipo =
            label(*this, &box, QStringLiteral("LTipo%1").arg(n), s("Tipo de ocupação *"), {16, y + 63, 200, 21});
        for (int k = 1; k <= 3; ++k) {
            // Names join n and k, so the third choice of block 2 is ETipoOcupacao23. The radios
            // stand at x 230, 350 and 470, each 110 wide, ending at 580 before the check box at
            // 600.
            auto &r = radio(*this, &box, QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k), s(occupations[k - 1]),
                            QStringLiteral("GrpTipoOcupacao%1").arg(n), {230 + (k - 1) * 120, y + 60, 110, 22});
            // Every radio in every block carries Tag 1 and the block's occupation hint.
            mandatory(r, s(ws.occupationHint));
            // The second choice, "Cedido", gets the lent handler; the other two share one handler.
            r.OnChange = on(k == 2 ? ws.lent : ws.other);
            linkCaption(r, tipo);
        }
        auto &lent = create<tv::CheckBox>(QStringLiteral("ECedidoCamara%1").arg(n), &box);
        lent.setText(s("É cedido pela Câmara Municipal de Selvora? *"));
        lent.setHint(s(ws.occupationHint));
        lent.setGeometry(600, y + 60, 420, 22);
        // The 110 covers the heading at y, the address at y+28 and the radios ending at y+82,
        // which leaves 28 before the next heading.
        y += 110;
    }
}

// Uses fixed positions rather than a Flow: the caption, the 5000-character memo below it, and,
// under the memo at 406, the limit text and the empty LHistorial label 190 from the left.
void TTabbedForm::designHistory()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox7"));
    auto &caption =
        label(*this, &box, QStringLiteral("Label47"), QStringLiteral("Historial da entidade *"), {16, 16, 400, 21});
    auto &historial = memo(*this, &box, QStringLiteral("EHistorial"), {16, 40, 1100, 360}, 5000);
    mandatory(historial, QStringLiteral("Historial da entidade"));
    historial.OnChangeTracking = on(&TTabbedForm::EHistorialChangeTracking);
    // Change tracking is bound to both change and enter, as for the contacts' memo.
    historial.OnEnter = on(&TTabbedForm::EHistorialChangeTracking);
    historial.OnExit = on(&TTabbedForm::EHistorialExit);
    linkCaption(historial, caption);
    label(*this, &box, QStringLiteral("Label309"), s("Máx. 5000 carateres"), {16, 406, 160, 21});
    label(*this, &box, QStringLiteral("LHistorial"), QString(), {190, 406, 240, 21});
}

// Three radios in the one group GrpAnosCandidatura, at y 55, 91 and 127 (19 + 36 n). The hint is
// the title without " *", while the heading shows it with the mark.
void TTabbedForm::designYears()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox8"));
    const QString title = QStringLiteral("Indique a modalidade a que se pretende candidatar");
    auto &heading = label(*this, &box, QStringLiteral("Label321"), title + QStringLiteral(" *"), {16, 16, 600, 21});
    // The texts name the application's years; they are set from the year at every reset.
    const char *const texts[] = {"1 ano (2017)", "2 anos (2017/2018)", "3 anos (2017/2019)"};
    // Index n − 1 gives each radio its own handler, so radio 2 calls EAnosCandidatura2Change.
    const Method handlers[] = {&TTabbedForm::EAnosCandidatura1Change, &TTabbedForm::EAnosCandidatura2Change,
                               &TTabbedForm::EAnosCandidatura3Change};
    for (int n = 1; n <= 3; ++n) {
        auto &r = radio(*this, &box, QStringLiteral("EAnosCandidatura%1").arg(n), s(texts[n - 1]),
                        QStringLiteral("GrpAnosCandidatura"), {24, 19 + 36 * n, 300, 22});
        mandatory(r, title);
        r.OnChange = on(handlers[n - 1]);
        linkCaption(r, heading);
    }
}

// Eight radios in one group, all with RBChange as handler and the title as hint.
void TTabbedForm::designEntityType()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox20"));
    const QString title = QStringLiteral("Identifique o tipo de entidade");
    auto &heading = label(*this, &box, QStringLiteral("Label107"), title + QStringLiteral(" *"), {16, 16, 600, 21});
    // Top to bottom as shown; the general kind's positions.
    const std::pair<const char *, const char *> radios[] = {
        {"RB1", "Associações de música"},
        {"RB8", "Associações de dança"},
        {"RB2", "Associações de etnografia e folclore"},
        {"RB3", "Associações de teatro"},
        {"RB4", "Associações de cinema e audiovisual"},
        {"RB5", "Associações de artes plásticas e visuais"},
        {"RB6", "Associações de cultura e recreio"},
        {"RB7", "Outras associações cujas atividades evidenciam interesse cultural"},
    };
    // The radios are 36 apart, so the eighth stands at 55 + 7 × 36 = 307.
    int y = 55;
    for (const auto &[name, text] : radios) {
        auto &r = radio(*this, &box, s(name), s(text), QStringLiteral("GrpDefTpAssoc"), {24, y, 600, 22});
        mandatory(r, title);
        r.OnChange = on(&TTabbedForm::RBChange);
        linkCaption(r, heading);
        y += 36;
    }
}
