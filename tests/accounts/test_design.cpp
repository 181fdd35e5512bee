// The three account dialogs as designed, and the password scrambler.
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "accounts/encrippwd.h"
#include "platform/text/environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Opaque colours in QRgb's ARGB form: pure red, and the green whose RGB value is 0x008000.
const QRgb kRed = 0xFFFF0000;
const QRgb kGreen = 0xFF008000;

// Checks a button's caption, font colour and default flag; SCOPED_TRACE adds the button's name to
// every failure inside.
void expectButton(const tv::Form &f, const QString &name, const QString &text, QRgb colour, bool isDefault)
{
    SCOPED_TRACE(name.toStdString());
    const auto &b = f.get<tv::Button>(name);
    EXPECT_EQ(b.text(), text);
    EXPECT_EQ(b.fontColor().rgba(), colour);
    EXPECT_EQ(b.isDefault(), isDefault);
}

void expectLabel(const tv::Form &f, const QString &name, const QString &text)
{
    EXPECT_EQ(f.get<tv::Label>(name).text(), text) << name.toStdString();
}

} // namespace

TEST(AccountDialogs, SignInDesign)
{
    TFLogin f;
    EXPECT_EQ(f.name(), u"FLogin"_s);
    EXPECT_EQ(f.caption(), u"Iniciar sessão"_s);
    EXPECT_TRUE(f.fixedSize());
    EXPECT_TRUE(f.stayOnTop());
    expectLabel(f, u"Label1"_s, u"Utilizador:"_s);
    expectLabel(f, u"Label2"_s, u"Senha:"_s);
    EXPECT_FALSE(f.EUser.password());
    EXPECT_TRUE(f.EPwd.password());
    // Both red warning labels, each with its own font size: 15 for the first and 14 for the
    // second.
    for (const auto &[label, size] : {std::pair{&f.LDadosInvalidos, 15}, std::pair{&f.LDadosInvalidos2, 14}}) {
        EXPECT_EQ(label->fontColor().rgba(), kRed);
        EXPECT_EQ(label->fontSize(), size);
        EXPECT_TRUE(label->textAlign() & Qt::AlignHCenter);
    }
    EXPECT_TRUE(f.LDadosInvalidos2.wordWrap());
    expectButton(f, u"BLoginOK"_s, u"OK"_s, kGreen, true);
    expectButton(f, u"BLoginCancela"_s, u"Cancelar"_s, kRed, false);
    expectButton(f, u"Button1"_s, u"Recuperar senha"_s, kRed, false);
    // ASSERT ends the test here, so the next line never dereferences a null find result.
    ASSERT_NE(f.find(u"XMLDocument1"_s), nullptr);
    // XMLDocument1 is a component of the form that is not a UI object.
    EXPECT_FALSE(f.find(u"XMLDocument1"_s)->isUiObject());
}

TEST(AccountDialogs, PasswordChangeDesign)
{
    TFNovoAcesso f;
    EXPECT_EQ(f.name(), u"FNovoAcesso"_s);
    EXPECT_EQ(f.caption(), u"Alterar acessos"_s);
    EXPECT_TRUE(f.fixedSize());
    EXPECT_TRUE(f.stayOnTop());
    expectLabel(f, u"Label1"_s, u"Utilizador:"_s);
    expectLabel(f, u"Label2"_s, u"Senha  antiga:"_s);
    expectLabel(f, u"Label3"_s, u"Nova senha:"_s);
    expectLabel(f, u"Label4"_s, u"Repita nova senha:"_s);
    EXPECT_FALSE(f.EUser.password());
    for (const tv::Edit *e : {&f.EPasswordAnt, &f.EPasswordNova1, &f.EPasswordNova2})
        EXPECT_TRUE(e->password()) << e->name().toStdString();
    EXPECT_EQ(f.EPasswordNova1.textPrompt(), u"Min. 6 carateres"_s);
    EXPECT_EQ(f.EPasswordNova2.textPrompt(), u"Min. 6 carateres"_s);
    // The four error marks share one design: a red "!" in size 25, hidden as built.
    for (const char16_t *mark : {u"ErroEUser", u"ErroEPasswordAnt", u"ErroEPasswordNova1", u"ErroEPasswordNova2"}) {
        const auto &m = f.get<tv::Label>(QString::fromUtf16(mark));
        EXPECT_EQ(m.text(), u"!"_s);
        EXPECT_EQ(m.fontColor().rgba(), kRed);
        EXPECT_EQ(m.fontSize(), 25);
        EXPECT_FALSE(m.visible());
    }
    EXPECT_EQ(f.LDadosInvalidos.fontColor().rgba(), kRed);
    expectButton(f, u"BNovoAcessoOK"_s, u"OK"_s, kGreen, true);
    expectButton(f, u"BNovoAcessoCancela"_s, u"Cancelar"_s, kRed, false);
    ASSERT_NE(f.find(u"XMLDocument1"_s), nullptr);
}

TEST(AccountDialogs, RecoveryRequestDesign)
{
    TFPedidoNovaPassword f;
    EXPECT_EQ(f.name(), u"FPedidoNovaPassword"_s);
    EXPECT_EQ(f.caption(), u"Pedido de recuperação de senha"_s);
    EXPECT_TRUE(f.fixedSize());
    EXPECT_TRUE(f.stayOnTop());
    expectLabel(f, u"Label1"_s, u"NIF:"_s);
    expectLabel(f, u"Label2"_s, u"E-mai:"_s);
    EXPECT_EQ(f.EEmail.textPrompt(), u"Introduza o e-mail que foi indicado no registo da candidatura"_s);
    expectButton(f, u"BLoginOK"_s, u"OK"_s, kGreen, true);
    expectButton(f, u"BLoginCancela"_s, u"Cancelar"_s, kRed, false);
}

// Each expected value is every UTF-16 code unit times the multiplier plus the addend, written in
// decimal and joined without separators. For example, "a" (97) with 7 and 3 gives 97*7+3 = 682,
// and "abc" gives 682, 689 and 696.
TEST(Encrippwd, EveryCodeUnitBecomesOneNumber)
{
    struct Case
    {
        QString password;
        qint64 multiplier, addend;
        QString scrambled;
    };
    // U+1F600 is the pair 0xD83D and 0xDE00, giving 55357*7+3 = 387502 and 56832*7+3 = 397827.
    // With multiplier 1 and addend 0 the NUL becomes an unpadded "0". With 13 and 100003, unit 0
    // gives 100003 and 0xFFFF gives 65535*13+100003 = 951958, and "ç" (231) gives 103006.
    const Case cases[] = {
        {QString(), 7, 3, QString()},
        {u"a"_s, 7, 3, u"682"_s},
        {u"abc"_s, 7, 3, u"682689696"_s},
        // Outside the basic plane: the two surrogate code units, each on its own.
        {u"\U0001F600"_s, 7, 3, u"387502397827"_s},
        {QString(QChar(0)) + u"b"_s, 1, 0, u"098"_s},
        // The defaults give six digits to every code unit, the lowest and the highest included.
        {u"a"_s, 13, 100003, u"101264"_s},
        {QString(QChar(0)) + QString(QChar(0xFFFF)), 13, 100003, u"100003951958"_s},
        {u"ção"_s, 13, 100003, u"103006102954101446"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accounts::encrippwd(c.password, c.multiplier, c.addend), c.scrambled) << c.password.toStdString();
}

TEST(Encrippwd, TakesTheConstantsFromTheClientSettings)
{
    tv::ScopedEnvironment env;
    QTemporaryDir dir;
    tv::env().setProgramFolder(dir.path());
    // No settings file: the defaults.
    EXPECT_EQ(accounts::encrippwd(u"a"_s), u"101264"_s);
    QFile ini(QDir(dir.path()).filePath(u"TessariaVavevide.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // With these constants, "ab" gives 97*7+3 = 682 and 98*7+3 = 689, unlike the default 101264
    // for "a" above.
    ini.write("[Passwords]\nMultiplier=7\nAddend=3\n");
    ini.close();
    EXPECT_EQ(accounts::encrippwd(u"ab"_s), u"682689"_s);
    // Each dialog's own encrippwd must use the same settings as the free function.
    TFLogin login;
    EXPECT_EQ(login.encrippwd(u"ab"_s), u"682689"_s);
    TFNovoAcesso novo;
    EXPECT_EQ(novo.encrippwd(u"ab"_s), u"682689"_s);
}
