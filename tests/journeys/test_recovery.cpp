// Crash recovery: the auto-save of a running session, a program that ends without closing, and the next start.
#include "fixture.h"

#include <QFile>

using namespace journey;

namespace {
// Every parsed amount of the form, by name: what the totals and the submission add up.
QStringList parsedAmounts(const TTabbedForm &form)
{
    QStringList out;
    for (const QString &name : TTabbedForm::varFieldNames())
        out << name + u"="_s + QString::number(*form.varField(name), 'f', 2);
    return out;
}

const QString kRecoveryQuestion =
    u"Foi detetado que a aplicação não fechou de forma correta.\r\nPretende recuperar os dados que tinha?"_s;
} // namespace

TEST_F(JourneyTest, ApplicationComesBackAfterACrash)
{
    boxAnswers = {false}; // no sign-in
    firstShow();
    ASSERT_FALSE(f().cSessaoIniciada);
    fill();
    const QStringList typed = snapshotApplication(f());
    const QStringList amounts = parsedAmounts(f());

    get<tv::Timer>(u"TAutoSave_Recover"_s).tick();
    ASSERT_TRUE(QFile::exists(workingFolder() + u"recover.dat"_s));
    ASSERT_TRUE(QFile::exists(workingFolder() + u"0.rcv"_s));

    // The crash: the forms are gone without their close; the next start recovers. A tick of the new program's
    // auto-save while the question is open writes nothing over the interrupted session.
    startProgram();
    boxQuestions.clear();
    boxAnswers = {true, false};
    duringQuestion = [&] {
        if (boxQuestions.size() == 1)
            get<tv::Timer>(u"TAutoSave_Recover"_s).tick();
    };
    firstShow();
    duringQuestion = nullptr;
    ASSERT_EQ(boxQuestions.size(), 2);
    EXPECT_EQ(boxQuestions[0], kRecoveryQuestion);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());
    // The amounts are values again, not only texts (the balance of the previous year included).
    EXPECT_EQ(differences(parsedAmounts(f()), amounts), QStringList());

    // The recovered session is saved again by the next tick, and a second crash brings it back once more.
    get<tv::Timer>(u"TAutoSave_Recover"_s).tick();
    startProgram();
    boxQuestions.clear();
    boxAnswers = {true, false};
    firstShow();
    ASSERT_EQ(boxQuestions.size(), 2);
    EXPECT_EQ(boxQuestions[0], kRecoveryQuestion);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());

    // The recovered application goes on to its submission: sign in keeping it ("Não" to loading the entity).
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxAnswers = {false};
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    ASSERT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());
    dialogs.files.push_back(m_base + u"/recuperada.dat"_s);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_TRUE(dialogs.texts().join(u"|"_s).contains(u"Foi criado documento"_s))
        << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
}
