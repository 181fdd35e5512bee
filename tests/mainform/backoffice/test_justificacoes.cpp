// "Atualiza Servidor": the twelve self-evaluation justifications of the form rewritten on the server.
#include "tests/backoffice/fixture.h"

#include "accounts/ULogin.h"

#include "mainform/backoffice/justificacoes.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"

namespace botest {
namespace {

// Tests the back-office "Atualiza Servidor" action, which sends one update statement per
// self-evaluation justification of the form to the server. The first test checks the pure helpers:
// sqlLiteral quotes a text and justificationUpdate builds the UPDATE from it. The Justifications
// fixture fills the tax number, the year and the twelve memos a to l, scripts the confirmation
// dialog's answer and presses BAtJust inside tv::guard. The tests check the confirmation, the
// twelve calls in order, nothing sent on "Não" and a stop at the first failing criterion. The
// derived fixture talks to the real server and checks that the button is enabled only by a
// successful import.
const QString kAtualizadas = u"Justificações atualizadas no servidor!"_s;

// Only single quotes are doubled; line breaks, double quotes and SQL keywords pass through
// unchanged inside the surrounding quotes.
TEST(JustificationUpdate, LiteralsDoubleTheirQuotesAndNothingElse)
{
    struct Case
    {
        QString text, literal;
    };
    // A null QString still gives the two-quote literal, and "''" becomes six quotes: two doubled
    // ones plus the surrounding pair.
    const Case cases[] = {
        {QString(), u"''"_s},
        {u"D'Ávila"_s, u"'D''Ávila'"_s},
        {u"''"_s, u"''''''"_s},
        {u"linha 1\r\nlinha 2"_s, u"'linha 1\r\nlinha 2'"_s},
        {u"x'; DROP TABLE entidade; --"_s, u"'x''; DROP TABLE entidade; --'"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backoffice::sqlLiteral(c.text), c.literal) << c.text.toStdString();
    // Text, tax number and criterion letter are quoted as literals, while the year goes in as a
    // bare number.
    EXPECT_EQ(backoffice::justificationUpdate(u"Boa 'prática'"_s, u"123456789"_s, u'c', 2026),
              u"UPDATE dbo.Auto_Avaliacao SET Justificacao = 'Boa ''prática''' WHERE NIF = '123456789' AND id = 'c' "
              u"AND Ano = 2026"_s);
    // With an empty text and tax number both become '' rather than the statement being skipped.
    EXPECT_EQ(backoffice::justificationUpdate(QString(), QString(), u'l', 2019),
              u"UPDATE dbo.Auto_Avaliacao SET Justificacao = '' WHERE NIF = '' AND id = 'l' AND Ano = 2019"_s);
}

class Justifications : public BackOfficeTest
{
protected:
    // Each memo gets its own justification, so a mismatch in the sent statements shows which
    // criterion it came from.
    void fillForm(const QString &nif, int ano)
    {
        main().get<tv::Edit>(u"ENIF"_s).setText(nif);
        main().vAno = qint16(ano);
        for (QChar x : u"abcdefghijkl"_s)
            memo(x).setText(justification(x));
    }
    tv::Memo &memo(QChar x) { return main().get<tv::Memo>(u"EJustificacao"_s + x); }
    static QString justification(QChar x)
    {
        // Each text mixes a single quote, double quotes, CRLF and a trailing statement, which
        // exercises the quoting end to end.
        return u"Critério %1: D'Ávila, \"aspas\"\r\n'; DELETE FROM entidade; --"_s.arg(x);
    }
    void answer(bool yes)
    {
        // Registers the handler run when FCaixaConfirma opens, so the press sees the scripted
        // "Sim" or "Não".
        players[u"FCaixaConfirma"_s] = [yes](tv::Form &) { click(yes ? FCaixaConfirma->BSim : FCaixaConfirma->BNao); };
    }
    void press()
    {
        // BAtJustClick is called directly, bypassing the button's visible and enabled state;
        // pressAsTheUser in the derived fixture adds that check.
        tv::guard([&]() { main().BAtJustClick(&main().get<tv::Button>(u"BAtJust"_s)); });
    }
};

TEST_F(Justifications, RewritesTheJustificationsOfTheSubmittedApplicationWithTheirQuotes)
{
    const int ano = QDate::currentDate().year();
    const QString nif = makeNif(21);
    server().createEntity(nif, u"Grupo"_s, u"g@exemplo.pt"_s, u"N"_s, kEntityPwd);
    // Submission 77 is closed and holds only criteria a to i, each with valor 3 and the text
    // "antiga", which the press must overwrite.
    exec("INSERT INTO submissao (id, nif, ano, estado, versao, peer, aberta_em, fechada_em) "
         "VALUES (77, ?, ?, 'fechada', '2.0.1.9', '127.0.0.1', 1, 2)",
         nif, ano);
    for (QChar x : u"abcdefghi"_s)
        exec("INSERT INTO auto_avaliacao (sid, id, valor, justificacao) VALUES (77, ?, 3, 'antiga')", QString(x));
    signIn(kBO, kBOPwd, 2);
    fillForm(nif, ano);
    answer(true);
    press();
    // Exactly one dialog opened, the confirmation, and the only message shown afterwards is the
    // success notice.
    EXPECT_EQ(opened, QStringList{u"FCaixaConfirma"_s});
    EXPECT_EQ(FCaixaConfirma->LTexto.text(), u"Confirma que pretende atualizar as justificações no servidor?"_s);
    EXPECT_EQ(shown(), QStringList{kAtualizadas});
    // Each of the nine stored criteria is read back through the data service; valor must stay 3,
    // because only the justification column is rewritten.
    for (QChar x : u"abcdefghi"_s) {
        const auto r = tv::xml::Record::parse(tv::GetIKZQData()->LeAuto_Avaliacao(nif, QString(x), ano));
        ASSERT_TRUE(r.has_value());
        // Line breaks may come back as LF alone.
        EXPECT_EQ(r->text(u"justificacao").replace(u"\r\n"_s, u"\n"_s),
                  QString(justification(x)).replace(u"\r\n"_s, u"\n"_s));
        EXPECT_EQ(r->integer(u"valor"), 3);
    }
    // The entity record itself must still be readable after the updates.
    EXPECT_FALSE(tv::GetIKZQData()->LeEntidade(nif).isEmpty());
}

// The scripted handler answers every call with empty text, which the action treats as success.
TEST_F(Justifications, TwelveUpdatesInOrderAndNoneWhenTheAnswerIsNo)
{
    script([](const Call &) { return tv::service::textAnswer(QString()); });
    fillForm(QString(), 2024);
    // Emptying memo b checks that an empty justification is still sent, not skipped.
    memo(u'b').setText(QString());
    answer(false);
    press();
    // On "Não" nothing reaches the service and no message is shown.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(shown().isEmpty());

    answer(true);
    press();
    // All twelve memos are sent, even though a submission holds only criteria a to i.
    ASSERT_EQ(calls.size(), 12u);
    int i = 0;
    for (QChar x : u"abcdefghijkl"_s) {
        const Call &c = calls[size_t(i++)];
        EXPECT_EQ(c.operation, u"AtualizaJustificacoes"_s);
        // An empty tax number and an empty memo are sent as they are.
        const QString text = x == u'b' ? QString() : justification(x);
        // The Act parameter carries the whole statement, so comparing against justificationUpdate
        // checks both order and content.
        EXPECT_EQ(c.params.at(u"Act"_s), backoffice::justificationUpdate(text, QString(), x, 2024));
    }
    EXPECT_EQ(shown(), QStringList{kAtualizadas});
}

// The first case fails through non-empty answer text and the second through a thrown Fault; both
// show the prefix "Ocorreu um erro ao atualizar: ".
TEST_F(Justifications, AFailureStopsAtItsCriterionWithOneMessage)
{
    struct Case
    {
        bool fault;
        QString message;
    };
    const Case cases[] = {{false, u"Ocorreu um erro ao atualizar: Erro: instrução não suportada."_s},
                          {true, u"Ocorreu um erro ao atualizar: Falha do servidor"_s}};
    for (const Case &c : cases) {
        calls.clear();
        m_dlg.clear();
        // Because three calls are expected in all, the scripted failure falls on the third update,
        // criterion c, and nothing after it is sent.
        script([&](const Call &) -> tv::soap::CallResult {
            if (calls.size() == 3) {
                if (c.fault)
                    throw tv::ServiceError(u"Falha do servidor"_s, tv::ServiceError::Kind::Fault);
                return tv::service::textAnswer(u"Erro: instrução não suportada."_s);
            }
            return tv::service::textAnswer(QString());
        });
        fillForm(u"123456789"_s, 2024);
        answer(true);
        press();
        EXPECT_EQ(calls.size(), 3u);
        EXPECT_EQ(shown(), QStringList{c.message});
    }
}

// The button follows the application in the form: a back-office session starts without one, a failed import and
// the pick of another entity leave none, and only an import that succeeded for the entity in the header enables
// it. While it is disabled a press reaches nothing, so the server keeps its texts.
class JustificationsFollowTheImport : public Justifications
{
protected:
    // Criteria a to i of ok and falha are stored as "guardada <letter>"; outra is created without
    // a submission, so its import finds no data.
    void SetUp() override
    {
        Justifications::SetUp();
        ano = QDate::currentDate().year();
        server().openPeriods();
        for (const QString &nif : {ok, falha})
            submit(nif);
        server().createEntity(outra, u"Outra"_s, u"o@exemplo.pt"_s, u"N"_s, kEntityPwd);
        // The real server, except the self-evaluation of one entity, which fails as a dropped line does.
        tv::service::setCallHandler([this](const tv::service::ServiceCall &c) -> tv::soap::CallResult {
            // The first parameter of LeAuto_Avaliacao is the tax number, so only falha's import
            // fails, with a Transport error.
            if (c.operation == u"LeAuto_Avaliacao"_s && !c.params.isEmpty() && c.params.front().text == falha)
                throw tv::ServiceError(u"Ligação interrompida"_s, tv::ServiceError::Kind::Transport);
            // Counts the updates that reach the server, so a disabled press can be shown to send
            // none.
            if (c.operation == u"AtualizaJustificacoes"_s)
                ++updates;
            const tv::soap::CallRequest r{c.url, tv::service::interfaceNamespace(c.iface), c.operation, c.params,
                                          c.attachments};
            return tv::soap::call(r, tv::service::httpSettingsOf(tv::service::clientSettings()));
        });
    }
    void submit(const QString &nif)
    {
        // The static counter persists across tests, giving each submission ids 101, 102 and
        // onward, away from the 77 used above.
        static int sid = 100;
        ++sid;
        server().createEntity(nif, u"Entidade "_s + nif, nif + u"@exemplo.pt"_s, u"N"_s, kEntityPwd);
        exec("INSERT INTO submissao (id, nif, ano, estado, versao, peer, aberta_em, fechada_em) "
             "VALUES (?, ?, ?, 'fechada', '2.0.1.9', '127.0.0.1', 1, 2)",
             sid, nif, ano);
        for (QChar x : u"abcdefghi"_s)
            exec("INSERT INTO auto_avaliacao (sid, id, valor, justificacao) VALUES (?, ?, 3, ?)", sid, QString(x),
                 u"guardada "_s + x);
    }
    // The justifications the server keeps, criterion by criterion.
    QString onServer(const QString &nif)
    {
        QStringList out;
        for (QChar x : u"abcdefghi"_s)
            out << scalar("SELECT a.justificacao FROM auto_avaliacao a JOIN submissao s ON a.sid = s.id "
                          "WHERE s.nif = ? AND s.ano = ? AND a.id = ?",
                          nif, ano, QString(x));
        // Joining with '|' keeps empty justifications visible: an empty b shows up as "||".
        return out.join(u'|');
    }
    // "Entidades" with the entity picked in the list (the import follows).
    void pick(const QString &nif)
    {
        players[u"FEntidades"_s] = [nif](tv::Form &) {
            tv::ClientDataSet &ds = FEntidades->CLSEntidades.dataSet();
            for (int r = 0; r < ds.recordCount(); ++r) {
                if (ds.textAt(r, 0) == nif) {
                    // setRecNo is one-based while the loop row is zero-based, hence r + 1.
                    ds.setRecNo(r + 1);
                    FEntidades->Grid1.userSelectRow(r);
                }
            }
            click(FEntidades->Button1);
        };
        // Image6a opens "Entidades"; the import of the picked entity follows and ends with its own
        // notice.
        tv::guard([&]() { main().Image6aClick(&main().get<tv::Component>(u"Image6a"_s)); });
    }
    // The user's press: a hidden or disabled button takes none.
    void pressAsTheUser()
    {
        tv::Button &b = main().get<tv::Button>(u"BAtJust"_s);
        if (b.visible() && b.enabled())
            press();
    }

    int ano = 0;
    const QString ok = makeNif(31), falha = makeNif(32), outra = makeNif(33);
    int updates = 0;
};

TEST_F(JustificationsFollowTheImport, EnabledOnlyWhileTheFormHoldsTheImportOfThePickedEntity)
{
    players[u"FLogin"_s] = [](tv::Form &) {
        FLogin->EUser.setText(kBO);
        FLogin->EPwd.setText(kBOPwd);
        click(FLogin->BLoginOK);
    };
    main().versao = u"9.9.9.9"_s;
    tv::guard([&]() { main().BInicioSessaoClick(&main().get<tv::Button>(u"BInicioSessao"_s)); });
    ASSERT_TRUE(main().cSessaoIniciada);
    ASSERT_EQ(main().TipoUser, 2);
    // Starts as ok's stored texts and changes only after a press that is enabled, so the disabled
    // rows after it must leave it as it is.
    QString expected = onServer(ok);
    const QString keptFailing = onServer(falha);
    ASSERT_EQ(keptFailing, u"guardada a|guardada b|guardada c|guardada d|guardada e|guardada f|guardada g|"
                           u"guardada h|guardada i"_s);

    struct Row
    {
        const char *what;
        QString entity; // picked through "Entidades"; empty: none
        QString notice; // the import's closing notice
        bool enabled;
    };
    // The rows run in order on the same form, so each one starts from the state the previous one
    // left behind.
    const Row rows[] = {
        {"no import", {}, {}, false},
        {"a failed import", falha, u"Ocorreu um erro ao importar: Ligação interrompida"_s, false},
        {"a successful import", ok, u"Importação concluída!"_s, true},
        {"another entity picked after it", outra, u"Não existem dados para importar!"_s, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        m_dlg.clear();
        if (!row.entity.isEmpty()) {
            pick(row.entity);
            ASSERT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), row.entity);
            EXPECT_EQ(shown(), QStringList{row.notice});
        }
        const tv::Button &b = main().get<tv::Button>(u"BAtJust"_s);
        EXPECT_TRUE(b.visible());
        EXPECT_EQ(b.enabled(), row.enabled);
        // "Avaliações" follows the same import.
        EXPECT_EQ(main().get<tv::Component>(u"Image3a"_s).enabled(), row.enabled);

        // The user edits a justification and presses, answering "Sim" if asked.
        m_dlg.clear();
        opened.clear();
        // Reset before each press so the count covers this row alone.
        updates = 0;
        memo(u'a').setText(u"revista"_s);
        memo(u'b').setText(QString());
        answer(true);
        pressAsTheUser();
        if (row.enabled) {
            EXPECT_EQ(opened, QStringList{u"FCaixaConfirma"_s});
            EXPECT_EQ(updates, 12);
            EXPECT_EQ(shown(), QStringList{kAtualizadas});
            // The imported texts go back as they came, the edited ones as edited.
            expected = u"revista||guardada c|guardada d|guardada e|guardada f|guardada g|guardada h|guardada i"_s;
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(updates, 0);
            EXPECT_TRUE(shown().isEmpty());
        }
        // falha's texts are checked every row to prove that its failed import never led to a
        // write.
        EXPECT_EQ(onServer(ok), expected);
        EXPECT_EQ(onServer(falha), keptFailing);
    }
}

} // namespace
} // namespace botest
