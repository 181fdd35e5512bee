// Entities: creation and changes by the back office, and the entity list read with its cursor.
#include "e2e_fixture.h"

#include <QSet>

namespace e2e {
namespace {

using Entities = E2ETest;

TEST_F(Entities, BackOfficeCreatesAnEntityAndChangesItsKindAndEmail)
{
    signIn(kOffice, kOfficePwd, 2);
    const QString nif = makeNif(777);
    // As the creation form sends it: three texts, the kind, the dates of today and the rest empty.
    tv::EntityBlock e;
    e.NIF = nif;
    e.NomeEntidade = u"Sociedade Filarmónica & Recreativa"_s;
    e.Email = u"filarmonica@exemplo.pt"_s;
    e.TipoEntidade = u"E"_s;
    e.DataUltimaContagem = e.DataConstituicao = e.DataPublicacaoEstatutos = QDate::currentDate();
    ASSERT_EQ(tv::GetIKZQData()->InserirEntidadeNova(e), QString());
    const QString again = tv::GetIKZQData()->InserirEntidadeNova(e);
    EXPECT_TRUE(again.startsWith(u"Erro"_s)) << again.toStdString();
    tv::EntityBlock badNif = e;
    badNif.NIF = u"123456780"_s;
    EXPECT_TRUE(tv::GetIKZQData()->InserirEntidadeNova(badNif).startsWith(u"Erro"_s));

    auto read = [&] { return record(tv::GetIKZQData()->LeEntidade(nif)); };
    auto r = read();
    EXPECT_EQ(r.text(u"nif"), nif);
    EXPECT_EQ(r.text(u"nomeentidade"), e.NomeEntidade);
    EXPECT_EQ(r.text(u"email"), e.Email);
    EXPECT_EQ(r.text(u"tipoentidade"), u"E"_s);
    // The placeholder dates are not kept: the entity fills them in on its own form.
    EXPECT_EQ(r.text(u"dataconstituicao"), QString());
    EXPECT_EQ(r.integer(u"nosocios"), 0);
    EXPECT_EQ(tv::GetIKZQData()->LeEntidadeHistorial(nif), QString());
    EXPECT_EQ(tv::GetIKZQData()->LeEntidade(QString()), QString()); // the change forms may ask with an empty NIF

    EXPECT_EQ(tv::GetIKZQData()->AlteraTipoEntidade(nif, u"N"_s), QString());
    EXPECT_EQ(read().text(u"tipoentidade"), u"N"_s);
    EXPECT_EQ(tv::GetIKZQData()->AlteraEMailEntidade(nif, u"secretaria@exemplo.pt"_s), QString());
    EXPECT_EQ(read().text(u"email"), u"secretaria@exemplo.pt"_s);

    const QString refusals[] = {
        tv::GetIKZQData()->AlteraTipoEntidade(nif, u"X"_s),
        tv::GetIKZQData()->AlteraTipoEntidade(u"999999990"_s, u"E"_s),
        tv::GetIKZQData()->AlteraEMailEntidade(nif, u"não é um endereço"_s),
        tv::GetIKZQData()->AlteraEMailEntidade(nif, QString(45, u'a') + u"@exemplo.pt"_s), // more than 50
    };
    for (const QString &answer : refusals)
        EXPECT_TRUE(answer.startsWith(u"Erro"_s)) << answer.toStdString();
    r = read();
    EXPECT_EQ(r.text(u"tipoentidade"), u"N"_s);
    EXPECT_EQ(r.text(u"email"), u"secretaria@exemplo.pt"_s);
}

TEST_F(Entities, KindChangedByTheBackOfficeStopsTheEntitysNextSubmission)
{
    signIn(kOffice, kOfficePwd, 2);
    ASSERT_EQ(tv::GetIKZQData()->AlteraTipoEntidade(kNifN, u"E"_s), QString());
    // The entity's form still has the kind it signed in with.
    signIn(kNifN, kEntityPwd, 1);
    ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.9"_s), QString());
    tv::EntityBlock e;
    e.NIF = kNifN;
    e.NomeEntidade = u"Associação Um"_s;
    e.Email = u"um@exemplo.pt"_s;
    e.TipoEntidade = u"N"_s;
    const QString answer = tv::GetIKZQData()->InserirEntidade(e);
    EXPECT_TRUE(answer.startsWith(u"Erro"_s)) << answer.toStdString();
    e.TipoEntidade = u"E"_s;
    e.Historial = u"Nova história"_s;
    EXPECT_EQ(tv::GetIKZQData()->InserirEntidade(e), QString());
    // Accepted, it waits with the draft: the entity changes only when the submission is closed.
    EXPECT_EQ(tv::GetIKZQData()->LeEntidadeHistorial(kNifN), QString());
}

TEST_F(Entities, EntityListWalksEveryEntityOnceWithTheCursor)
{
    QStringList expected{kNifN, kNifE};
    for (int i = 0; i < 5; ++i) {
        expected << makeNif(900 - i * 37);
        server().createEntity(expected.last(), u"Entidade %1"_s.arg(i), u"e%1@exemplo.pt"_s.arg(i),
                              i % 2 ? u"E"_s : u"N"_s, kEntityPwd);
    }
    std::sort(expected.begin(), expected.end());

    // One entity signs in and submits this year; the list shows its last use and submission.
    signIn(kNifN, kEntityPwd, 1);
    Application a;
    a.rows = 1;
    a.years = 1;
    a.multiFiles = 0;
    const QString closing = sendApplication(kNifN, a, workFolder());
    ASSERT_EQ(closing.size(), 33) << closing.toStdString();

    signIn(kOffice, kOfficePwd, 2);
    QStringList seen;
    QString cursor;
    for (int guard = 0; guard < 100; ++guard) {
        const QString answer = tv::GetIKZQData()->LeEntidadeSeq(cursor, currentYear());
        if (answer.isEmpty())
            break;
        const auto r = record(answer);
        cursor = r.text(u"nif").left(9);
        ASSERT_FALSE(seen.contains(cursor)) << "cursor repeated " << cursor.toStdString();
        seen << cursor;
        EXPECT_TRUE(r.text(u"tipoentidade") == u"E"_s || r.text(u"tipoentidade") == u"N"_s);
        EXPECT_FALSE(r.text(u"nomeentidade").isEmpty());
        const QString use = r.text(u"ultima_utilizacao");
        const QString sub = r.text(u"ultima_submissao");
        if (cursor == kNifN) {
            EXPECT_EQ(use.size(), 19) << use.toStdString();
            EXPECT_TRUE(r.dateTime(u"ultima_utilizacao").isValid());
            EXPECT_EQ(sub, closing.mid(14));
        } else {
            EXPECT_EQ(use, QString());
            EXPECT_EQ(sub, QString());
        }
    }
    EXPECT_EQ(seen, expected); // in order, every entity once, never an account of the back office

    // Another year: the submission and the use of this year are not shown.
    const auto other = record(tv::GetIKZQData()->LeEntidadeSeq(QString(), currentYear() - 1));
    EXPECT_EQ(other.text(u"nif"), expected.first());
    EXPECT_EQ(record(tv::GetIKZQData()->LeEntidadeSeq(kNifN.left(8), currentYear() - 1)).text(u"ultima_submissao"),
              QString());
}

} // namespace
} // namespace e2e
