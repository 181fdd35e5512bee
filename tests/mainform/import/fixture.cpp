/*
 * Builds the import test fixture. SetUp fixes the environment (a clock in kAno, a comma decimal
 * separator, and docs and prog folders under a temporary root). It then installs a data-service
 * handler that records each call as an operation|param key, can make matching calls fail, and
 * answers from the scripted tables. Only after that does it create the form and forget the calls
 * made while the form was created. Helpers then sign in an entity or back-office session, run the
 * import command, or script a whole application's answers and files. TearDown removes the handler
 * and clears the form pointer before it destroys the form.
 */
#include "fixture.h"

#include "mainform/form/clearing.h"
#include "mainform/form/entity.h"
#include "mainform/form/kinds.h"
#include "platform/ui/application.h"

#include <QDir>

using namespace imptest;

namespace imptest {

QString rec(std::initializer_list<std::pair<const char *, QString>> fields)
{
    // Each pair becomes one element, in the order given under an "r" record. An empty list gives a
    // record with no fields.
    tv::xml::RecordWriter w(u"r");
    for (const auto &[name, text] : fields)
        w.add(QString::fromLatin1(name), text);
    return w.text();
}

} // namespace imptest

void ImportTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("docs")) && QDir(root.path()).mkpath(QStringLiteral("prog")));
    // With the clock pinned to a moment in kAno, any code reading the current time sees the
    // import's year on every run.
    tv::env().setFixedNow(QDateTime(QDate(kAno, 3, 10), QTime(10, 0)));
    // The comma separator matches the scripted money texts, such as "1234,50".
    tv::env().setDecimalSeparator(QLatin1Char(','));
    tv::env().setDocumentsFolder(root.filePath(QStringLiteral("docs")));
    tv::env().setProgramFolder(root.filePath(QStringLiteral("prog")));

    tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
        QStringList key{c.operation};
        for (const auto &p : c.params)
            key << p.text;
        const QString k = key.join(QLatin1Char('|'));
        calls << k;
        // onCall runs before the failure check, so a test also sees the calls that are about to
        // fail.
        if (onCall)
            onCall(k);
        // An empty prefix makes no call fail, and the counter is not touched. Otherwise the
        // counter counts every matching call. With after = 2, the matching calls that find the
        // counter at 0 and 1 succeed, and every matching call after them fails as a transport
        // error.
        if (!m_failOn.isEmpty() && k.startsWith(m_failOn) && m_failed++ >= m_failAfter)
            throw tv::ServiceError(QStringLiteral("Connection refused - URL:http://127.0.0.1:1/ - SOAPAction:") +
                                       c.operation,
                                   tv::ServiceError::Kind::Transport);
        // A DownloadFile key with no scripted content throws a fault-kind error. This is a
        // different kind from the transport failure above, so tests can tell the two apart.
        if (c.operation == QLatin1String("DownloadFile")) {
            const auto it = m_files.constFind(k);
            if (it == m_files.cend())
                throw tv::ServiceError(u8("Ficheiro não encontrado."), tv::ServiceError::Kind::Fault);
            return tv::service::fileAnswer(*it);
        }
        // A key that was never scripted gets QHash's default value, an empty text.
        return tv::service::textAnswer(m_answers.value(k));
    });

    form = std::make_unique<TTabbedForm>();
    // The global is set before FormCreate runs, so it already points at this form during creation.
    TabbedForm = form.get();
    form->FormCreate(*form);
    // Calls made while the form was created are dropped, so tests count only their own calls.
    calls.clear();
}

void ImportTest::TearDown()
{
    // The handler is removed first, and the global is cleared before reset, so it never holds a
    // deleted form.
    tv::service::setCallHandler({});
    TabbedForm = nullptr;
    form.reset();
}

void ImportTest::file(const QString &type, const QString &name, const QByteArray &bytes, int year)
{
    // The key follows the handler's order for DownloadFile: name, NIF, type and year. For example,
    // type T002 with name "Estatutos_0.pdf" gives
    // "DownloadFile|Estatutos_0.pdf|123456789|T002|2026".
    m_files.insert(QStringList{QStringLiteral("DownloadFile"), name, kNif, type, QString::number(year)}.join(u'|'),
                   bytes);
}

void ImportTest::noFile(const QString &type, const QString &name)
{
    // Only the kAno entry is removed, so content scripted for another year stays.
    m_files.remove(QStringList{QStringLiteral("DownloadFile"), name, kNif, type, QString::number(kAno)}.join(u'|'));
}

int ImportTest::callsOf(const QString &operation) const
{
    int n = 0;
    for (const QString &c : calls)
        n += c.section(QLatin1Char('|'), 0, 0) == operation;
    return n;
}

bool ImportTest::called(const QString &keyPrefix) const
{
    for (const QString &c : calls)
        if (c.startsWith(keyPrefix))
            return true;
    return false;
}

QString ImportTest::entityFolder() const
{
    // The path always uses kAno. A run under another vAno writes to a sibling folder that this
    // helper does not return.
    return root.filePath(QStringLiteral("docs/TessariaVavevide/%1/%2").arg(kAno).arg(kNif));
}

const QStringList &ImportTest::toolbar()
{
    static const QStringList names = {
        QStringLiteral("Image1"),   QStringLiteral("Image2"),   QStringLiteral("Image3"),
        QStringLiteral("Image3a"),  QStringLiteral("Image4"),   QStringLiteral("Image5"),
        QStringLiteral("Image5a"),  QStringLiteral("Image6"),   QStringLiteral("Image6a"),
        QStringLiteral("Image7"),   QStringLiteral("Image9"),   QStringLiteral("Image10"),
        QStringLiteral("Img2"),     QStringLiteral("Label333"), QStringLiteral("Label1"),
        QStringLiteral("Label2"),   QStringLiteral("Label3"),   QStringLiteral("Label4"),
        QStringLiteral("Label5"),   QStringLiteral("Label6"),   QStringLiteral("Label7"),
        QStringLiteral("Label106"), QStringLiteral("Label108"), QStringLiteral("BInicioSessao"),
    };
    return names;
}

void ImportTest::signInEntity(QChar kind)
{
    // The session is built directly in the form's fields, without sign-in calls: TipoUser is 0 and
    // the kind letter becomes cTipoEntidade.
    form->cSessaoIniciada = true;
    form->TipoUser = 0;
    form->cTipoEntidade = QString(kind);
    form->vAno = kAno;
    get<tv::Label>("LContribuinte").setText(kNif);
    edit("ENIF").setText(kNif);
    // 'E' gives the layout with equipment management, and any other letter gives the one without
    // it.
    if (kind == QLatin1Char('E'))
        form->kinds().ComGestaoEquip();
    else
        form->kinds().SemGestaoEquip();
}

void ImportTest::signInBackOffice(QChar kind)
{
    form->cSessaoIniciada = true;
    // The back office is TipoUser 2 with uBO set, and the form is made read-only before the entity
    // is loaded.
    form->TipoUser = 2;
    form->uBO = true;
    form->vAno = kAno;
    form->clearing().SoLeitura(true);
    // The entity list's choice: the entity in the header and its data loaded, in the shape of its kind.
    get<tv::Label>("LContribuinte").setText(kNif);
    // LeEntidade goes through the scripted handler, so its calls are recorded. That is why calls
    // is cleared at the end.
    form->entity().LeEntidade(kNif);
    if (kind == QLatin1Char('E'))
        form->kinds().ComGestaoEquip();
    else
        form->kinds().SemGestaoEquip();
    get<tv::Component>("Image3a").setEnabled(false);
    get<tv::Component>("Label1").setEnabled(false);
    calls.clear();
}

bool ImportTest::runImport()
{
    // The Image7 click handler is called with no sender, and tv::guard's result is returned as it
    // is.
    return tv::guard([this] { form->Image7Click(nullptr); });
}

void ImportTest::scriptApplication()
{
    const QString n = kNif;
    const QString y = QString::number(kAno);
    // Joins the parts with '|' in the order given. That order must match the wire order of the
    // call's parameters, or the answer is never found.
    auto key = [](std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); };

    answer(key({u8("LeEntidade"), n}),
           rec({{"nif", n}, {"nomeentidade", u8("Associação Teste")}, {"tipoentidade", u8("N")}}));
    answer(key({u8("LeEntidadeHistorial"), n}), u8("Fundada em 1990."));
    // The spaces around the user's NIF are part of the scripted text.
    answer(key({u8("leSubmissoes"), n, y}),
           rec({{"data", u8("05-03-2026 14:30:07")}, {"utilizador", u8("  123456789     ")}}));

    answer(key({u8("LeModalidade_Candidatura"), n, y}),
           rec({{"anoscandidatura", u8("2")}, {"tipocandidatura", u8("T")}, {"numeroparticipacoes", u8("3")}}));
    answer(key({u8("LeEspacos_Trabalho"), n, u8("S"), y, u8("1")}),
           rec({{"morada", u8("Rua Direita, 1")}, {"tipoocupacao", u8("C")}, {"cedidocamara", u8("S")}}));
    answer(key({u8("LeEspacos_Trabalho"), n, u8("A"), y, u8("3")}),
           rec({{"morada", u8("Armazém")}, {"tipoocupacao", u8(" P ")}, {"cedidocamara", u8("N")}}));

    // There are three rows per list. Row i has activity date "1i-0i-2025" (row 1 gives
    // "11-01-2025") and participation date "2025-0i-2i". The activity year alternates: rows 1 and
    // 3 get kAno and row 2 gets kAno + 1. The budget is "1500,75", "2500,75" or "3500,75".
    for (int i = 1; i <= 3; ++i) {
        const QString r = QString::number(i);
        answer(key({u8("LeAtividades_Ano_Anterior"), n, y, r}),
               rec({{"evento", u8("Evento ") + r},
                    {"data", QStringLiteral("%1-0%2-2025").arg(10 + i).arg(i)},
                    {"local", u8("Local ") + r},
                    {"outrasinformacoes", u8("Info ") + r}}));
        answer(key({u8("LeParticipacoes_Eventos_Camara"), n, y, r}),
               rec({{"evento", u8("Participação ") + r},
                    {"data", QStringLiteral("2025-0%1-2%1").arg(i)},
                    {"local", u8("Largo ") + r},
                    {"outrasinformacoes", QString()}}));
        answer(key({u8("LeAtividades_A_Desenvolver"), n, y, r}),
               rec({{"acoesdesenvolver", u8("Ação ") + r},
                    {"prazosfasesexecucao", u8("Prazos ") + r},
                    {"meiosdivulgacaopromocao", u8("Meios ") + r},
                    {"parceriasintercambios", u8("Parcerias ") + r},
                    {"publicosdestinatarios", u8("Públicos ") + r},
                    {"outroselementosrelevantes", u8("Outros ") + r},
                    {"caracterizacao", u8("Caracterização ") + r},
                    {"objetivos", u8("Objetivos ") + r},
                    {"ano_atividade", QString::number(kAno + (i - 1) % 2)},
                    {"orcamento", r + u8("500,75")}}));
    }
    // The justification holds a CR LF line break inside the text.
    answer(key({u8("LeJustificacao_Candidatura"), n, y}), rec({{"justificacao", u8("Primeira linha\r\nSegunda")}}));
    answer(key({u8("LeApoio_Ano_Anterior"), n, y}), rec({{"fundoseuropeus", u8("0,00")},
                                                         {"administracaocentral", u8("1234,50")},
                                                         {"ocamarasrs", u8("0,10")},
                                                         {"ocamarasexrs", u8("0,00")},
                                                         {"jfreguesias", u8("10,00")},
                                                         {"mecenatopatrocinios", u8("1234567,89")},
                                                         {"outros", u8("5,00")},
                                                         {"total", u8("99,99")},
                                                         {"descricaooutros", u8("Rifas")}}));
    answer(key({u8("LeApoio_Ano_Anterior_Outros"), n, u8("1"), y}),
           rec({{"entidade", u8("Junta de Freguesia")}, {"tipoapoio", u8("Transporte")}}));
    answer(key({u8("LeApoio_Ano_Anterior_Outros"), n, u8("2"), y}),
           rec({{"entidade", u8("Escola")}, {"tipoapoio", u8("Sala")}}));

    // Year 1 and year 2 of the budget; the record's totals are wrong on purpose.
    answer(key({u8("LeOrcam_Apoio_Financeiro"), n, y, y}), rec({{"sld_anoanterior", u8("12,50")},
                                                                {"rec_quotizacoes", u8("100,00")},
                                                                {"rec_iniciativasrealizadas", u8("200,25")},
                                                                {"rec_subsidios", u8("1000,00")},
                                                                {"rec_total", u8("1,00")},
                                                                {"des_equipamento", u8("50,00")},
                                                                {"des_atividades", u8("300,00")},
                                                                {"des_publicidade", u8("2,68")},
                                                                {"des_total", u8("1,00")}}));
    // The second budget year has a key ending in kAno + 1 and carries only some of the fields.
    answer(key({u8("LeOrcam_Apoio_Financeiro"), n, y, QString::number(kAno + 1)}),
           rec({{"sld_anoanterior", u8("999,00")},
                {"rec_quotizacoes", u8("110,00")},
                {"des_equipamento", u8("999,00")},
                {"des_outrasdespesas", u8("7,00")}}));

    // There is one criterion per letter, a to i. Its value is the letter's offset from 'a' plus
    // 10, so a gives 10 and i gives 18.
    for (QChar c : u8("abcdefghi")) {
        answer(key({u8("LeAuto_Avaliacao"), n, QString(c), y}),
               rec({{"valor", QString::number(c.unicode() - 'a' + 10)}, {"justificacao", u8("Critério ") + c}}));
    }
    // Indicators T1 to T7 answer numero 2i (2 to 14) with an empty question.
    for (int i = 1; i <= 7; ++i) {
        const QString code = QStringLiteral("T%1").arg(i);
        answer(
            key({u8("LeApoio_Financeiro"), n, u8("T"), code, y}),
            rec({{"numero", QString::number(i * 2)}, {"questao", QString()}, {"justificacao", u8("Prova ") + code}}));
    }

    // T001 has a document at position 0, and T002 has documents at positions 0 and 1.
    answer(key({u8("LeDocumentos"), n, u8("T001"), y, u8("0")}), rec({{"nomeficheiro", u8("Cartão NIF.pdf")}}));
    answer(key({u8("LeDocumentos"), n, u8("T002"), y, u8("0")}), rec({{"nomeficheiro", u8("Estatutos_0.pdf")}}));
    answer(key({u8("LeDocumentos"), n, u8("T002"), y, u8("1")}), rec({{"nomeficheiro", u8("Estatutos_1.pdf")}}));
    // The length is given as 15, so the embedded NUL and CR LF stay in the content. Without the
    // length, the constructor would stop at the NUL.
    file(u8("T001"), u8("Cartão NIF.pdf"), QByteArray("%PDF cartao\0\r\n", 15));
    file(u8("T002"), u8("Estatutos_0.pdf"), QByteArray("estatutos 0"));
    file(u8("T002"), u8("Estatutos_1.pdf"), QByteArray("estatutos 1"));
}
