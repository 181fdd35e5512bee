// "Atualiza Servidor": the twelve self-evaluation justifications of the form rewritten on the server.
#include "fixture.h"

#include "mainform/backoffice/justificacoes.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"

namespace botest {
namespace {

// LiteralSql wraps the text in single quotes and doubles every single quote inside it, so D'Ávila
// becomes 'D''Ávila' and two quotes become six characters. CR LF, semicolons and comment dashes
// pass through unchanged, and a null string gives the bare pair ''.
TEST(JustificationUpdate, LiteralsDoubleTheirQuotesAndNothingElse)
{
    struct Case
    {
        QString text, literal;
    };
    const Case cases[] = {
        {QString(), u"''"_s},
        {u"D'Ávila"_s, u"'D''Ávila'"_s},
        {u"''"_s, u"''''''"_s},
        {u"linha 1\r\nlinha 2"_s, u"'linha 1\r\nlinha 2'"_s},
        {u"x'; DROP TABLE entidade; --"_s, u"'x''; DROP TABLE entidade; --'"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backoffice::LiteralSql(c.text), c.literal) << c.text.toStdString();
    // AtualizacaoJustificacao quotes the justification and the tax number through the same literal
    // rule, quotes the criterion letter as id and leaves the year unquoted. Here Boa 'prática'
    // becomes 'Boa ''prática''' inside the statement.
    EXPECT_EQ(backoffice::AtualizacaoJustificacao(u"Boa 'prática'"_s, u"123456789"_s, u'c', 2026),
              u"UPDATE dbo.Auto_Avaliacao SET Justificacao = 'Boa ''prática''' WHERE NIF = '123456789' AND id = 'c' "
              u"AND Ano = 2026"_s);
    // Empty inputs still give empty quoted literals, never NULL, so the statement keeps the same
    // shape.
    EXPECT_EQ(backoffice::AtualizacaoJustificacao(QString(), QString(), u'l', 2019),
              u"UPDATE dbo.Auto_Avaliacao SET Justificacao = '' WHERE NIF = '' AND id = 'l' AND Ano = 2019"_s);
}

// Drives the main form's "Atualiza Servidor" button: it fills the tax number, the year and the
// twelve justification memos a to l, scripts the confirmation answer, then calls the click
// handler.
class Justifications : public BackOfficeTest
{
protected:
    // Each memo gets a text with a single quote, double quotes, a CR LF and SQL words, so every
    // update exercises the quoting.
    void fillForm(const QString &nif, int ano)
    {
        main().get<tv::Edit>(u"ENIF"_s).setText(nif);
        main().vAno = qint16(ano);
        for (QChar x : u"abcdefghijkl"_s)
            memo(x).setText(justification(x));
    }
    // The memo is found by its name, EJustificacao followed by the letter, for example
    // EJustificacaoc for 'c'.
    tv::Memo &memo(QChar x) { return main().get<tv::Memo>(u"EJustificacao"_s + x); }
    static QString justification(QChar x)
    {
        // The letter goes in through %1, so each criterion's text is distinct and a mix-up between
        // criteria shows.
        return u"Critério %1: D'Ávila, \"aspas\"\r\n'; DELETE FROM entidade; --"_s.arg(x);
    }
    void answer(bool yes)
    {
        // The player runs when FCaixaConfirma opens and clicks BSim or BNao for the captured
        // answer.
        players[u"FCaixaConfirma"_s] = [yes](tv::Form &) { click(yes ? FCaixaConfirma->BSim : FCaixaConfirma->BNao); };
    }
    void press()
    {
        // The handler is called directly with BAtJust as sender, so the form does not need to be
        // on screen.
        tv::guard([&]() { main().BAtJustClick(&main().get<tv::Button>(u"BAtJust"_s)); });
    }
};

// Runs against the real server with a closed submission, id 77, for this year. Only criteria a to
// i are seeded, each with value 3 and the text 'antiga'.
TEST_F(Justifications, RewritesTheJustificationsOfTheSubmittedApplicationWithTheirQuotes)
{
    const int ano = QDate::currentDate().year();
    const QString nif = makeNif(21);
    server().createEntity(nif, u"Grupo"_s, u"g@exemplo.pt"_s, u"N"_s, kEntityPwd);
    exec("INSERT INTO submissao (id, nif, ano, estado, versao, peer, aberta_em, fechada_em) "
         "VALUES (77, ?, ?, 'fechada', '2.0.1.9', '127.0.0.1', 1, 2)",
         nif, ano);
    for (QChar x : u"abcdefghi"_s)
        exec("INSERT INTO auto_avaliacao (sid, id, valor, justificacao) VALUES (77, ?, 3, 'antiga')", QString(x));
    signIn(kBO, kBOPwd, 2);
    fillForm(nif, ano);
    answer(true);
    press();
    // Success opens only the confirmation box and shows no message afterwards.
    EXPECT_EQ(opened, QStringList{u"FCaixaConfirma"_s});
    EXPECT_EQ(FCaixaConfirma->LTexto.text(), u"Confirma que pretende atualizar as justificações no servidor?"_s);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u" | "_s).toStdString();
    for (QChar x : u"abcdefghi"_s) {
        // Each justification is read back from the server for the same tax number, criterion and
        // year.
        const auto r = tv::xml::Record::parse(tv::GetIKZQData()->LeAuto_Avaliacao(nif, QString(x), ano));
        ASSERT_TRUE(r.has_value());
        // Line breaks may come back as LF alone.
        EXPECT_EQ(r->text(u"justificacao").replace(u"\r\n"_s, u"\n"_s),
                  QString(justification(x)).replace(u"\r\n"_s, u"\n"_s));
        EXPECT_EQ(r->integer(u"valor"), 3);
    }
    // The entity row survives even though every justification carried a DELETE FROM entidade.
    EXPECT_FALSE(tv::GetIKZQData()->LeEntidade(nif).isEmpty());
}

// An empty text answer counts as success for each update. No sends nothing, and Yes sends exactly
// twelve calls in letter order.
TEST_F(Justifications, TwelveUpdatesInOrderAndNoneWhenTheAnswerIsNo)
{
    script([](const Call &) { return tv::service::textAnswer(QString()); });
    fillForm(QString(), 2024);
    // Criterion b is emptied so that an empty memo is checked alongside an empty tax number.
    memo(u'b').setText(QString());
    answer(false);
    press();
    // Answering No sends no call to the service.
    EXPECT_TRUE(calls.empty());

    answer(true);
    press();
    ASSERT_EQ(calls.size(), 12u);
    int i = 0;
    for (QChar x : u"abcdefghijkl"_s) {
        const Call &c = calls[size_t(i++)];
        EXPECT_EQ(c.operation, u"AtualizaJustificacoes"_s);
        // An empty tax number and an empty memo are sent as they are.
        const QString text = x == u'b' ? QString() : justification(x);
        EXPECT_EQ(c.params.at(u"Act"_s), backoffice::AtualizacaoJustificacao(text, QString(), x, 2024));
    }
    EXPECT_TRUE(shown().isEmpty());
}

// The third call, criterion c, fails in two ways: a non-empty text answer, or a thrown service
// fault. Either way no later criterion is sent, and one message shows the reason after the prefix
// "Ocorreu um erro ao atualizar: ".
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
        script([&](const Call &) -> tv::soap::CallResult {
            // The call under way is already counted when the script runs, so a size of 3 means the
            // third update.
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

} // namespace
} // namespace botest
