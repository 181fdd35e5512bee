// The small administration windows: create an entity, change its type or its e-mail, create back-office users.
#include "fixture.h"

#include "accounts/encrippwd.h"
#include "platform/soap/envelope.h"
#include "platform/xml/record.h"

namespace botest {
namespace {

using Administration = BackOfficeTest;

// A missing or unparsable record fails the expectation but still returns an empty "<x/>" record,
// so the caller's text() lookups keep running.
tv::xml::Record entity(const QString &nif)
{
    const auto r = tv::xml::Record::parse(tv::GetIKZQData()->LeEntidade(nif));
    EXPECT_TRUE(r.has_value()) << nif.toStdString();
    return r.value_or(*tv::xml::Record::parse(u"<x/>"_s));
}

// ---- create entity

TEST_F(Administration, CreateEntityNeedsTheThreeInputsAndSendsTheNewEntityBlock)
{
    // Every scripted call gets an empty text, so a call would succeed, and calls shows whether any
    // was made.
    script([](const Call &) { return tv::service::textAnswer(QString()); });
    TFCriaEntidades &f = *FCriaEntidades;
    struct Case
    {
        QString nome, nif, email;
    };
    // Each case leaves at least one of name, NIF and e-mail empty; none of them may send a call or
    // show a message.
    const Case silent[] = {{u"Grupo"_s, QString(), u"g@x.pt"_s},
                           {QString(), u"501234567"_s, u"g@x.pt"_s},
                           {u"Grupo"_s, u"501234567"_s, QString()},
                           {QString(), QString(), QString()}};
    for (const Case &c : silent) {
        type(f.ENomeEntidade, c.nome);
        type(f.ENIF, c.nif);
        type(f.EEmail, c.email);
        click(f.BNovoAcessoOK);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(f.ENomeEntidade.text(), c.nome); // nothing changes
    }
    EXPECT_TRUE(shown().isEmpty());

    // Sent as typed: a short NIF, blanks kept, the type of the checked radio.
    type(f.ENomeEntidade, u" Grupo Coral "_s);
    type(f.ENIF, u"5012"_s);
    type(f.EEmail, u"coral@exemplo.pt "_s);
    // Checking RBE changes the type sent in TipoEntidade from its default to "E".
    f.RBE.userClick();
    click(f.BNovoAcessoOK);
    ASSERT_EQ(calls.size(), 1u);
    const Call &c = calls.front();
    EXPECT_EQ(c.operation, u"InserirEntidadeNova"_s);
    // Thirty-one parameters in wire order; only four of them come from the window.
    const QStringList order = {u"NIF"_s,
                               u"NomeEntidade"_s,
                               u"NaturazaJuridica"_s,
                               u"NISS"_s,
                               u"IBAN"_s,
                               u"Banco"_s,
                               u"DiarioRepublica"_s,
                               u"RepresentanteLegal"_s,
                               u"CargoOcupado"_s,
                               u"Site"_s,
                               u"UtilidadePublicaDiarioRep"_s,
                               u"MeritoVavevideDiarioRep"_s,
                               u"OutrasReferencias"_s,
                               u"Morada"_s,
                               u"CodigoPostal"_s,
                               u"DescricaoCodigoPostal"_s,
                               u"Freguesia"_s,
                               u"Email"_s,
                               u"NomeContacto"_s,
                               u"CargoOcupadoContacto"_s,
                               u"OutrosContactos"_s,
                               u"TipoEntidade"_s,
                               u"DataUltimaContagem"_s,
                               u"DataConstituicao"_s,
                               u"DataPublicacaoEstatutos"_s,
                               u"Telefone1"_s,
                               u"Telefone2"_s,
                               u"NoSocios"_s,
                               u"NoTrabAssalTempoInteiro"_s,
                               u"NoTrabAssalTempoParcial"_s,
                               u"Historial"_s};
    EXPECT_EQ(c.order, order);
    EXPECT_EQ(c.params.at(u"NIF"_s), u"5012"_s);
    EXPECT_EQ(c.params.at(u"NomeEntidade"_s), u" Grupo Coral "_s);
    EXPECT_EQ(c.params.at(u"Email"_s), u"coral@exemplo.pt "_s);
    EXPECT_EQ(c.params.at(u"TipoEntidade"_s), u"E"_s);
    // The three dates are expected to carry today's date in the wire form of a date parameter.
    const QString today = tv::soap::Param::date(u"d"_s, tv::env().today()).text;
    int emptyTexts = 0;
    for (int i = 0; i < order.size(); ++i) {
        const QString &name = order[i];
        const QString &t = c.types[i];
        // Indexes 22 to 24 are the three date fields and 25 to 29 the five counts; all other
        // indexes are strings.
        if (i >= 22 && i <= 24) {
            EXPECT_EQ(t, u"date"_s) << name.toStdString();
            EXPECT_EQ(c.params.at(name), today) << name.toStdString();
        } else if (i >= 25 && i <= 29) {
            EXPECT_EQ(t, u"int"_s) << name.toStdString();
            EXPECT_EQ(c.params.at(name), u"0"_s) << name.toStdString();
        } else {
            EXPECT_EQ(t, u"string"_s) << name.toStdString();
            emptyTexts += c.params.at(name).isEmpty();
        }
    }
    // 31 parameters minus 3 dates and 5 counts leaves 23 strings; 4 are filled (NIF, name, e-mail,
    // type), so 19 are empty.
    EXPECT_EQ(emptyTexts, 19);
    // After the success: empty, back to "Sem gestão de equipamentos", ready for the next one.
    EXPECT_EQ(f.ENomeEntidade.text(), QString());
    EXPECT_EQ(f.ENIF.text(), QString());
    EXPECT_EQ(f.EEmail.text(), QString());
    // A successful send also resets the radios, with RBN checked again.
    EXPECT_TRUE(f.RBN.checked());
    EXPECT_FALSE(f.RBE.checked());
    EXPECT_EQ(f.focused(), &f.ENomeEntidade);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(Administration, CreateEntityOnTheServerThenARefusalKeepsTheInputs)
{
    signIn(kBO, kBOPwd, 2);
    TFCriaEntidades &f = *FCriaEntidades;
    // makeNif(42) is "500000425", a NIF that passes the check.
    const QString nif = makeNif(42);
    bool openAfter = false;
    showModal(f, [&](tv::Form &) {
        EXPECT_EQ(f.focused(), &f.ENomeEntidade);
        type(f.ENomeEntidade, u"Rancho Folclórico"_s);
        type(f.ENIF, nif);
        type(f.EEmail, u"rancho@exemplo.pt"_s);
        f.RBE.userClick();
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.ENIF.text(), QString());
        // The same NIF again: the server's text after the prefix, the inputs as typed.
        type(f.ENomeEntidade, u"Outro"_s);
        type(f.ENIF, nif);
        type(f.EEmail, u"outro@exemplo.pt"_s);
        // Sending the same NIF a second time is refused by the server; the window keeps the new
        // inputs and stays open.
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.ENIF.text(), nif);
        EXPECT_EQ(f.ENomeEntidade.text(), u"Outro"_s);
        openAfter = f.visible();
    });
    EXPECT_TRUE(openAfter);
    const auto e = entity(nif);
    EXPECT_EQ(e.text(u"nomeentidade"), u"Rancho Folclórico"_s);
    EXPECT_EQ(e.text(u"tipoentidade"), u"E"_s);
    EXPECT_EQ(e.text(u"email"), u"rancho@exemplo.pt"_s);
    // Only the refusal shows a box, made of the window's prefix and the server's text; the first
    // creation shows none.
    EXPECT_EQ(shown(), QStringList{u"Ocorreu um erro ao criar entidade: Erro: já existe uma entidade com este NIF."_s});
    // Closed with values typed: the next opening starts empty with the general type.
    EXPECT_EQ(f.ENIF.text(), QString());
    EXPECT_EQ(f.ENomeEntidade.text(), QString());
    EXPECT_TRUE(f.RBN.checked());
}

TEST_F(Administration, AFailedCallGoesToTheErrorBoxWithTheInputsKept)
{
    // Without a back-office session the server refuses the call itself.
    TFCriaEntidades &f = *FCriaEntidades;
    type(f.ENomeEntidade, u"Grupo"_s);
    type(f.ENIF, makeNif(7));
    type(f.EEmail, u"g@exemplo.pt"_s);
    click(f.BNovoAcessoOK);
    // Without a session the server refuses the call, which gives exactly one error box while the
    // NIF stays typed.
    ASSERT_EQ(m_dlg.shown.size(), 1u);
    EXPECT_EQ(m_dlg.shown.front().kind, tv::MessageKind::Error);
    EXPECT_EQ(f.ENIF.text(), makeNif(7));
    signIn(kBO, kBOPwd, 2);
    // After signing in, reading that NIF gives an empty answer, so the failed call created no
    // entity.
    EXPECT_EQ(tv::GetIKZQData()->LeEntidade(makeNif(7)), QString());
}

// ---- change of type and e-mail

TEST_F(Administration, LeChecksTheTypeRadioFromTheEntityRecord)
{
    struct Case
    {
        QString answer;
        bool e;
    };
    auto rec = [](const QString &tipo, bool with) {
        tv::xml::RecordWriter w(u"entidade");
        w.add(u"nomeentidade", u"Grupo X"_s);
        if (with)
            w.add(u"tipoentidade", tipo);
        return w.text();
    };
    // Only an exact "E" checks RBE; lowercase "e", "N", an empty type or a missing type all check
    // RBN.
    const Case cases[] = {{rec(u"E"_s, true), true},
                          {rec(u"e"_s, true), false},
                          {rec(u"N"_s, true), false},
                          {rec(QString(), true), false},
                          {rec(QString(), false), false}};
    TFAlteraEntidades &f = *FAlteraEntidades;
    for (const Case &c : cases) {
        script([&](const Call &) { return tv::service::textAnswer(c.answer); });
        // The radios are set the opposite way first, so each case proves that reading the record
        // changed them.
        f.RBE.setChecked(!c.e); // the opposite beforehand
        f.RBN.setChecked(c.e);
        type(f.ENIF, u"501234567"_s);
        // Button1 is the read button, which fills the window from the entity record.
        click(f.Button1);
        EXPECT_EQ(f.RBE.checked(), c.e) << c.answer.toStdString();
        EXPECT_EQ(f.RBN.checked(), !c.e);
        EXPECT_EQ(f.ENomeEntidade.text(), u"Grupo X"_s);
    }
    EXPECT_TRUE(shown().isEmpty());

    // No record: the message, the focus on the NIF, the inputs as they were. An empty NIF is asked as well.
    calls.clear();
    script([](const Call &) { return tv::service::textAnswer(QString()); });
    // The NIF is empty, yet the read is still sent, and an empty answer counts as no record.
    type(f.ENIF, QString());
    click(f.Button1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().operation, u"LeEntidade"_s);
    EXPECT_EQ(calls.front().params.at(u"NIF"_s), QString());
    EXPECT_EQ(shown(), QStringList{u"Essa entidade não existe!"_s});
    EXPECT_EQ(f.focused(), &f.ENIF);
    // The name read in the last case stays, because a missing record leaves the inputs as they
    // were.
    EXPECT_EQ(f.ENomeEntidade.text(), u"Grupo X"_s);

    // "OK" without a tax number sends nothing.
    calls.clear();
    // "OK" sends nothing here, because the NIF was left empty.
    click(f.BNovoAcessoOK);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Administration, ChangeTypeSendsTheCheckedRadioWithoutLe)
{
    signIn(kBO, kBOPwd, 2);
    const QString nif = makeNif(11);
    // The entity starts with type "N", so checking RBE and pressing "OK" has to change it on the
    // server.
    server().createEntity(nif, u"Grupo"_s, u"g@exemplo.pt"_s, u"N"_s, kEntityPwd);
    TFAlteraEntidades &f = *FAlteraEntidades;
    showModal(f, [&](tv::Form &) {
        EXPECT_EQ(f.focused(), &f.ENIF);
        type(f.ENIF, nif);
        f.RBE.userClick();
        click(f.BNovoAcessoOK);
        // After a successful change the window is emptied, RBN is checked and the focus returns to
        // the NIF.
        EXPECT_EQ(f.ENIF.text(), QString());
        EXPECT_TRUE(f.RBN.checked());
        EXPECT_EQ(f.focused(), &f.ENIF);
        // Read back with "Lê".
        type(f.ENIF, nif);
        click(f.Button1);
        EXPECT_TRUE(f.RBE.checked());
        EXPECT_EQ(f.ENomeEntidade.text(), u"Grupo"_s);
        // An unknown entity: the server's text after the (shared) prefix.
        type(f.ENIF, u"999999990"_s);
        // The server refuses an unknown NIF, and the window keeps what was typed.
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.ENIF.text(), u"999999990"_s);
    });
    // The change from "N" to "E" is stored on the server.
    EXPECT_EQ(entity(nif).text(u"tipoentidade"), u"E"_s);
    EXPECT_EQ(shown(), QStringList{u"Ocorreu um erro ao criar entidade: Erro: entidade inexistente."_s});
    // Emptied when it closed.
    EXPECT_EQ(f.ENIF.text(), QString());
    EXPECT_EQ(f.ENomeEntidade.text(), QString());
}

TEST_F(Administration, ChangeEmailReadsSendsAndRefusesAnEmptyAddress)
{
    signIn(kBO, kBOPwd, 2);
    const QString nif = makeNif(12);
    server().createEntity(nif, u"Grupo"_s, u"antigo@exemplo.pt"_s, u"N"_s, kEntityPwd);
    TFAlteraEMail &f = *FAlteraEMail;
    // Texts set before the window opens should be gone once it is shown.
    f.ENIF.setText(u"123"_s);
    f.EEMailEntidade.setText(u"resto"_s);
    showModal(f, [&](tv::Form &) {
        EXPECT_EQ(f.ENIF.text(), QString()); // emptied on show
        EXPECT_EQ(f.EEMailEntidade.text(), QString());
        type(f.ENIF, nif);
        click(f.Button1);
        EXPECT_EQ(f.EEMailEntidade.text(), u"antigo@exemplo.pt"_s);
        // The limit of the entity's own form.
        type(f.EEMailEntidade, QString(60, u'a'));
        // Sixty characters typed are cut to the 50 the edit accepts.
        EXPECT_EQ(f.EEMailEntidade.text().size(), 50);
        type(f.EEMailEntidade, QString());
        // An empty address is refused, so the NIF stays; this refusal is the only message the test
        // expects.
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.ENIF.text(), nif); // refused: kept
        type(f.EEMailEntidade, u"novo@exemplo.pt"_s);
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.ENIF.text(), QString());
        EXPECT_EQ(f.EEMailEntidade.text(), QString());
        EXPECT_EQ(f.focused(), &f.ENIF);
    });
    // The second send stored the new address on the server.
    EXPECT_EQ(entity(nif).text(u"email"), u"novo@exemplo.pt"_s);
    EXPECT_EQ(shown(), QStringList{u"Ocorreu um erro ao criar entidade: Erro: e-mail inválido."_s});
}

// ---- back-office users

TEST_F(Administration, CreateUserChecksTheNameAndSendsTheScrambledPassword)
{
    signIn(kAdm, kAdmPwd, 3);
    TFCriaUtilizadores &f = *FCriaUtilizadores;
    showModal(f, [&](tv::Form &) {
        EXPECT_EQ(f.focused(), &f.EUser);
        type(f.EUser, u"tecnico1"_s);
        type(f.EPassword, u"segredo12"_s);
        // Index 1 selects "Administrador", and the login below checks that this gives flag 3.
        f.CBTipo.setItemIndex(1);
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.EUser.text(), QString());
        EXPECT_EQ(f.EPassword.text(), QString());
        EXPECT_EQ(f.CBTipo.selectedText(), u"Administrador"_s); // the kind stays
        // The same name again; then a password the server finds too short.
        type(f.EUser, u"TECNICO1"_s);
        type(f.EPassword, u"outra123"_s);
        // The name differs from the first user only in case, and the test expects it to be
        // reported as already taken.
        click(f.BNovoAcessoOK);
        type(f.EUser, u"tecnico2"_s);
        type(f.EPassword, u"curta"_s);
        // A five-character password is refused by the server, and the user name stays in the
        // window.
        click(f.BNovoAcessoOK);
        EXPECT_EQ(f.EUser.text(), u"tecnico2"_s);
    });
    EXPECT_EQ(shown(), (QStringList{u"Utilizador criado com sucesso!"_s, u"Uilizador já existe."_s,
                                    u"Erro!! Erro: a senha deve ter pelo menos 6 carateres."_s}));
    // Signing in with the new user's password proves that the account exists with flag 3.
    const auto login =
        tv::xml::Record::parse(tv::GetIKZQData()->login(u"tecnico1"_s, accounts::encrippwd(u"segredo12"_s)));
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->integer(u"flag"), 3);
    EXPECT_EQ(login->text(u"nif"), u"tecnico1"_s);
    // Closed: empty, "Backoffice" again.
    EXPECT_EQ(f.CBTipo.selectedText(), u"Backoffice"_s);
    EXPECT_EQ(f.EPassword.text(), QString());
}

TEST_F(Administration, CreateUserCallsInOrderWithTheKindAsTwoOrThree)
{
    TFCriaUtilizadores &f = *FCriaUtilizadores;
    bool taken = true;
    script([&](const Call &c) {
        if (c.operation == u"VerificaUser"_s)
            return tv::service::textAnswer(taken ? u"existe"_s : QString());
        return tv::service::textAnswer(QString());
    });
    type(f.EUser, u"maria"_s);
    type(f.EPassword, u"pa"_s);
    click(f.BNovoAcessoOK);
    ASSERT_EQ(calls.size(), 1u); // taken: no creation
    EXPECT_EQ(calls[0].params.at(u"Utilizador"_s), u"maria"_s);

    taken = false;
    for (int kind : {0, 1}) {
        calls.clear();
        type(f.EUser, u"maria"_s);
        type(f.EPassword, u"pa"_s);
        f.CBTipo.setItemIndex(kind);
        click(f.BNovoAcessoOK);
        // A free name gives two calls: the name check, then the creation.
        ASSERT_EQ(calls.size(), 2u);
        const Call &c = calls[1];
        EXPECT_EQ(c.operation, u"Crialogin"_s);
        EXPECT_EQ(c.order, (QStringList{u"NIF"_s, u"Utilizador"_s, u"Password"_s, u"Tipo"_s}));
        EXPECT_EQ(c.params.at(u"NIF"_s), u"maria"_s);
        EXPECT_EQ(c.params.at(u"Utilizador"_s), u"maria"_s);
        EXPECT_EQ(c.params.at(u"Password"_s), accounts::encrippwd(u"pa"_s));
        // The combo index maps to the account type by adding 2: index 0 sends "2" and index 1
        // sends "3".
        EXPECT_EQ(c.params.at(u"Tipo"_s), QString::number(kind + 2));
    }
    // Nothing is tested on the client: empty name and password go as they are.
    calls.clear();
    type(f.EUser, QString());
    type(f.EPassword, QString());
    // The client checks nothing itself, so an empty name and password still give both calls.
    click(f.BNovoAcessoOK);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].params.at(u"Password"_s), QString());
}

} // namespace
} // namespace botest
