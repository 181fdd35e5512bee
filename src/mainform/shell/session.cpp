// Session start and end (the sign-in button), the toolbar faces of the three session states, and the reset of
// the application form's layout (RepoeForms).
#include "mainform/shell/session.h"

#include "accounts/session.h"
#include "accounts/session_start.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "mainform/form/entity.h"
#include "mainform/form/kinds.h"
#include "mainform/identification/identification.h"
#include "mainform/indicators/indicators.h"
#include "mainform/lists/lists.h"
#include "mainform/money/budget.h"
#include "mainform/shell/lifecycle.h"
#include "platform/text/compare.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <QHash>
#include <optional>
#include <utility>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One control's look in a face; a flag left empty is not changed by that face.
struct FaceItem
{
    const char *name;
    std::optional<bool> visible;
    std::optional<bool> enabled;
    const char *text = nullptr;
};

using FaceItems = std::initializer_list<FaceItem>;

// clang-format off
const FaceItems kSignedOut = {
    {"Splitter1", {}, true},
    {"CalloutPanel1", {}, true},
    {"TbDocs", true, {}},
    {"Label69", true, {}},
    {"Image3", true, {}},
    {"Image3a", false, false},
    {"Label1", true, true, "Novo"},
    {"Image5", true, {}},
    {"Image5a", false, {}},
    {"Label5", {}, {}, "Validar"},
    {"Image6", true, false},
    {"Image6a", false, {}},
    {"Label6", {}, false, "Submeter"},
    {"Image7", {}, false},
    {"Label7", {}, false},
    {"BAtJust", false, {}},
};

const FaceItems kEntity = {
    {"Splitter1", {}, true},
    {"CalloutPanel1", {}, true},
    {"TbDocs", true, {}},
    {"Label69", true, {}},
    {"Image3", true, {}},
    {"Image3a", false, {}},
    {"Label1", {}, true, "Novo"},
    {"Image5", true, {}},
    {"Image5a", false, {}},
    {"Label5", {}, {}, "Validar"},
    {"Image6", true, true},
    {"Image6a", false, {}},
    {"Label6", {}, true, "Submeter"},
    {"Image7", {}, true},
    {"Label7", {}, true},
    {"BAtJust", false, {}},
};

// "Importar" keeps its state: the back office reaches the import through "Entidades". "Avaliações" and
// "Atualiza Servidor" wait for an imported application.
const FaceItems kBackOffice = {
    {"Splitter1", {}, false},
    {"CalloutPanel1", {}, false},
    {"TbDocs", false, {}},
    {"Label69", false, {}},
    {"Image3", false, {}},
    {"Image3a", true, false},
    {"Label1", {}, false, "Avaliações"},
    {"Image5", false, {}},
    {"Image5a", true, {}},
    {"Label5", {}, {}, "Abrir pasta"},
    {"Image6", false, {}},
    {"Image6a", true, {}},
    {"Label6", {}, true, "Entidades"},
    {"BAtJust", true, false},
};

// clang-format on

} // namespace

// ---- An ended session

void mainform::Session::installEndedHandler()
{
    tv::setSessionEndedHandler(
        [] {
            if (Session *s = currentSession())
                return s->sessionEnded();
            tv::dialogs().message(tv::MessageKind::Plain, tv::SessionEnded().message());
            return false;
        },
        [] {
            if (Session *s = currentSession())
                s->sessionReplaced();
        },
        [] {
            if (Session *s = currentSession())
                s->closeSessionWindows();
        });
}

// ---- Faces

void mainform::Session::applyFace(Face face)
{
    const FaceItems &items = face == Face::SignedOut ? kSignedOut : face == Face::Entity ? kEntity : kBackOffice;
    for (const FaceItem &item : items) {
        tv::Component &c = get<tv::Component>(QString::fromLatin1(item.name));
        if (item.visible)
            c.setVisible(*item.visible);
        if (item.enabled)
            c.setEnabled(*item.enabled);
        if (item.text)
            get<tv::Label>(c.name()).setText(u8(item.text));
    }
}

// ---- The sign-in button

void mainform::Session::BInicioSessaoClick()
{
    if (fields().cSessaoIniciada) {
        if (tv::dialogs().question(u8("Confirma que pretende terminar sessão?"),
                                   {tv::MessageKind::Warning, tv::QuestionStyle::Yes}))
            signOut();
    } else {
        signIn();
    }
    // Rows change only through the row editors.
    for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
        get<tv::Grid>(QString::fromLatin1(g)).setReadOnly(true);
}

void mainform::Session::signOut(bool endServiceSession)
{
    auto &button = get<tv::Button>(QStringLiteral("BInicioSessao"));
    button.setText(u8("Iniciar sessão"));
    button.setFontColor(QColor::fromRgba(accounts::kSemSessaoCor));
    if (fields().TipoUser > 1) {
        // Still with the session open, so that the reset lays the form out for the current kind.
        clearing().LimpaTudo();
        RepoeForms(true);
    }
    for (const char *l : {"LContribuinte", "LEntidade", "LTipoCandidatura"})
        get<tv::Label>(QString::fromLatin1(l)).setText(QString());
    fields().cSessaoIniciada = false;
    fields().TipoUser = 0;
    if (endServiceSession)
        tv::EndServiceSession();
    // Signed out, the form is no longer in back-office mode: closing offers the save again and the row editors
    // check their dates.
    fields().uBO = false;
    clearing().SoLeitura(false);
    applyFace(Face::SignedOut);
}

void mainform::Session::signIn()
{
    // A newer published version closes the program, whatever the answer to the download offer. Settings that
    // cannot be read end the command quietly, but a service that cannot be reached at all is said: the sign-in
    // could not go on either.
    QString published;
    try {
        const QString answer = accounts::withDataService([](const tv::IKZQData &d) { return d.leConfiguracoes(); });
        if (answer.isEmpty())
            return;
        const auto record = tv::service::RecordReader::parse("leConfiguracoes", answer);
        published = record ? record->text(u"ultima_versao") : QString();
    } catch (const tv::ServiceError &e) {
        if (e.kind() == tv::ServiceError::Kind::Transport)
            tv::dialogs().message(tv::MessageKind::Plain, accounts::NoConnectionText());
        return;
    } catch (const tv::SilentAbort &) {
        // No network at all.
        tv::dialogs().message(tv::MessageKind::Plain, accounts::NoConnectionText());
        return;
    } catch (const std::exception &) {
        return;
    }
    if (!published.trimmed().isEmpty() && tv::isNewerVersion(published, fields().versao)) {
        lifecycle().offerUpdate(published);
        fields().uBO = false;
        form().close();
        return;
    }

    if (!accounts::ShowSignIn(main()))
        return;
    sessionOpened();
}

void mainform::Session::sessionOpened()
{
    get<tv::Edit>(QStringLiteral("ETipoEntidade")).setText(fields().cTipoEntidade);
    const bool backOffice = fields().TipoUser >= 2;
    if (!backOffice) {
        fields().uBO = false;
        clearing().SoLeitura(false);
        applyFace(Face::Entity);
    } else {
        fields().uBO = true;
        clearing().LimpaTudo();
        // The entity list starts again at the current year in every back-office session.
        if (tv::Form *list = tv::app().findForm(QStringLiteral("FEntidades")); list && list->OnCreate)
            list->OnCreate(form());
        clearing().SoLeitura(true);
        applyFace(Face::BackOffice);
    }
    kinds().applyKind();

    const QString nif = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    if (!backOffice && !nif.isEmpty()) {
        QString question = u8("Deseja preencher os dados da entidade?");
        const qint32 ano = fields().vAno;
        if (!accounts::withDataService([&](const tv::IKZQData &d) { return d.leSubmissoes(nif, ano); }).isEmpty())
            question += u8("\r\n\r\nAtenção: Se pretender visualizar os dados já submetidos este ano, tem de efetuar "
                           "de seguida a importação.");
        if (lifecycle().askYesNo(question))
            entity().LeEntidade(nif);
    }
}

// ---- A session the server no longer keeps

QString mainform::Session::applicationNif() const
{
    return m_formLeaves ? QString() : get<tv::Edit>(QStringLiteral("ENIF")).text();
}

mainform::Session::ShownSession mainform::Session::shownSession()
{
    ShownSession s;
    s.sessionOpen = fields().cSessaoIniciada;
    s.userKind = fields().TipoUser;
    s.user = fields().User;
    s.entityKind = fields().cTipoEntidade;
    for (const char *l : {"LContribuinte", "LEntidade", "LTipoCandidatura"})
        s.header.insert(QString::fromLatin1(l), get<tv::Label>(QString::fromLatin1(l)).text());
    const auto &button = get<tv::Button>(QStringLiteral("BInicioSessao"));
    s.buttonText = button.text();
    s.buttonColor = button.fontColor();
    // Every face sets the same controls.
    for (const FaceItem &item : kSignedOut) {
        const tv::Component &c = get<tv::Component>(QString::fromLatin1(item.name));
        const auto *label = dynamic_cast<const tv::Label *>(&c);
        s.face.append({c.name(), c.visible(), c.enabled(), label ? label->text() : QString()});
    }
    return s;
}

void mainform::Session::showSession(const ShownSession &s)
{
    for (auto it = s.header.cbegin(); it != s.header.cend(); ++it)
        get<tv::Label>(it.key()).setText(it.value());
    fields().cSessaoIniciada = s.sessionOpen;
    fields().TipoUser = s.userKind;
    fields().User = s.user;
    fields().cTipoEntidade = s.entityKind;
    auto &button = get<tv::Button>(QStringLiteral("BInicioSessao"));
    button.setText(s.buttonText);
    button.setFontColor(s.buttonColor);
    for (const ControlState &e : s.face) {
        tv::Component &c = get<tv::Component>(e.name);
        c.setVisible(e.visible);
        c.setEnabled(e.enabled);
        if (auto *label = dynamic_cast<tv::Label *>(&c))
            label->setText(e.text);
    }
}

bool mainform::Session::sessionEnded()
{
    tv::dialogs().message(tv::MessageKind::Plain, tv::SessionEnded().message());

    // What the session showed: the sign-in dialog empties the header and writes the new account's own.
    ShownSession previous = shownSession();
    const bool backOffice = fields().TipoUser >= 2;
    struct ResetOnExit
    {
        bool &b;
        ~ResetOnExit() { b = false; }
    } resetOnExit{m_formLeaves = backOffice};

    for (;;) {
        // While the new sign-in is open the program shows no session: the sign-in button, the header and the
        // toolbar as without one, and no account kind or user, which only the new sign-in writes (a first access
        // opens an entity's session without writing them).
        accounts::ShowSignedOut(main());
        applyFace(Face::SignedOut);
        fields().TipoUser = 0;
        fields().User.clear();
        const bool signedInOver = accounts::ShowSignIn(main());
        // The same account is the same user: an entity as itself and of the same kind, the back office as the
        // same back-office user (user names are told apart as the server tells them, letter case aside).
        const bool same =
            signedInOver &&
            (backOffice ? fields().TipoUser >= 2 && fields().User.compare(previous.user, Qt::CaseInsensitive) == 0
                        : fields().TipoUser < 2 && fields().cTipoEntidade == previous.entityKind &&
                              get<tv::Label>(QStringLiteral("LContribuinte")).text() ==
                                  previous.header.value(QStringLiteral("LContribuinte")));
        if (same) {
            // The form and its lock never changed: the header and the face come back as they were.
            showSession(previous);
            return true;
        }
        // Another account's sign-in takes effect only once the questions below are answered and the previous
        // account's commands have ended: until then the header and the toolbar show no session, as during the
        // sign-in, never the new account over the previous account's form.
        IncomingSession incoming;
        if (signedInOver)
            incoming = {fields().TipoUser, fields().User, fields().cTipoEntidade,
                        get<tv::Label>(QStringLiteral("LContribuinte")).text(),
                        get<tv::Label>(QStringLiteral("LEntidade")).text()};
        accounts::ShowSignedOut(main());
        applyFace(Face::SignedOut);
        const bool backOfficeSignedIn = signedInOver && incoming.userKind >= 2;
        // Work of the previous account that the next one would lose goes only on the user's word, else the sign-in
        // comes again: scores typed into an open grid, which only the same back-office account saves, and an
        // entity's form, which a back-office session clears. Each question gives the reason that holds for the
        // account that signed in (or for none).
        const auto letGo = [](const char *question) {
            return tv::dialogs().question(u8(question), {tv::MessageKind::Warning, tv::QuestionStyle::No});
        };
        if (FAvaliacaoCandidaturas && FAvaliacaoCandidaturas->HasUnsavedScores() &&
            !letGo(backOfficeSignedIn
                       ? "A avaliação aberta tem pontuações por guardar, que só a conta dos serviços que as "
                         "atribuiu pode guardar.\r\nPretende fechar a avaliação sem as guardar?"
                       : "A avaliação aberta tem pontuações por guardar, que só uma sessão dos serviços "
                         "pode guardar.\r\nPretende fechar a avaliação sem as guardar?"))
            continue;
        if (!backOffice && backOfficeSignedIn &&
            !letGo("A sessão dos serviços limpa o formulário: os dados da entidade que não foram gravados perdem-se."
                   "\r\nPretende continuar?"))
            continue;
        previous.signedInOver = signedInOver;
        m_incoming = incoming;
        break;
    }
    // Another account's session takes effect only once every command of the previous one has ended: until then
    // the form is the previous account's, so that what each command puts back is its own, and no call is sent.
    showSession(previous);
    m_previous = previous;
    return false;
}

void mainform::Session::closeSessionWindows()
{
    // The grid's scores were let go when the sign-in ended.
    if (FAvaliacaoCandidaturas && FAvaliacaoCandidaturas->visible())
        FAvaliacaoCandidaturas->CloseWithoutSaving();
    for (const auto &other : tv::app().forms())
        if (other.get() != &form() && other->visible())
            other->close();
}

void mainform::Session::sessionReplaced()
{
    const ShownSession previous = std::exchange(m_previous, ShownSession());
    const IncomingSession incoming = std::exchange(m_incoming, IncomingSession());
    // Nothing the previous account had open stays in front of the next one, and it signs out as "Terminar sessão"
    // takes it: a back-office form is cleared, an entity's form stays as it is.
    closeSessionWindows();
    signOut(!previous.signedInOver);
    if (!previous.signedInOver)
        return;
    // The account that signed in, as a fresh sign-in gives it: its header, its face and kind, its load offer.
    accounts::ShowSessionOpen(main(), incoming.nif, incoming.entityName, incoming.entityKind);
    fields().TipoUser = incoming.userKind;
    fields().User = incoming.user;
    sessionOpened();
}

// ---- Reset of the layout

void mainform::Session::AtribuiAno(qint16)
{
    const int y = fields().vAno;
    get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).setText(QStringLiteral("1 ano (%1)").arg(y));
    get<tv::RadioButton>(QStringLiteral("EAnosCandidatura2"))
        .setText(QStringLiteral("2 anos (%1/%2)").arg(y).arg(y + 1));
    get<tv::RadioButton>(QStringLiteral("EAnosCandidatura3"))
        .setText(QStringLiteral("3 anos (%1/%2)").arg(y).arg(y + 2));
    for (int i = 0; i < 3; ++i)
        get<tv::Label>(QStringLiteral("EAno%1").arg(i + 1)).setText(QString::number(y + i));
}

// The indicator rules of every type tab: the same pass the indicators run after a load.
void mainform::Session::indicatorRules()
{
    indicators().applyIndicatorRules();
}

void mainform::Session::RepoeForms(bool RepoeAno)
{
    if (RepoeAno)
        fields().vAno = qint16(tv::env().today().year());
    AtribuiAno(fields().vAno);
    get<tv::ComboBox>(QStringLiteral("DAcoesAnoCand3Ano")).clear();
    fields().vPermiteSubmissao = QStringLiteral("N");
    lists().GAcoesAnoCand3AnoVisivelSN();
    if (fields().cSessaoIniciada) {
        if (fields().cTipoEntidade != QLatin1String("E"))
            kinds().SemGestaoEquip();
        else
            kinds().ComGestaoEquip();
    } else {
        // Signed out the form takes the facility layout with music and one year, for an entity of the other kind.
        get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).setChecked(true);
        get<tv::RadioButton>(QStringLiteral("RB1")).setChecked(true);
        kinds().ComGestaoEquip();
        fields().cTipoEntidade = QStringLiteral("N");
        get<tv::Edit>(QStringLiteral("ETipoEntidade")).setText(QStringLiteral("N"));
        get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
    }
    dataFiles().vsubm = false;
    if (fields().TipoUser < 2)
        get<tv::Label>(QStringLiteral("Label69")).setVisible(true);
    get<tv::ProgressBar>(QStringLiteral("PB")).setVisible(false);
    identification().TrataEspacosTrabalho();
    lists().TrataNumParticip(1);
    for (const char *mark :
         {"ErroENIF", "ErroENISS", "ErroEIBAN", "ErroEEmail", "ErroECodigoPostal", "ErroENumeroParticipacoes"})
        get<tv::Label>(QString::fromLatin1(mark)).setVisible(false);
    get<tv::RadioButton>(QStringLiteral("EOutrosS")).setChecked(false);
    get<tv::RadioButton>(QStringLiteral("EOutrosN")).setChecked(false);
    budget().TrataCompOrcamentos(1);
    lists().TrataApoioRecAnosAnt();
    identification().TrataOutrosDate(get<tv::NumberBox>(QStringLiteral("ENoSocios")),
                                     get<tv::Label>(QStringLiteral("Label19")),
                                     get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));
    indicatorRules();

    get<tv::TabItem>(QStringLiteral("TbApoios4")).setVisible(true);
    for (const char *tab :
         {"TbApoios11", "TbApoios5", "TbApoios6", "TbApoios7", "TbApoios8", "TbApoios9", "TbApoios10"})
        get<tv::TabItem>(QString::fromLatin1(tab)).setVisible(false);

    get<tv::Component>(QStringLiteral("CalloutPanel1")).setHeight(10);
    for (const char *list : {"ListBox15", "ListBox16", "ListBox17"})
        get<tv::ListBox>(QString::fromLatin1(list)).clear();

    get<tv::TabItem>(QStringLiteral("TbIdentMest")).select();
    get<tv::TabItem>(QStringLiteral("TbEnt1")).select();

    budget().TrataOutros_x(get<tv::Edit>(QStringLiteral("EOutros")), get<tv::Label>(QStringLiteral("Label63")),
                           get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
}
