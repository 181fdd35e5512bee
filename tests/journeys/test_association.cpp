// The association's journeys: its first access with the temporary password up to the submission and the receipt,
// and its return with the saved data file in a fresh program.
#include "../report/pdftools.h"
#include "fixture.h"

#include <QFile>
#include <QFileInfo>

using namespace journey;

namespace {

const QString kSignInOffer =
    u"Só pode efetuar submissão dos dados se tiver sessão iniciada.\r\nDeseja iniciar sessão?"_s;
const QString kLoadOffer = u"Deseja preencher os dados da entidade?"_s;
const QString kImportNotice = u"\r\n\r\nAtenção: Se pretender visualizar os dados já submetidos este ano, tem de "
                              u"efetuar de seguida a importação."_s;
const QString kSaveOffer = u"Aconselhamos que efetue a gravação da informação antes de sair.\r\n\r\n"
                           u"CASO NÃO O TENHA FEITO, TODOS OS DADOS INSERIDOS OU ALTERADOS SERÃO PERDIDOS.\r\n\r\n"
                           u"Deseja efetuar a gravação?"_s;
const QString kTemporaryNotice =
    u"Antes de iniciar sessão pela primeira vez, tem de alterar a senha temporária que lhe foi fornecida!"_s;

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void JourneyTest::submitFirstApplication()
{
    // First access: the sign-in offer of the first show, the temporary password, its change, the session.
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxAnswers = {true, true}; // sign in? fill in the entity's data?
    firstShow();
    EXPECT_EQ(dialogs.texts(), QStringList{kTemporaryNotice});
    ASSERT_TRUE(f().cSessaoIniciada);
    // "Sim" to the offer brought the entity's record into the form.
    EXPECT_EQ(text(u"ENomeEntidade"_s), kEntity);
    EXPECT_EQ(text(u"ENIF"_s), kNif);
    EXPECT_EQ(text(u"EEmail"_s), u"geral@exemplo.pt"_s);

    // Validation of the entity's data alone lists errors; the whole application none.
    ASSERT_TRUE(press(u"Image5"_s));
    const QStringList errors = get<tv::ListBox>(u"ListBox15"_s).items();
    EXPECT_TRUE(errors.contains(u"[IBAN] não pode estar vazio!"_s)) << errors.join(u"|"_s).toStdString();
    EXPECT_TRUE(errors.contains(u"[Natureza jurídica] não pode estar vazio!"_s));
    // The name and the e-mail came with the entity's record.
    EXPECT_FALSE(errors.join(u"|"_s).contains(u"[Nome da entidade]"_s));
    EXPECT_FALSE(errors.join(u"|"_s).contains(u"[E-mail]"_s));
    EXPECT_TRUE(errors.join(u"|"_s).contains(u"[Nome de contacto]"_s));
    EXPECT_EQ(label(u"LResultaValida"_s).text(),
              u"Existem %1 erros (clique em cada linha para corrigir o erro):"_s.arg(errors.size()));
    // A click on the IBAN's line takes the user to the IBAN, wherever the form was.
    get<tv::TabControl>(u"TC1"_s).setActiveTab(&get<tv::TabItem>(u"TbDocs"_s));
    get<tv::ListBox>(u"ListBox15"_s).userClick(int(errors.indexOf(u"[IBAN] não pode estar vazio!"_s)));
    EXPECT_EQ(f().focused(), &get<tv::Component>(u"EIBAN"_s));
    EXPECT_NE(get<tv::TabControl>(u"TC1"_s).activeTab(), &get<tv::TabItem>(u"TbDocs"_s));
    fill();
    // One more activity of the previous year through the row editor, as the user adds it.
    get<tv::Memo>(u"MEvento1"_s).setText(u"Concerto de Natal"_s);
    auto &date = get<tv::DateEdit>(u"DData1"_s);
    date.setText(u"20/12/%1"_s.arg(m_year - 1));
    if (date.OnExit)
        date.OnExit(date);
    get<tv::Memo>(u"MLocal1"_s).setText(u"Igreja Matriz"_s);
    ASSERT_TRUE(press(u"BtADesenvAnoAnt1"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    // The tax number's document replaced, and a second other document, through the documents page's buttons.
    auto &nifList = get<tv::ListBox>(u"ListBox1"_s);
    nifList.setItemIndex(0);
    ASSERT_TRUE(press(u"Button10"_s));
    EXPECT_EQ(nifList.count(), 0);
    const QString nifDocument = makeFile(u"cartão NIF.pdf"_s);
    dialogs.files.push_back(nifDocument);
    ASSERT_TRUE(press(u"Button9"_s));
    EXPECT_EQ(nifList.items(), QStringList{nifDocument});
    dialogs.files.push_back(makeFile(u"fotografias.pdf"_s));
    ASSERT_TRUE(press(u"Button35"_s));
    EXPECT_EQ(get<tv::ListBox>(u"ListBox14"_s).count(), 2);
    EXPECT_EQ(dataSet(u"DSDesenvAnoAnt1"_s).recordCount(), 3);
    EXPECT_EQ(get<tv::Memo>(u"MEvento1"_s).text(), QString()); // the editor is ready for the next row
    ASSERT_TRUE(press(u"Image5"_s));
    EXPECT_EQ(get<tv::ListBox>(u"ListBox15"_s).items(), QStringList());
    EXPECT_EQ(label(u"LResultaValida"_s).text(), u"Validação efetuada sem erros!"_s);

    // The data file, then the submission (its forced save asks for the file again).
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    ASSERT_TRUE(press(u"Image1"_s));
    ASSERT_TRUE(QFileInfo::exists(m_base + u"/candidatura.dat"_s));
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
}

TEST_F(JourneyTest, NewAssociationSubmitsItsFirstApplication)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;

    EXPECT_EQ(boxQuestions, (QStringList{kSignInOffer, kLoadOffer}));
    EXPECT_EQ(shownForms.mid(0, 2), (QStringList{u"FLogin"_s, u"FNovoAcesso"_s}));
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(label(u"LEntidade"_s).text(), kEntity);

    // The receipt, in the entity's folder and on the server.
    const QString receipt = workingFolder() + kNif + QDir::separator() + receiptName();
    const QByteArray pdf = bytes(receipt);
    ASSERT_TRUE(pdf.startsWith("%PDF")) << receipt.toStdString();
    if (pdftools::available()) {
        // What the association typed, in the receipt.
        const auto printed = pdftools::text(receipt);
        ASSERT_TRUE(printed);
        for (const QString &t : {kEntity, kNif, u"PT50000201231234567890154"_s, u"Evento 1 de DSDesenvAnoAnt1"_s,
                                 u"Ação 2"_s, u"Rua da Sede, 1"_s, u"Concerto de Natal"_s})
            EXPECT_TRUE(printed->contains(t)) << t.toStdString();
    }
    EXPECT_TRUE(dialogs.texts().last().contains(u"Foi criado documento com o nome:\r\n\""_s + receiptName()));
    EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(receiptName(), kNif, u"T099"_s, m_year).data(), pdf);
    const auto submitted = read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); });
    ASSERT_TRUE(submitted);
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.LeModalidade_Candidatura(kNif, m_year); }));

    // Sign out.
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    EXPECT_FALSE(f().cSessaoIniciada);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), QString());
    EXPECT_EQ(get<tv::Button>(u"BInicioSessao"_s).text(), u"Iniciar sessão"_s);

    // "Sair": the save offer, answered "Não"; the running marker goes, the receipt stays.
    boxQuestions.clear();
    boxAnswers = {false};
    ASSERT_TRUE(press(u"Image10"_s));
    EXPECT_EQ(boxQuestions, QStringList{kSaveOffer});
    EXPECT_FALSE(f().visible());
    EXPECT_FALSE(QFileInfo::exists(workingFolder() + u"0.rcv"_s));
    EXPECT_TRUE(QFileInfo::exists(receipt));

    // The temporary password is gone; the new one signs in.
    EXPECT_FALSE(signInAs(kNif, kTemporary));
    EXPECT_TRUE(signInAs(kNif, kPassword));
}

TEST_F(JourneyTest, AssociationReopensItsDataFileInAFreshProgram)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;
    const QStringList before = snapshotApplication(f());
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    ASSERT_FALSE(f().cSessaoIniciada);

    // A fresh program: sign in with the password in force, no entity data loaded, the saved file opened.
    startProgram();
    loginPwd = kPassword;
    boxQuestions.clear();
    shownForms.clear();
    boxAnswers = {true, false};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s}); // no password change this time
    EXPECT_EQ(boxQuestions, (QStringList{kSignInOffer, kLoadOffer + kImportNotice}));
    EXPECT_EQ(text(u"ENomeEntidade"_s), QString());
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    ASSERT_TRUE(press(u"Image2"_s));
    EXPECT_EQ(differences(snapshotApplication(f()), before), QStringList());
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);

    // Submitting again asks before replacing; "Não" sends nothing.
    boxQuestions.clear();
    boxAnswers = {false};
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    dialogs.shown.clear();
    press(u"Image6"_s);
    ASSERT_FALSE(boxQuestions.isEmpty());
    EXPECT_FALSE(dialogs.texts().join(u"|"_s).contains(u"Foi criado documento"_s));
    EXPECT_TRUE(boxQuestions.last().startsWith(u"Já foi efetuada uma submissão por "_s + kNif + u" em "_s));
    EXPECT_TRUE(boxQuestions.last().endsWith(u"\r\nDeseja submeter e substituir?"_s))
        << boxQuestions.last().toStdString();

    // "Sim" with a changed contact: the new submission replaces the first one and its receipt.
    edit(u"ENomeContacto"_s).setText(u"Ana Faria"_s);
    boxQuestions.clear();
    boxAnswers = {true};
    dialogs.shown.clear();
    dialogs.files.clear();
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(dialogs.texts().join(u"|"_s).contains(u"Foi criado documento com o nome:\r\n\""_s + receiptName()));
    const auto entity = read([&](const tv::IKZQData &d) { return d.LeEntidade(kNif); });
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->text(u"nomecontacto"), u"Ana Faria"_s);
    const QByteArray pdf = bytes(workingFolder() + kNif + QDir::separator() + receiptName());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(receiptName(), kNif, u"T099"_s, m_year).data(), pdf);

    // The entity's own import of what it has just submitted gives the same application back.
    const QStringList sent = snapshotApplication(f(), false);
    ASSERT_TRUE(press(u"Image7"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(differences(snapshotApplication(f(), false), sent), QStringList());
    EXPECT_EQ(text(u"ENomeContacto"_s), u"Ana Faria"_s);
    EXPECT_FALSE(get<tv::Edit>(u"ENomeEntidade"_s).readOnly());

    // The imported application, with the documents the import fetched, is submitted again as it stands.
    for (int l = 1; l <= 14; ++l)
        for (const QString &path : get<tv::ListBox>(u"ListBox%1"_s.arg(l)).items())
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const QByteArray first = tv::GetIKZQTransfData()
                                 ->DownloadFile(u"Plano de atividades e orçamento refere a "
                                                u"candidatura_1.xlsx"_s,
                                                kNif, u"T009"_s, m_year)
                                 .data();
    boxAnswers = {true};
    dialogs.shown.clear();
    dialogs.files.clear();
    dialogs.files.push_back(m_base + u"/importada.dat"_s);
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_TRUE(dialogs.texts().join(u"|"_s).contains(u"Foi criado documento"_s))
        << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(
        tv::GetIKZQTransfData()
            ->DownloadFile(u"Plano de atividades e orçamento refere a candidatura_1.xlsx"_s, kNif, u"T009"_s, m_year)
            .data(),
        first);
    EXPECT_FALSE(first.isEmpty());
}

TEST_F(JourneyTest, DataFileOpenedBeforeSigningInKeepsItsApplication)
{
    // Worked on without a session, saved, and opened again in a fresh program.
    boxAnswers = {false};
    firstShow();
    fill();
    dialogs.files.push_back(m_base + u"/rascunho.dat"_s);
    ASSERT_TRUE(press(u"Image1"_s));
    const QStringList saved = snapshotApplication(f());
    startProgram();
    boxAnswers = {false};
    firstShow();
    dialogs.files.push_back(m_base + u"/rascunho.dat"_s);
    ASSERT_TRUE(press(u"Image2"_s));
    EXPECT_EQ(differences(snapshotApplication(f()), saved), QStringList());
    EXPECT_EQ(label(u"LContribuinte"_s).text(), QString());

    // Another association cannot sign in over this application's tax number.
    server().server().service().putEntity(u"500000000"_s, u"Outra Associação"_s, u"outra@exemplo.pt"_s, u"N"_s);
    server().createAccount(u"500000000"_s, u"500000000"_s, 1, u"outra123"_s);
    loginUser = u"500000000"_s;
    loginPwd = u"outra123"_s;
    shownForms.clear();
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    EXPECT_FALSE(f().cSessaoIniciada);
    EXPECT_EQ(FLogin->LDadosInvalidos2.text(),
              u"O NIF inserido não é igual ao da identidade que está a iniciar sessão!"_s);

    // Its own association signs in (first access) and keeps it, answering "Não" to loading the entity's record.
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxQuestions.clear();
    boxAnswers = {false};
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    ASSERT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(boxQuestions, QStringList{kLoadOffer});
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(differences(snapshotApplication(f()), saved), QStringList());

    // The tools menu's "Alterar acessos" changes the password again; the session and the application stay.
    loginPwd = kPassword;
    newPwd = u"terceira1"_s;
    shownForms.clear();
    bool menuClosed = false;
    onForm = [&](tv::Form &form) {
        if (form.name() != u"FFerramentas"_s)
            return;
        form.get<tv::Button>(u"Button1"_s).click();
        menuClosed = !form.visible();
    };
    ASSERT_TRUE(press(u"Image9"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(shownForms, (QStringList{u"FFerramentas"_s, u"FNovoAcesso"_s}));
    EXPECT_TRUE(menuClosed);
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(differences(snapshotApplication(f()), saved), QStringList());
    EXPECT_FALSE(signInAs(kNif, kPassword));
    EXPECT_TRUE(signInAs(kNif, u"terceira1"_s));
}

TEST_F(JourneyTest, DataFileOpensUnderTheOtherDecimalSeparator)
{
    // Saved where the decimal separator is the comma, opened where it is the point: the same amounts, valid.
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxAnswers = {true, false};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    fill();
    dialogs.files.push_back(m_base + u"/virgula.dat"_s);
    ASSERT_TRUE(press(u"Image1"_s));
    QList<double> amounts;
    for (const QString &name : TTabbedForm::varFieldNames())
        amounts << *f().varField(name);

    tv::env().setDecimalSeparator(QLatin1Char('.'));
    startProgram();
    loginPwd = kPassword;
    boxAnswers = {true, false};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    dialogs.files.push_back(m_base + u"/virgula.dat"_s);
    ASSERT_TRUE(press(u"Image2"_s));
    for (qsizetype i = 0; i < amounts.size(); ++i)
        EXPECT_DOUBLE_EQ(*f().varField(TTabbedForm::varFieldNames()[i]), amounts[i])
            << TTabbedForm::varFieldNames()[i].toStdString();
    EXPECT_EQ(text(u"EAdministracaoCentral"_s).trimmed(), u"1 234.50 €"_s);
    ASSERT_TRUE(press(u"Image5"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(get<tv::ListBox>(u"ListBox15"_s).items(), QStringList());
    EXPECT_EQ(text(u"ETotal"_s).trimmed(), u"2 449.60 €"_s);
}
