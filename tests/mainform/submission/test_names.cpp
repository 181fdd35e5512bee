// The names the documents are sent under, from the examples of the attachment lists.
#include "mainform/submission/util.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The cases show the naming rule. Lists 2, 9 and 14 add "_" and the position, while lists 1, 11
// and 13 add nothing. Only the part after the last dot of the file name, with its case kept, is
// appended.
TEST(SubmissionNames, DocumentNameIsTheListsBaseNameWithTheLocalExtension)
{
    struct Case
    {
        int list, position;
        QString local, sent;
    };
    // "/d.v1/plano" gets no extension because the dot is in a folder. "relevante.tar.gz" keeps
    // only ".gz". "/d/.perfil" takes the whole file name as its extension.
    const Case cases[] = {
        {1, 0, u"/docs/nif.PDF"_s, u"Número de Identificação Fiscal.PDF"_s}, // the extension keeps its case
        {2, 0, u"/docs/est1.pdf"_s, u"Estatutos da Associação e respetivas alterações_0.pdf"_s},
        {2, 1, u"/docs/est2.docx"_s, u"Estatutos da Associação e respetivas alterações_1.docx"_s},
        {2, 2, u"/x/est3"_s, u"Estatutos da Associação e respetivas alterações_2"_s},          // no extension
        {9, 1, u"/d.v1/plano"_s, u"Plano de atividades e orçamento refere a candidatura_1"_s}, // a dot in a folder
        {11, 0, u"/d/a.b.c.pdf"_s,
         u"Certidão de não dívida à segurança social ou autorização para consulta via internet.pdf"_s},
        {14, 3, u"relevante.tar.gz"_s, u"Outros documentos considerados relevantes_3.gz"_s},
        {13, 0, u"/d/.perfil"_s, u"Declaração de compromisso de honra.perfil"_s},
    };
    // The local path is streamed so that a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(submission::documentName(c.list, c.position, c.local), c.sent) << c.local.toStdString();
}

TEST(SubmissionNames, TextsAreCutWithoutSplittingACharacter)
{
    // This character lies outside the basic plane, so it takes two UTF-16 units.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The limit counts UTF-16 units, and a text within it is returned unchanged.
    EXPECT_EQ(submission::cut(u"abcdef"_s, 4), u"abcd"_s);
    EXPECT_EQ(submission::cut(u"abc"_s, 4), u"abc"_s);
    // "abc" plus the pair is 5 units before "d", and a cut at 4 would split the pair, so the whole
    // character is dropped and 3 units remain.
    EXPECT_EQ(submission::cut(u"abc"_s + clef + u"d"_s, 4), u"abc"_s);
    // "ab" plus the pair is exactly 4 units, so the character stays whole.
    EXPECT_EQ(submission::cut(u"ab"_s + clef + u"d"_s, 4), u"ab"_s + clef);
}

TEST(SubmissionNames, WholeNumbersOnly)
{
    // Spaces around the digits are accepted.
    EXPECT_EQ(submission::StrToInt(u" 210000001 "_s), 210000001);
    EXPECT_EQ(submission::StrToInt(u"-7"_s), -7);
    // These inputs must all throw: empty, a trailing letter, an inner space, a hex prefix, a value
    // beyond the int range, and a lone sign.
    for (const QString &bad : {QString(), u"12a"_s, u"1 2"_s, u"0x1F"_s, u"99999999999"_s, u"+"_s})
        EXPECT_THROW(submission::StrToInt(bad), tv::ConversionError) << bad.toStdString();
}
