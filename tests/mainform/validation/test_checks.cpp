// Check digits of NIF, NISS and IBAN, and the e-mail syntax.
#include "fixture.h"
#include "mainform/validation/checks.h"

TEST(NumberChecks, Nif)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"123456789", true},  {"500000000", true}, // remainder 1: the check value 10 becomes 0
        {"999999990", true},  {"245023542", true},   {"987654322", true}, {"245023541", false},
        {"123456780", false}, {"312345678", false}, // first digit 3
        {"012345678", false}, {"423456789", false},  {"12345678", false}, {"1234567890", false},
        {"", false},          {"12345678a", false},  // a non-digit is no tax number (and no error)
        {"1234 6789", false}, {"1２3456789", false}, // full-width digit
    };
    for (const auto &c : cases)
        EXPECT_EQ(mainform::ValidaNIF(u8(c.text)), c.valid) << c.text;
}

TEST(NumberChecks, Niss)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"21234567893", true},  {"20000000001", true},   {"29876543219", true},
        {"20000000009", false}, {"21234567894", false}, // wrong check digit
        {"11234567893", false},                         // not a legal person
        {"2123456789", false},  {"212345678930", false}, {"", false},
        {"2123456789x", false}, {"2-234567893", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mainform::ValidaNISS(u8(c.text)), c.valid) << c.text;
}

TEST(NumberChecks, Iban)
{
    const struct
    {
        const char *text;
        int remainder; // of the text as given to CalculaDigitos
        bool valid;    // ValidaIBAN, which removes the blanks first
    } cases[] = {
        {"PT50000201231234567890154", 1, true},
        {"PT50 0002 0123 1234 5678 9015 4", 0, true},
        {"IBAN PT50000201231234567890154", 0, true},
        {"IBANPT50000201231234567890154", 1, true},
        {"pt50000201231234567890154", 1, true},
        {"GB82WEST12345698765432", 1, true},
        {"PT51000201231234567890154", 2, false},
        {"PT50000201231234567890155", 28, false},
        {"", 0, false},
        {"PT50-0002-0123", 0, false},
        {"PT50\t000201231234567890154", 0, false}, // only blanks are removed
        {"PT5ç000201231234567890154", 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mainform::CalculaDigitos(u8(c.text)), c.remainder) << c.text;
        EXPECT_EQ(mainform::ValidaIBAN(u8(c.text)), c.valid) << c.text;
    }
    EXPECT_EQ(mainform::AlteraAlfa(QStringLiteral("AZ1b-PT")), QStringLiteral("10351b-2529"));
}

TEST(NumberChecks, Email)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"a@b.cd", true},    {"@x.y", true},      {"a..b@c..d", true},  {"geral.cultura_1-a@camara.selvora.pt", true},
        {"a.b@c.d.", false}, {"a@bcd", false},    {"a.b@cd", false}, // the dot before the "@" does not count
        {"a@@b.cd", false},  {"a@b@c.de", false}, {"a@b.cd.", false},   {"a b@c.de", false},
        {"a@b.cd ", false},  {"a+b@c.de", false}, {"ação@x.pt", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mainform::ValidaEmail(u8(c.text)), c.valid) << c.text;
}
