// Texts travel through the client's envelope, the server's storage and the record answer (escaped twice) and
// come back as they were sent: markup characters, non-ASCII letters, characters outside the BMP, blanks.
#include "e2e_fixture.h"

namespace e2e {
namespace {

class Texts : public E2ETest
{
protected:
    // Sends each text as the justification of one self-evaluation criterion (a to l), the event and the notes of
    // one row, the history of the entity and the description and legend of one evaluation grid item; reads them
    // all back and compares them with what should arrive.
    void roundTrip(const QStringList &sent, const QStringList &arrived)
    {
        ASSERT_EQ(sent.size(), 12);
        ASSERT_EQ(arrived.size(), 12);
        const int ano = currentYear();
        const QString criteria = u"abcdefghijkl"_s;
        signIn(kNifE, kEntityPwd, 1);
        ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifE, ano, u"2.0.1.9"_s), QString());
        tv::EntityBlock e;
        e.NIF = kNifE;
        e.NomeEntidade = u"Associação Dois"_s;
        e.Email = u"dois@exemplo.pt"_s;
        e.TipoEntidade = u"E"_s;
        e.Historial = sent.join(u" ¶ "_s);
        EXPECT_EQ(tv::GetIKZQData()->InserirEntidade(e), QString());
        EXPECT_EQ(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifE, ano, 1, u"E"_s, 0), QString());
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifE, QString(criteria.at(k)), ano, k, sent[k]),
                      QString())
                << k;
            EXPECT_EQ(tv::GetIKZQData()->InserirAtividades_Ano_Anterior(kNifE, sent[k], u"Local %1"_s.arg(k),
                                                                        QDate(ano - 1, 5, 1), sent[k], ano, k + 1),
                      QString())
                << k;
        }
        ASSERT_EQ(tv::GetIKZQData()->Submeter(kNifE, kNifE, ano).size(), 33);

        EXPECT_EQ(tv::GetIKZQData()->LeEntidadeHistorial(kNifE), arrived.join(u" ¶ "_s));
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(
                record(tv::GetIKZQData()->LeAuto_Avaliacao(kNifE, QString(criteria.at(k)), ano)).text(u"justificacao"),
                arrived[k]);
            const auto row = record(tv::GetIKZQData()->LeAtividades_Ano_Anterior(kNifE, ano, k + 1));
            EXPECT_EQ(row.text(u"evento"), arrived[k]);
            EXPECT_EQ(row.text(u"outrasinformacoes"), arrived[k]);
            EXPECT_EQ(row.text(u"local"), u"Local %1"_s.arg(k));
        }

        signIn(kOffice, kOfficePwd, 2);
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(k);
            const QString key = u"CEA_EF_CGE_"_s + QChar(u'A' + k);
            EXPECT_EQ(tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNifE, ano, key, u"0-5"_s, sent[k], 10, 3, sent[k]),
                      QString());
            const auto g = record(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifE, key, ano));
            EXPECT_EQ(g.text(u"desc_alinea"), arrived[k]);
            EXPECT_EQ(g.text(u"legenda"), arrived[k]);
            EXPECT_EQ(tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(key, sent[k], u"10"_s, sent[k]), QString());
            const auto c = record(tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(key));
            EXPECT_EQ(c.text(u"desc_alinea"), arrived[k]);
            EXPECT_EQ(c.text(u"legenda"), arrived[k]);
        }
    }
};

TEST_F(Texts, MarkupLettersAndBlanksArriveUnchanged)
{
    const QString loneSurrogate = u"x"_s + QChar(0xD800) + u"y"_s;
    const QStringList sent = {
        u"Festa & <feira> de \"S. João\" 'já' > fim"_s,
        u"]]> <![CDATA[ x ]]> &amp; &#13; &lt;b&gt;"_s,
        u"Ação cultural: ç ã õ é ê í ó ú à À É Ç ñ ü ß € ½ º ª"_s,
        u"𝄞 música 🎭 teatro"_s,
        u"  espaços à volta\te um tab  "_s,
        u"linha 1\nlinha 2\n\nlinha 4"_s,
        u"<entidade><nif>999999990</nif></entidade>"_s,
        u"文字 עברית العربية Ελληνικά"_s,
        QString(),
        u"Ação\u00A0não-quebrável — “aspas” ‘simples’ …"_s,
        // Characters XML 1.0 cannot carry reach the server as U+FFFD instead of breaking the envelope.
        u"a\u0001b\u001Fc\uFFFEd"_s,
        loneSurrogate,
    };
    QStringList arrived = sent;
    arrived[10] = u"a\uFFFDb\uFFFDc\uFFFDd"_s;
    arrived[11] = u"x\uFFFDy"_s;
    roundTrip(sent, arrived);
}

TEST_F(Texts, LengthLimitsCountUtf16CodeUnitsAsTheFormDoes)
{
    const int ano = currentYear();
    signIn(kNifN, kEntityPwd, 1);
    ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, ano, u"2.0.1.9"_s), QString());
    const QString masks = u"🎭"_s.repeated(1000); // 2000 code units, the memo's limit
    const QString event = u"ã"_s.repeated(100);
    ASSERT_EQ(masks.size(), 2000);
    EXPECT_TRUE(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifN, u"a"_s, ano, 1, masks + u'x').startsWith(u"Erro"_s));
    EXPECT_TRUE(
        tv::GetIKZQData()
            ->InserirAtividades_Ano_Anterior(kNifN, event + u'x', u"l"_s, QDate(ano - 1, 1, 1), QString(), ano, 1)
            .startsWith(u"Erro"_s));
    EXPECT_EQ(tv::GetIKZQData()->InserirAtividades_Ano_Anterior(kNifN, event, u"l"_s, QDate(ano - 1, 1, 1), QString(),
                                                                ano, 1),
              QString());
    EXPECT_EQ(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 1, u"A"_s, 0), QString());
    for (QChar c : u"abcdefghi"_s)
        EXPECT_EQ(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifN, QString(c), ano, 1, masks), QString());
    ASSERT_EQ(tv::GetIKZQData()->Submeter(kNifN, kNifN, ano).size(), 33);
    EXPECT_EQ(record(tv::GetIKZQData()->LeAuto_Avaliacao(kNifN, u"i"_s, ano)).text(u"justificacao"), masks);
    EXPECT_EQ(record(tv::GetIKZQData()->LeAtividades_Ano_Anterior(kNifN, ano, 1)).text(u"evento"), event);
}

// Memos hold CR LF; the envelope and the records carry CR as "&#13;", so the texts come back as typed.
TEST_F(Texts, CarriageReturnsArriveUnchanged)
{
    QStringList sent;
    for (int k = 0; k < 12; ++k)
        sent << u"Linha %1\r\nsegunda linha\r\n\r\nquarta\rsó CR"_s.arg(k);
    roundTrip(sent, sent);
}

} // namespace
} // namespace e2e
