/*
 * Sets up each server test and drives a whole application through the server's calls, then reads
 * it back. ServerTest::SetUp starts a TestServer over a data folder in a temporary directory, lets
 * a derived test adjust its config through the virtual configure, and seeds two staff accounts,
 * two entities and the periods; the sign-in helpers log in from separate loopback addresses and
 * check the level each login answers. sendApplication issues the calls in a fixed order from
 * InicioSubmissao to Submeter, deriving every value from the Application's mark, modality, rows,
 * years and file count. expectApplication recomputes the same values and checks them against what
 * the server reads back, and also checks that nothing beyond what was sent answers. A value format
 * changed in one function needs the matching read-back format in the other.
 */
#include "fixture.h"

#include "service/budget.h"

#include <QDate>

namespace srvtest {

QString makeNif(int serial)
{
    // Builds eight digits: a leading 5, then the serial modulo 10,000,000 zero-padded to seven, so
    // serial 1 gives "50000001".
    QString n = QStringLiteral("5%1").arg(serial % 10000000, 7, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (n.at(i).unicode() - '0') * (9 - i);
    // For "50000001" the weighted sum is 5·9 + 1·2 = 47, 47 % 11 = 3 and the check digit is 8,
    // giving "500000018"; a remainder of 0 or 1 would give 11 or 10, and both become 0.
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    return n + QString::number(check);
}

// Seeding runs per test, and each fixture holds its own temporary folder, so every test starts
// from fresh data.
void ServerTest::SetUp()
{
    // Everything below writes into m_root, so an unusable temporary directory stops the test at
    // once.
    ASSERT_TRUE(m_root.isValid());
    // The callback forwards to the virtual configure, so a derived test can change the
    // ServerConfig; it captures this, tying the server to the fixture's lifetime.
    m_server = std::make_unique<kzq::TestServer>(dataDir(), [this](kzq::ServerConfig &c) { configure(c); });
    // The numeric argument matches the level that login later answers: 3 for admin and 2 for the
    // office account, as admin() and office() check.
    m_server->createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, QStringLiteral("admin123"));
    m_server->createAccount(QStringLiteral("servicos"), QStringLiteral("servicos"), 2, QStringLiteral("servicos1"));
    // Two entities of different kinds, N and E, share kEntityPwd; sendApplication writes back
    // whichever kind is stored.
    m_server->createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"), QStringLiteral("N"),
                           kEntityPwd);
    m_server->createEntity(kNif2, QStringLiteral("Associação Dois"), QStringLiteral("dois@exemplo.pt"),
                           QStringLiteral("E"), kEntityPwd);
    m_server->openPeriods();
}

void ServerTest::TearDown()
{
    // Stops the server while the temporary directory still exists; m_root is destroyed only later,
    // with the fixture.
    m_server.reset();
}

Wire ServerTest::admin() const
{
    Wire w = adminWire();
    // EXPECT rather than ASSERT: a wrong level is recorded, but the Wire is still returned and the
    // test goes on.
    EXPECT_EQ(w.login(QStringLiteral("admin"), QStringLiteral("admin123")), 3);
    return w;
}

Wire ServerTest::office() const
{
    Wire w = officeWire();
    EXPECT_EQ(w.login(QStringLiteral("servicos"), QStringLiteral("servicos1")), 2);
    return w;
}

Wire ServerTest::entity() const
{
    Wire w = entityWire();
    // Entities sign in with their tax number, and their login answers level 1.
    EXPECT_EQ(w.login(kNif, kEntityPwd), 1);
    return w;
}

Wire ServerTest::entity2() const
{
    Wire w = entity2Wire();
    EXPECT_EQ(w.login(kNif2, kEntityPwd), 1);
    return w;
}

Args entityArgs(const QString &nif, const QString &nome, const QString &email, const QString &tipo)
{
    // Fixed values apart from the four parameters. Several carry &, <, >, a query string, a
    // newline or non-ASCII letters, and DataPublicacaoEstatutos is empty, so all of them must
    // travel through whatever encoding the wire applies.
    return {{"NIF", nif},
            {"NomeEntidade", nome},
            {"NaturazaJuridica", QStringLiteral("Associação")},
            {"NISS", QStringLiteral("21234567893")},
            {"IBAN", QStringLiteral("PT50000201231234567890154")},
            {"Banco", QStringLiteral("Banco & Cª")},
            {"DiarioRepublica", QStringLiteral("DR 1")},
            {"RepresentanteLegal", QStringLiteral("Maria <Presidente>")},
            {"CargoOcupado", QStringLiteral("Presidente")},
            {"Site", QStringLiteral("https://exemplo.pt/?a=1&b=2")},
            {"UtilidadePublicaDiarioRep", QStringLiteral("UP 12")},
            {"MeritoVavevideDiarioRep", QStringLiteral("Mérito 7")},
            {"OutrasReferencias", QStringLiteral("Outras")},
            {"Morada", QStringLiteral("Rua Direita, 1")},
            {"CodigoPostal", QStringLiteral("1234-567")},
            {"DescricaoCodigoPostal", QStringLiteral("Selvora")},
            {"Freguesia", QStringLiteral("3")},
            {"Email", email},
            {"NomeContacto", QStringLiteral("João")},
            {"CargoOcupadoContacto", QStringLiteral("Secretário")},
            {"OutrosContactos", QStringLiteral("tel. 210000000")},
            {"TipoEntidade", tipo},
            {"DataUltimaContagem", QStringLiteral("2023-12-31")},
            {"DataConstituicao", QStringLiteral("1987-03-06")},
            {"DataPublicacaoEstatutos", QStringLiteral("")},
            {"Telefone1", QStringLiteral("210000001")},
            {"Telefone2", QStringLiteral("0")},
            {"NoSocios", QStringLiteral("120")},
            {"NoTrabAssalTempoInteiro", QStringLiteral("2")},
            {"NoTrabAssalTempoParcial", QStringLiteral("1")},
            {"Historial", QStringLiteral("Fundada em 1987.\nLinha dois & mais.")}};
}

namespace {

int yearOf(const Application &a)
{
    // An ano of 0 means the current calendar year, read on each call.
    return a.ano ? a.ano : QDate::currentDate().year();
}

QString codesEnd(QChar m)
{
    // D, C and O have indicator codes 1 to 5, and M, E, T, A and P have codes 1 to 7, giving 3·5 +
    // 5·7 = 50 codes. Any other letter yields an empty string, which toInt turns into 0, so no
    // indicators are sent or read for it.
    return QStringLiteral("MDETAPCO").contains(m) ? QString::number(QStringLiteral("DCO").contains(m) ? 5 : 7)
                                                  : QString();
}

bool yesNo(const QString &code)
{
    // These four codes are sent and expected with Questao "S" and Numero "0"; every other code has
    // an empty Questao and Numero 3·i.
    return code == QLatin1String("M7") || code == QLatin1String("E5") || code == QLatin1String("E6") ||
           code == QLatin1String("E7");
}

void ok(const Reply &r, const char *what)
{
    // A write call passes only when it succeeds and answers no text; the label names the call in
    // the failure message.
    EXPECT_TRUE(r.ok()) << what << ": " << r.status << " " << r.faultText.toStdString();
    EXPECT_EQ(r.text, QString()) << what;
}

} // namespace

QString sendApplication(const Wire &w, const QString &nif, const Application &a)
{
    const QString ano = QString::number(yearOf(a));
    const QString m = a.mark;
    // Opens the submission for this tax number and year before any Inserir call.
    ok(w.call("InicioSubmissao", {{"NIF", nif}, {"ANO", ano}, {"Versao", QStringLiteral("2.0.1.9")}}),
       "InicioSubmissao");
    // The email is fixed and the kind is passed empty here; the kind is replaced just below.
    Args ent = entityArgs(nif, QStringLiteral("Associação ") + m, QStringLiteral("um@exemplo.pt"), QString());
    {
        // The entity's stored kind goes back unchanged.
        const Reply e = w.call("LeEntidade", {{"NIF", nif}});
        // Copies the stored tipoentidade into the TipoEntidade argument, so InserirEntidade writes
        // back the kind the entity already has.
        const auto rec = record(e.text);
        for (auto &p : ent)
            if (p.first == QLatin1String("TipoEntidade"))
                p.second = rec.value(QStringLiteral("tipoentidade"));
    }
    ok(w.call("InserirEntidade", ent), "InserirEntidade");
    // TipoCandidatura carries the modality letter and AnosCandidatura the number of budget years;
    // expectApplication checks both.
    ok(w.call("InserirModalidade_Candidatura", {{"NIF", nif},
                                                {"ANO", ano},
                                                {"AnosCandidatura", QString::number(a.years)},
                                                {"TipoCandidatura", QString(a.modality)},
                                                {"NumeroParticipacoes", QStringLiteral("4")}}),
       "InserirModalidade_Candidatura");
    ok(w.call("InserirEspacos_Trabalho", {{"NIF", nif},
                                          {"Tipo", "S"},
                                          {"TipoOcupacao", "A"},
                                          {"CedidoCamara", "S"},
                                          {"Morada", "Sede " + m},
                                          {"ANO", ano},
                                          {"Linha", "1"}}),
       "InserirEspacos_Trabalho");
    // The second workspace row, of type E, is sent only when there is more than one row; otherwise
    // expectApplication expects row 2 to read back empty.
    if (a.rows > 1)
        ok(w.call("InserirEspacos_Trabalho", {{"NIF", nif},
                                              {"Tipo", "E"},
                                              {"TipoOcupacao", "C"},
                                              {"CedidoCamara", "N"},
                                              {"Morada", "Ensaio " + m},
                                              {"ANO", ano},
                                              {"Linha", "2"}}),
           "InserirEspacos_Trabalho 2");
    // The date is "2024-05-0" plus the row number, so only rows 1 to 9 form a valid day; row 3
    // gives 2024-05-03, which comes back as 03-05-2024.
    for (int i = 1; i <= a.rows; ++i) {
        const QString n = QString::number(i);
        // Both lists take the same columns, so one argument set serves each.
        for (const char *op : {"InserirAtividades_Ano_Anterior", "InserirParticipacoes_Eventos_Camara"})
            ok(w.call(op, {{"NIF", nif},
                           {"Evento", "Evento " + m + n},
                           {"Local", "Local " + m + n},
                           {"Data", QStringLiteral("2024-05-0") + n},
                           {"OutrasInformacoes", "Info " + m},
                           {"ANO", ano},
                           {"Numero", n}}),
               op);
        // Orcamento is sent with a decimal point, as 1500.75, and is expected back with a comma,
        // as 1500,75.
        ok(w.call("InserirAtividades_A_Desenvolver", {{"NIF", nif},
                                                      {"AcoesDesenvolver", "Ação " + m + n},
                                                      {"PrazosFasesExecucao", "Prazos"},
                                                      {"MeiosDivulgacaoPromocao", "Meios"},
                                                      {"ParceriasIntercambios", "Parcerias"},
                                                      {"PublicosDestinatarios", "Públicos"},
                                                      {"OutrosElementosRelevantes", "Outros"},
                                                      {"Caracterizacao", "Caracterização"},
                                                      {"Objetivos", "Objetivos"},
                                                      {"ANO", ano},
                                                      {"Numero", n},
                                                      {"Ano_Atividade", ano},
                                                      {"Orcamento", QStringLiteral("1500.75")}}),
           "InserirAtividades_A_Desenvolver");
        ok(w.call(
               "InserirApoio_Ano_Anterior_Outros",
               {{"NIF", nif}, {"Entidade", "Junta " + m + n}, {"TipoApoio", "Logístico"}, {"ANO", ano}, {"Linha", n}}),
           "InserirApoio_Ano_Anterior_Outros");
    }
    ok(w.call("InserirJustificacao_Candidatura", {{"NIF", nif}, {"ANO", ano}, {"Justificacao", "Porque " + m}}),
       "InserirJustificacao_Candidatura");
    // Amounts with fewer than two decimals check the read-back formatting: 1234.5 returns as
    // 1234,50 and 0.1 as 0,10. Total equals the sum of the parts.
    ok(w.call("InserirApoio_Ano_Anterior", {{"NIF", nif},
                                            {"ANO", ano},
                                            {"FundosEuropeus", "0"},
                                            {"AdministracaoCentral", "1234.5"},
                                            {"OCamarasRS", "0.1"},
                                            {"OCamarasExRS", "0"},
                                            {"JFreguesias", "10"},
                                            {"MecenatoPatrocinios", "0"},
                                            {"Outros", "0"},
                                            {"Total", "1244.6"},
                                            {"DescricaoOutros", "Nada " + m}}),
       "InserirApoio_Ano_Anterior");
    for (int y = 0; y < a.years; ++y) {
        Args b = {{"NIF", nif}, {"ANO", ano}, {"AnoReferencia", QString::number(yearOf(a) + y)}};
        int i = 0;
        for (const tv::service::BudgetField &f : tv::service::kBudgetFields)
            b.append({QString(f.param()), QString::number(i++ + y * 100) + QStringLiteral(".25")});
        ok(w.call("InserirOrcam_Apoio_Financeiro", b), "InserirOrcam_Apoio_Financeiro");
    }
    // Nine criteria, ids a to i, with values 10 to 18 and a text that names the criterion and the
    // mark.
    for (char c = 'a'; c <= 'i'; ++c)
        ok(w.call("InserirAuto_Avaliacao", {{"NIF", nif},
                                            {"id", QString(QLatin1Char(c))},
                                            {"ANO", ano},
                                            {"Valor", QString::number(c - 'a' + 10)},
                                            {"Justificacao", QStringLiteral("Crit %1 %2").arg(QLatin1Char(c)).arg(m)}}),
           "InserirAuto_Avaliacao");
    // For a modality outside MDETAPCO, last is 0 and the loop sends nothing.
    const int last = codesEnd(a.modality).toInt();
    for (int i = 1; i <= last; ++i) {
        const QString code = a.modality + QString::number(i);
        ok(w.call("InserirApoio_Financeiro", {{"NIF", nif},
                                              {"TipoEntidade", QString(a.modality)},
                                              {"Codigo", code},
                                              {"Questao", yesNo(code) ? QStringLiteral("S") : QString()},
                                              {"ANO", ano},
                                              {"Numero", yesNo(code) ? QStringLiteral("0") : QString::number(i * 3)},
                                              {"Justificacao", "Ind " + code + m}}),
           "InserirApoio_Financeiro");
    }
    auto upload = [&](const QString &tipo, const QString &name, int contador) {
        // The payload starts with the file name and the mark, so each file is distinct, and ends
        // with CR LF, "--x", a NUL and a 0xFF byte. The explicit length 7 is needed because the
        // embedded NUL would otherwise end the literal early.
        const QByteArray bytes = (QStringLiteral("%1|%2|").arg(name, m)).toUtf8() + QByteArray("\r\n--x\0\xff", 7);
        // The bytes travel as the call's attachment; UploadFile must answer the text true, unlike
        // the Inserir calls, which answer nothing.
        const Reply u = w.call("UploadFile", {{"afilename", name}, {"NIF", nif}, {"Tipo", tipo}, {"ANO", ano}}, &bytes);
        EXPECT_TRUE(u.ok() && u.text == QLatin1String("true"))
            << "UploadFile " << name.toStdString() << " " << u.faultText.toStdString();
        // Registers the uploaded name under the list id and its Contador; LeDocumentos reads it
        // back by the same id and counter.
        ok(w.call("InserirDocumentos", {{"NIF", nif},
                                        {"id", tipo},
                                        {"NomeFicheiro", name},
                                        {"Localizacao", QStringLiteral("C:\\Users\\x\\")},
                                        {"ANO", ano},
                                        {"Contador", QString::number(contador)}}),
           "InserirDocumentos");
    };
    // List T001 gets one file at counter 0; list T002 gets multiFiles files, with Ata 1.pdf at
    // counter 0 and the rest upward.
    upload(QStringLiteral("T001"), QStringLiteral("Número de Identificação Fiscal.pdf"), 0);
    for (int i = 0; i < a.multiFiles; ++i)
        upload(QStringLiteral("T002"), QStringLiteral("Ata %1.pdf").arg(i + 1), i);
    // Without submit, everything is written but Submeter is never called, and the empty string is
    // returned.
    if (!a.submit)
        return QString();
    // Both Utilizador and NIF carry the tax number; the reply text goes back to the caller
    // unchecked.
    const Reply s = w.call("Submeter", {{"Utilizador", nif}, {"NIF", nif}, {"ANO", ano}});
    EXPECT_TRUE(s.ok()) << s.faultText.toStdString();
    return s.text;
}

// Compares every record with the values sendApplication derived, in the server's read formats:
// decimals with a comma and two places, and dates as day-month-year. It also requires that nothing
// beyond the sent rows, years, modality or files answers, which exposes leftovers of an earlier,
// larger submission.
void expectApplication(const Wire &w, const QString &nif, const Application &a)
{
    const QString ano = QString::number(yearOf(a));
    const QString m = a.mark;
    auto rec = [&](const char *op, const Args &args) {
        const Reply r = w.call(op, args);
        EXPECT_TRUE(r.ok()) << op << " " << r.faultText.toStdString();
        // An empty reply becomes an empty map, so value() on a missing record gives an empty
        // string instead of parsing nothing.
        return r.text.isEmpty() ? QMap<QString, QString>() : record(r.text);
    };
    auto none = [&](const char *op, const Args &args) {
        const Reply r = w.call(op, args);
        EXPECT_TRUE(r.ok()) << op;
        // A read past the last row must succeed and carry no text at all.
        EXPECT_EQ(r.text, QString()) << op << " should have ended the rows";
    };
    const auto mod = rec("LeModalidade_Candidatura", {{"NIF", nif}, {"ANO", ano}});
    EXPECT_EQ(mod.value("tipocandidatura"), QString(a.modality));
    EXPECT_EQ(mod.value("anoscandidatura"), QString::number(a.years));
    EXPECT_EQ(mod.value("numeroparticipacoes"), QStringLiteral("4"));
    const auto sede = rec("LeEspacos_Trabalho", {{"NIF", nif}, {"Tipo", "S"}, {"ANO", ano}, {"Linha", "1"}});
    EXPECT_EQ(sede.value("morada"), "Sede " + m);
    EXPECT_EQ(sede.value("cedidocamara"), QStringLiteral("S"));
    // Row 2 is read even when only one row was sent; rec then gives an empty map, and the expected
    // address is empty.
    const auto ens = rec("LeEspacos_Trabalho", {{"NIF", nif}, {"Tipo", "E"}, {"ANO", ano}, {"Linha", "2"}});
    EXPECT_EQ(ens.value("morada"), a.rows > 1 ? "Ensaio " + m : QString());
    for (int i = 1; i <= a.rows; ++i) {
        const QString n = QString::number(i);
        for (const char *op : {"LeAtividades_Ano_Anterior", "LeParticipacoes_Eventos_Camara"}) {
            const auto r = rec(op, {{"NIF", nif}, {"ANO", ano}, {"Numero", n}});
            EXPECT_EQ(r.value("evento"), "Evento " + m + n) << op;
            EXPECT_EQ(r.value("local"), "Local " + m + n) << op;
            EXPECT_EQ(r.value("data"), QStringLiteral("0%1-05-2024").arg(n)) << op;
        }
        const auto d = rec("LeAtividades_A_Desenvolver", {{"NIF", nif}, {"ANO", ano}, {"Numero", n}});
        EXPECT_EQ(d.value("acoesdesenvolver"), "Ação " + m + n);
        EXPECT_EQ(d.value("orcamento"), QStringLiteral("1500,75"));
        EXPECT_EQ(d.value("ano_atividade"), ano);
        const auto o = rec("LeApoio_Ano_Anterior_Outros", {{"NIF", nif}, {"Linha", n}, {"ANO", ano}});
        EXPECT_EQ(o.value("entidade"), "Junta " + m + n);
    }
    // Row rows + 1 of each list must be absent, so a resubmission with fewer rows keeps none of
    // the old ones.
    const QString after = QString::number(a.rows + 1);
    none("LeAtividades_Ano_Anterior", {{"NIF", nif}, {"ANO", ano}, {"Numero", after}});
    none("LeParticipacoes_Eventos_Camara", {{"NIF", nif}, {"ANO", ano}, {"Numero", after}});
    none("LeAtividades_A_Desenvolver", {{"NIF", nif}, {"ANO", ano}, {"Numero", after}});
    none("LeApoio_Ano_Anterior_Outros", {{"NIF", nif}, {"Linha", after}, {"ANO", ano}});
    EXPECT_EQ(rec("LeJustificacao_Candidatura", {{"NIF", nif}, {"ANO", ano}}).value("justificacao"), "Porque " + m);
    const auto sup = rec("LeApoio_Ano_Anterior", {{"NIF", nif}, {"ANO", ano}});
    EXPECT_EQ(sup.value("administracaocentral"), QStringLiteral("1234,50"));
    EXPECT_EQ(sup.value("ocamarasrs"), QStringLiteral("0,10"));
    EXPECT_EQ(sup.value("fundoseuropeus"), QStringLiteral("0,00"));
    EXPECT_EQ(sup.value("total"), QStringLiteral("1244,60"));
    // Always three years, however many were sent: any year at or past a.years must read empty.
    for (int y = 0; y < 3; ++y) {
        const auto b = rec("LeOrcam_Apoio_Financeiro",
                           {{"NIF", nif}, {"ANO", ano}, {"AnoReferencia", QString::number(yearOf(a) + y)}});
        if (y < a.years) {
            // By the sending scheme, sld_anoanterior is index 0, des_equipamento index 12 and
            // total index 20, so the second year expects 100,25, 112,25 and 120,25; each record
            // must have 21 columns.
            EXPECT_EQ(b.value("sld_anoanterior"), QStringLiteral("%1,25").arg(y * 100));
            EXPECT_EQ(b.value("des_equipamento"), QStringLiteral("%1,25").arg(12 + y * 100));
            EXPECT_EQ(b.value("total"), QStringLiteral("%1,25").arg(20 + y * 100));
            EXPECT_EQ(b.size(), 21);
        } else {
            EXPECT_TRUE(b.isEmpty()) << "budget year " << y + 1 << " left from an earlier submission";
        }
    }
    for (char c = 'a'; c <= 'i'; ++c) {
        const auto r = rec("LeAuto_Avaliacao", {{"NIF", nif}, {"id", QString(QLatin1Char(c))}, {"ANO", ano}});
        EXPECT_EQ(r.value("valor"), QString::number(c - 'a' + 10));
        EXPECT_EQ(r.value("justificacao"), QStringLiteral("Crit %1 %2").arg(QLatin1Char(c)).arg(m));
    }
    // All fifty indicators are read: only the sent modality answers.
    for (QChar mod : QStringLiteral("MDETAPCO")) {
        // codesEnd gives the same bound as when sending, so the sent modality's codes are checked
        // value by value.
        for (int i = 1; i <= codesEnd(mod).toInt(); ++i) {
            const QString code = mod + QString::number(i);
            const auto r = rec("LeApoio_Financeiro",
                               {{"NIF", nif}, {"TipoEntidade", QString(mod)}, {"Codigo", code}, {"ANO", ano}});
            if (mod != a.modality) {
                EXPECT_TRUE(r.isEmpty()) << code.toStdString() << " of another modality";
                continue;
            }
            EXPECT_EQ(r.value("numero"), yesNo(code) ? QStringLiteral("0") : QString::number(i * 3));
            EXPECT_EQ(r.value("questao"), yesNo(code) ? QStringLiteral("S") : QString());
            EXPECT_EQ(r.value("justificacao"), "Ind " + code + m);
        }
    }
    auto doc = [&](const QString &tipo, int contador) {
        return rec("LeDocumentos", {{"NIF", nif}, {"id", tipo}, {"ANO", ano}, {"Contador", QString::number(contador)}})
            .value("nomeficheiro");
    };
    auto download = [&](const QString &tipo, const QString &name) {
        const Reply r = w.call("DownloadFile", {{"afilename", name}, {"NIF", nif}, {"Tipo", tipo}, {"ANO", ano}});
        EXPECT_TRUE(r.ok()) << name.toStdString() << " " << r.faultText.toStdString();
        // The downloaded bytes must equal the uploaded ones exactly, including the NUL and the
        // 0xFF byte.
        EXPECT_EQ(r.file, (QStringLiteral("%1|%2|").arg(name, m)).toUtf8() + QByteArray("\r\n--x\0\xff", 7));
    };
    EXPECT_EQ(doc(QStringLiteral("T001"), 0), QStringLiteral("Número de Identificação Fiscal.pdf"));
    download(QStringLiteral("T001"), QStringLiteral("Número de Identificação Fiscal.pdf"));
    for (int i = 0; i < a.multiFiles; ++i) {
        EXPECT_EQ(doc(QStringLiteral("T002"), i), QStringLiteral("Ata %1.pdf").arg(i + 1));
        download(QStringLiteral("T002"), QStringLiteral("Ata %1.pdf").arg(i + 1));
    }
    // The counter after the last sent file must hold no name.
    EXPECT_EQ(doc(QStringLiteral("T002"), a.multiFiles), QString());
    // Ata files numbered multiFiles + 1 through 3 must not be served. With the default of three
    // files the loop checks nothing; with multiFiles of 1 it checks Ata 2 and Ata 3.
    for (int i = a.multiFiles; i < 3; ++i) {
        const Reply r = w.call(
            "DownloadFile",
            {{"afilename", QStringLiteral("Ata %1.pdf").arg(i + 1)}, {"NIF", nif}, {"Tipo", "T002"}, {"ANO", ano}});
        EXPECT_TRUE(r.isFault) << "file of an earlier submission still served";
    }
}

} // namespace srvtest
