// Loading an entity from scripted service answers, and picking one in the entity list.
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/form/entity.h"
#include "service/serviceerror.h"
#include <QDir>
#include <QFile>
#include <map>

namespace {

// Every scripted answer, folder path and expected call text below uses this tax number.
const QString kNif = QStringLiteral("500000000");

// Builds an entity record as XML from the default fields, with over replacing a field or adding
// one not in the defaults, as telefone2 is. For example {"telefone2", "0"} adds an element whose
// text is 0.
QString entityRecord(const std::map<QString, QString> &over = {})
{
    std::map<QString, QString> f = {
        {u8("nomeentidade"), u8("Associação Cultural Um")},
        {u8("nif"), kNif},
        {u8("naturazajuridica"), u8("Associação")},
        {u8("niss"), u8("12345678901")},
        {u8("iban"), u8("PT50000201231234567890154")},
        {u8("banco"), u8("Banco Um")},
        {u8("codigopostal"), u8("3000-123")},
        {u8("descricaocodigopostal"), u8("SELVORA")},
        {u8("freguesia"), u8("5")},
        {u8("email"), u8("um@exemplo.pt")},
        {u8("tipoentidade"), u8("E")},
        {u8("dataconstituicao"), u8("07-03-2019")},
        {u8("datapublicacaoestatutos"), u8("2019-04-01")},
        {u8("dataultimacontagem"), QString()},
        {u8("telefone1"), u8("239000000")},
        {u8("nosocios"), u8("120")},
        {u8("notrabassaltempointeiro"), u8("2")},
        {u8("notrabassaltempoparcial"), u8("3")},
        {u8("outroscontactos"), u8("Sede aberta aos sábados")},
    };
    // operator[] replaces a value that exists and inserts a key that does not; an empty override
    // gives an empty element and does not remove the field.
    for (const auto &[k, v] : over)
        f[k] = v;
    QString xml = u8("<entidade>");
    // std::map yields the elements in key order, not in the order listed above; values are
    // HTML-escaped and keys are not.
    for (const auto &[k, v] : f)
        xml += u8("<") + k + u8(">") + v.toHtmlEscaped() + u8("</") + k + u8(">");
    return xml + u8("</entidade>");
}

QString docRecord(const QString &name)
{
    // The name is inserted without escaping.
    return u8("<documento><nomeficheiro>") + name + u8("</nomeficheiro></documento>");
}

} // namespace

// Fixture that scripts the service answers from hash tables the tests fill, so each test only
// inserts the rows it needs.
class EntityTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The year must match the 2026 used by folder() and by the keys the tests insert.
        form->vAno = 2026;
        text(u8("LeEntidade"), entityRecord());
        text(u8("LeEntidadeHistorial"), u8("Fundada em 1990.\r\nGrupo coral."));
        // Documents by (type, year, row); files by stored name (a missing name fails the download).
        answers[u8("LeDocumentos")] = [this](const tv::service::ServiceCall &c) {
            const QStringList p = params(c);
            // The key is built from the second to fourth parameters (type, year, row); a key not
            // in docs gives an empty answer, which the loads below treat as the end of that type's
            // rows for that year.
            return tv::service::textAnswer(docs.value(p[1] + u8("/") + p[2] + u8("/") + p[3]));
        };
        answers[u8("DownloadFile")] = [this](const tv::service::ServiceCall &c) -> tv::soap::CallResult {
            const QStringList p = params(c);
            // A name with no stored content throws a service fault, so the load must survive a
            // failed download.
            if (!files.contains(p[0]))
                throw tv::ServiceError(u8("Ficheiro inexistente"), tv::ServiceError::Kind::Fault);
            return tv::service::fileAnswer(files.value(p[0]));
        };
        answers[u8("LeModalidade_Candidatura")] = [this](const tv::service::ServiceCall &c) {
            // The modality is looked up only by the second parameter, the year.
            return tv::service::textAnswer(modality.value(params(c)[1]));
        };
        answers[u8("LeEspacos_Trabalho")] = [this](const tv::service::ServiceCall &c) {
            const QStringList p = params(c);
            // Work spaces use the same type/year/row key, such as "S/2026/1".
            return tv::service::textAnswer(spaces.value(p[1] + u8("/") + p[2] + u8("/") + p[3]));
        };
    }
    // Registers one document row and, only for non-null content, its file. The default QByteArray
    // is null, so document("T003", 2026, 0, "escritura.pdf") lists a file whose download throws.
    void document(const char *type, int year, int row, const QString &name, const QByteArray &content = {})
    {
        docs.insert(QString::fromLatin1(type) + u8("/") + QString::number(year) + u8("/") + QString::number(row),
                    docRecord(name));
        if (!content.isNull())
            files.insert(name, content);
    }
    // The entity's folder under the documents path, matching the year set in SetUp.
    QString folder() const { return documents.path() + u8("/TessariaVavevide/2026/") + kNif; }
    // Returns each LeDocumentos call text without its name, its first argument and its last
    // character. For example, X(a,T002,2026,1) gives T002,2026,1.
    QStringList docsCalls() const
    {
        QStringList out;
        for (const QString &c : callsOf(u8("LeDocumentos")))
            out << c.mid(c.indexOf(QLatin1Char(',')) + 1).chopped(1);
        return out;
    }

    QHash<QString, QString> docs, modality, spaces;
    QHash<QString, QByteArray> files;
};

TEST_F(EntityTest, RecordFillsTheIdentificationControls)
{
    form->entity().LeEntidade(kNif);
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Cultural Um"));
    EXPECT_EQ(edit("ENIF").text(), kNif);
    EXPECT_EQ(edit("EIBAN").text(), u8("PT50000201231234567890154"));
    // The stored "3000-123" is split at the dash into the two postal code edits.
    EXPECT_EQ(edit("ECodigoPostal1").text(), u8("3000"));
    EXPECT_EQ(edit("ECodigoPostal2").text(), u8("123"));
    // The parish number is used directly as the item index.
    EXPECT_EQ(get<tv::ComboBox>("EFreguesia").itemIndex(), 5);
    // The constitution date arrives as dd-MM-yyyy and the publication date as yyyy-MM-dd, and both
    // are read.
    EXPECT_EQ(get<tv::DateEdit>("EDataConstituicao").date(), QDate(2019, 3, 7));
    EXPECT_EQ(get<tv::DateEdit>("EDataPublicacaoEstatutos").date(), QDate(2019, 4, 1));
    EXPECT_EQ(number("ENoSocios").text(), u8("120"));
    EXPECT_EQ(memo("EOutrosContactos").text(), u8("Sede aberta aos sábados"));
    EXPECT_EQ(memo("EHistorial").text(), u8("Fundada em 1990.\r\nGrupo coral."));
    EXPECT_EQ(form->cTipoEntidade, u8("E"));
    // The mirror of the kind is the sign-in's, not the load's.
    EXPECT_EQ(edit("ETipoEntidade").text(), u8("N"));
    // Members counted: the last count's date is asked.
    EXPECT_TRUE(comp("EDataUltimaContagem").visible());
    // The record is asked once, with the tax number as its only argument.
    EXPECT_EQ(callsOf(u8("LeEntidade")), QStringList{u8("LeEntidade(500000000)")});
}

// The second phone is optional: the server keeps none as 0, which the load shows as the empty box it was.
TEST_F(EntityTest, NoSecondPhoneComesBackEmpty)
{
    const std::pair<QString, QString> cases[] = {
        {u8("0"), QString()}, {QString(), QString()}, {u8("912345678"), u8("912345678")}, {u8("10"), u8("10")}};
    for (const auto &[stored, shown] : cases) {
        text(u8("LeEntidade"), entityRecord({{u8("telefone2"), stored}}));
        // The box is preset, so an empty result shows that the load wrote it and did not skip it.
        edit("ETelefone2").setText(u8("999"));
        form->entity().LeEntidade(kNif);
        EXPECT_EQ(edit("ETelefone2").text(), shown) << stored.toStdString();
        EXPECT_EQ(edit("ETelefone1").text(), u8("239000000"));
    }
}

TEST_F(EntityTest, PostalCodeParishAndDateRules)
{
    struct Case
    {
        const char *field;
        const char *value;
        const char *control;
        QString expected;
    };
    // Without a dash, everything goes to the second edit and is cut to its three characters
    // ("3000123" gives "300"); with one, the parts are cut to 4 and 3 digits. A parish that is
    // empty, not a number, or 25 (past the 18 items) gives -1; an empty date leaves the preset
    // date.
    const Case cases[] = {
        {"codigopostal", "3000123", "ECodigoPostal1", QString()},
        {"codigopostal", "3000123", "ECodigoPostal2", u8("300")},
        {"codigopostal", "-123", "ECodigoPostal1", QString()},
        {"codigopostal", "-123", "ECodigoPostal2", u8("123")},
        {"codigopostal", "30001-1234", "ECodigoPostal1", u8("3000")}, // the edit takes 4 digits
        {"codigopostal", "30001-1234", "ECodigoPostal2", u8("123")},
        {"freguesia", "", "EFreguesia", u8("-1")},
        {"freguesia", "x", "EFreguesia", u8("-1")},
        {"freguesia", "25", "EFreguesia", u8("-1")},
        {"freguesia", "0", "EFreguesia", u8("0")},
        {"dataconstituicao", "2019-03-07", "EDataConstituicao", u8("07/03/2019")},
        {"dataconstituicao", "", "EDataConstituicao", u8("01/01/2000")},
    };
    for (const Case &c : cases) {
        // The presets make a -1 index or an unchanged date come from the load, not from a previous
        // case.
        get<tv::ComboBox>("EFreguesia").setItemIndex(3);
        get<tv::DateEdit>("EDataConstituicao").setDate(QDate(2000, 1, 1));
        text(u8("LeEntidade"), entityRecord({{QString::fromLatin1(c.field), QString::fromUtf8(c.value)}}));
        form->entity().LeEntidade(kNif);
        const QString name = QString::fromLatin1(c.control);
        QString got;
        // The control is found as a combo box, then as a date edit, and otherwise read as a plain
        // edit.
        if (auto *cb = form->findAs<tv::ComboBox>(name))
            got = QString::number(cb->itemIndex());
        else if (auto *d = form->findAs<tv::DateEdit>(name))
            got = d->date().toString(u8("dd/MM/yyyy"));
        else
            got = form->get<tv::Edit>(name).text();
        EXPECT_EQ(got, c.expected) << c.field << "=" << c.value << " " << c.control;
    }
}

TEST_F(EntityTest, ErrorsEndTheLoadWhereTheyHappen)
{
    // A date in neither form: the load stops after what it filled.
    text(u8("LeEntidade"), entityRecord({{u8("dataconstituicao"), u8("ontem")}}));
    // "ontem" matches neither date form, so the load throws; the name filled before stays, and the
    // history, which is read later, is never asked.
    EXPECT_THROW(form->entity().LeEntidade(kNif), std::exception);
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Cultural Um"));
    EXPECT_TRUE(callsOf(u8("LeEntidadeHistorial")).isEmpty());

    // No record for the tax number.
    text(u8("LeEntidade"), QString());
    try {
        // An empty LeEntidade answer raises a tv::Error whose message names the tax number asked.
        form->entity().LeEntidade(u8("999999990"));
        FAIL() << "no error";
    } catch (const tv::Error &e) {
        EXPECT_EQ(e.message(), u8("Não existe nenhuma entidade com o NIF 999999990"));
    }
}

TEST_F(EntityTest, ModalityAndWorkSpacesFallBackToThePreviousYear)
{
    // There is no 2026 modality, so the call order shows the load asking 2026 and then 2025.
    modality.insert(u8("2025"), u8("<modalidade><tipocandidatura>Teatro</tipocandidatura></modalidade>"));
    // Row 1 answers in 2026, row 2 only in 2025, row 3 in 2026 and row 4 in neither, so each row
    // falls back on its own.
    spaces.insert(u8("S/2026/1"), u8("<espaco><morada>Rua A</morada><tipoocupacao></tipoocupacao>"
                                     "<cedidocamara>N</cedidocamara></espaco>"));
    spaces.insert(u8("E/2025/2"), u8("<espaco><morada>Rua B</morada><tipoocupacao> C </tipoocupacao>"
                                     "<cedidocamara>S</cedidocamara></espaco>"));
    spaces.insert(u8("A/2026/3"), u8("<espaco><morada>Rua C</morada><tipoocupacao>Z</tipoocupacao>"
                                     "<cedidocamara></cedidocamara></espaco>"));
    // Row 4 has nothing in either year, so this typed text must survive.
    edit("ETipo4").setText(u8("Typed by the user"));
    get<tv::CheckBox>("ECedidoCamara1").setChecked(true);
    form->entity().LeEntidade(kNif);

    EXPECT_TRUE(radio("RB3").checked());
    EXPECT_TRUE(comp("TbApoios6").visible());
    EXPECT_FALSE(comp("TbApoios4").visible());
    EXPECT_EQ(callsOf(u8("LeModalidade_Candidatura")), (QStringList{u8("LeModalidade_Candidatura(500000000,2026)"),
                                                                    u8("LeModalidade_Candidatura(500000000,2025)")}));

    EXPECT_EQ(edit("ETipo1").text(), u8("Rua A"));
    EXPECT_TRUE(radio("ETipoOcupacao11").checked()); // empty reads as "Arrendado"
    EXPECT_EQ(edit("ETipo2").text(), u8("Rua B"));
    // " C " is trimmed before the occupation radio is picked, and "S" checks the second row's
    // check box.
    EXPECT_TRUE(radio("ETipoOcupacao22").checked());
    EXPECT_TRUE(get<tv::CheckBox>("ECedidoCamara2").checked());
    EXPECT_EQ(edit("ETipo3").text(), u8("Rua C"));
    // An occupation of "Z" checks none of the row's radios.
    EXPECT_FALSE(radio("ETipoOcupacao31").checked() || radio("ETipoOcupacao32").checked() ||
                 radio("ETipoOcupacao33").checked());
    EXPECT_TRUE(comp("LTipo3").visible());
    // No row in either year: left as it was.
    EXPECT_EQ(edit("ETipo4").text(), u8("Typed by the user"));
}

TEST_F(EntityTest, DocumentsAreListedAndDownloadedWithTheYearThatAnswered)
{
    // T001 exists only in 2025, so its document comes through the year fallback and is downloaded
    // with 2025.
    document("T001", 2025, 0, u8("nif.pdf"), "NIF");
    document("T002", 2026, 0, u8("estatutos.pdf"), "E0");
    document("T002", 2026, 1, u8("alteracao.pdf"), "E1");
    // Rows 0 to 3 exist in 2025, but 2026 answers rows 0 and 1, so only antigo2 and antigo3 come
    // from 2025; row 4 is in neither year and ends the T002 reads.
    for (int row = 0; row < 4; ++row)
        document("T002", 2025, row, u8("antigo%1.pdf").arg(row), QByteArray("A") + QByteArray::number(row));
    document("T003", 2026, 0, u8("escritura.pdf")); // its download fails
    // This entry is replaced: after the load the list holds only the downloaded document.
    list(1).addItem(u8("/old/path.pdf"));
    // The stale file is written before the load, so its content afterwards shows whether the
    // failed download touched it.
    QDir().mkpath(folder());
    {
        QFile stale(folder() + u8("/escritura.pdf"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("old copy");
    }
    auto &pb = get<tv::ProgressBar>("PB");
    // The preset value shows that the load adds its steps and does not reset the progress bar.
    pb.setValue(10);

    form->entity().LeEntidade(kNif);

    EXPECT_EQ(list(1).items(), QStringList{folder() + u8("/nif.pdf")});
    EXPECT_EQ(list(2).items(), (QStringList{folder() + u8("/estatutos.pdf"), folder() + u8("/alteracao.pdf"),
                                            folder() + u8("/antigo2.pdf"), folder() + u8("/antigo3.pdf")}));
    EXPECT_EQ(list(3).items(), QStringList{folder() + u8("/escritura.pdf")});
    // One step after T001 and one per T002 read (rows 0 to 4).
    EXPECT_EQ(pb.value(), 10 + 1 + 5);
    EXPECT_EQ(callsOf(u8("DownloadFile")), (QStringList{u8("DownloadFile(nif.pdf,500000000,T001,2025)"),
                                                        u8("DownloadFile(estatutos.pdf,500000000,T002,2026)"),
                                                        u8("DownloadFile(alteracao.pdf,500000000,T002,2026)"),
                                                        u8("DownloadFile(antigo2.pdf,500000000,T002,2025)"),
                                                        u8("DownloadFile(antigo3.pdf,500000000,T002,2025)"),
                                                        u8("DownloadFile(escritura.pdf,500000000,T003,2026)")}));
    auto content = [&](const QString &name) {
        QFile f(folder() + u8("/") + name);
        // The marker tells a missing file apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(content(u8("nif.pdf")), QByteArray("NIF"));
    EXPECT_EQ(content(u8("antigo3.pdf")), QByteArray("A3"));
    // A failed download keeps the entry and the file already there.
    EXPECT_EQ(content(u8("escritura.pdf")), QByteArray("old copy"));
}

TEST_F(EntityTest, ServerFileNamesThatAreNoBareNamesAreSkipped)
{
    const QString outside = documents.path() + u8("/evil.txt");
    // Each name below has a path part: parent steps, an absolute path, a drive prefix or a
    // backslash, or it is con, a reserved device name on Windows. Only ok.pdf is a bare name.
    document("T001", 2026, 0, u8("../../evil.txt"), "X");
    document("T002", 2026, 0, u8("/tmp/abs.pdf"), "X");
    document("T002", 2026, 1, u8("ok.pdf"), "OK");
    document("T002", 2026, 2, u8("C:evil.pdf"), "X");
    document("T002", 2026, 3, u8("con.pdf"), "X");
    document("T003", 2026, 0, u8("sub\\evil.pdf"), "X");
    form->entity().LeEntidade(kNif);
    // The T001 and T003 rows hold only skipped names, so those lists stay empty, and no file is
    // written for them.
    EXPECT_EQ(list(1).count(), 0);
    EXPECT_EQ(list(2).items(), QStringList{folder() + u8("/ok.pdf")});
    EXPECT_EQ(list(3).count(), 0);
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{u8("ok.pdf")});
    // The rows after a skipped one are still read.
    EXPECT_EQ(docsCalls().filter(u8("T002")).size(), 4 + 2);
}

TEST_F(EntityTest, FolderThatCannotBeMadeEndsTheLoad)
{
    // A plain file made the documents folder, so no folder can be made under it.
    QFile blocker(documents.path() + u8("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tv::env().setDocumentsFolder(documents.path() + u8("/blocker"));
    document("T001", 2026, 0, u8("nif.pdf"), "NIF");
    try {
        form->entity().LeEntidade(kNif);
        FAIL() << "no error";
    } catch (const tv::Error &e) {
        // The load ends with this error, and it is raised after the entry has been listed.
        EXPECT_EQ(e.message(), u8("Impossivel gravar ficheiro"));
    }
    // The entry is listed before the folder is made.
    EXPECT_EQ(list(1).count(), 1);
}

TEST_F(EntityTest, BackOfficeFormIsClearedFirstAnEntityUsersIsNot)
{
    // With TipoUser as the fixture leaves it, the load does not clear first: the row stays, and
    // only the fields the record holds are written.
    auto &ds = dataSet("DSOutros4");
    ds.append();
    ds.setValue(u8("EEntidade"), u8("Junta"));
    ds.post();
    edit("ESite").setText(u8("www.um.pt"));
    form->entity().LeEntidade(kNif);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(edit("ESite").text(), QString()); // written over by the record's empty site

    edit("ETipo4").setText(u8("Rua D"));
    // With TipoUser 2 in read-only mode, the load clears first, emptying the row list and ETipo4.
    // It keeps the year of 2024, the lock, and the tax number it loaded.
    form->TipoUser = 2;
    form->vAno = 2024;
    form->clearing().SoLeitura(true);
    form->entity().LeEntidade(kNif);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(edit("ETipo4").text(), QString());
    EXPECT_EQ(form->vAno, 2024);
    EXPECT_TRUE(comp("ENIF").readOnly());
    EXPECT_EQ(edit("ENIF").text(), kNif);
}

TEST_F(EntityTest, PickingAnEntityLoadsItAndAppliesItsKind)
{
    form->TipoUser = 2;
    form->cSessaoIniciada = true;
    comp("Image3a").setEnabled(true);
    comp("Label1").setEnabled(true);
    // The hook stands for the user's choice in FEntidades: it writes the tax number that
    // MostraEntidades reads afterwards, and it changes the year the load then uses.
    modal = [&](tv::Form &f) {
        if (f.name() == QLatin1String("FEntidades")) {
            label("LContribuinte").setText(kNif);
            form->vAno = 2025;
        }
    };
    form->entity().MostraEntidades();
    EXPECT_EQ(label("LEntidade").text(), u8("Associação Cultural Um"));
    EXPECT_EQ(form->vAno, 2025);
    EXPECT_TRUE(comp("TbEnt5").visible()); // "E": the facility kind
    EXPECT_FALSE(comp("RB8").visible());
    EXPECT_FALSE(comp("TbDocs").visible()); // the back office has no documents tab
    EXPECT_FALSE(comp("Image3a").enabled());
    EXPECT_FALSE(comp("Label1").enabled());

    // Nothing picked: nothing loaded, and the evaluations disabled again (they follow an import of the entity).
    comp("Image3a").setEnabled(true);
    comp("Label1").setEnabled(true);
    // The recorded calls are emptied, so the check below sees only this second pick.
    calls.clear();
    modal = [&](tv::Form &f) {
        if (f.name() == QLatin1String("FEntidades"))
            label("LContribuinte").setText(QString());
    };
    form->entity().MostraEntidades();
    EXPECT_TRUE(callsOf(u8("LeEntidade")).isEmpty());
    EXPECT_FALSE(comp("Image3a").enabled());
    EXPECT_FALSE(comp("Label1").enabled());
}

// The picked entity's load clears the form first: when it fails (a lost connection, a session the server no longer
// keeps), the header keeps the picked tax number but not the name of the entity the form held before.
TEST_F(EntityTest, ALoadThatFailsAfterThePickLeavesNoNameOfThePreviousEntity)
{
    // Each failure is thrown from the history answer, which comes after the clearing and the write
    // of the picked number.
    const std::pair<const char *, std::function<void()>> failures[] = {
        {"lost connection",
         [] { throw tv::ServiceError(u8("Connection refused"), tv::ServiceError::Kind::Transport); }},
        {"session ended", [] { throw tv::SessionEnded(); }},
    };
    for (const auto &[what, fail] : failures) {
        // Each case's failures are labelled with its name.
        SCOPED_TRACE(what);
        form->TipoUser = 2;
        form->cSessaoIniciada = true;
        label("LContribuinte").setText(u8("500000001"));
        label("LEntidade").setText(u8("Associação Anterior"));
        modal = [&](tv::Form &f) {
            if (f.name() == QLatin1String("FEntidades"))
                label("LContribuinte").setText(kNif);
        };
        // A structured binding cannot be captured by a lambda before C++20, so fail is copied into
        // an init-capture; the return after fail() is never reached but gives the lambda its
        // return type.
        answers[u8("LeEntidadeHistorial")] = [fail = fail](const tv::service::ServiceCall &) -> tv::soap::CallResult {
            fail();
            return tv::service::textAnswer(QString());
        };
        EXPECT_ANY_THROW(form->entity().MostraEntidades());
        EXPECT_EQ(label("LContribuinte").text(), kNif);
        // The previous entity's name was set before the pick, so this empty text shows the
        // clearing ran before the failure.
        EXPECT_EQ(label("LEntidade").text(), QString());
    }
}
