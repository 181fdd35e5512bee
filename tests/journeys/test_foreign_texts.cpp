// Texts that come from elsewhere than the keyboard keep to the rule of a paste. A data file written elsewhere with
// control characters in a one-line box, in memos and in a list row opens into a form that holds none: a vertical
// tab, a form feed or a next-line is a memo's line break and a blank in a one-line box, the other control characters
// go (DEL and the C1 controls too), a tab stays. The preview, the exports and the application the server stores after
// "Submeter" hold none either.
#include "fixture.h"

#include "mainform/printing/printing.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "tests/support/formvalues.h"

#include <QFile>

using namespace journey;

namespace {

struct Poisoned
{
    const char *component;
    QString stored; // as the file brings it
    QString kept;   // as the form takes it
};

const Poisoned kTexts[] = {
    {"ENomeContacto", u"Ana\vMaria\x01 Silva\x7f"_s, u"Ana Maria Silva"_s},
    {"EOutrasReferencias", u"Medalha\f1987\x1f\u0085M\u00e9rito\u0090"_s, u"Medalha 1987 M\u00e9rito"_s},
    {"EHistorial", u"Fundada em 1987.\vLinha\x01 dois\ffim\u0085de\u009b linha"_s,
     u"Fundada em 1987.\r\nLinha dois\r\nfim\r\nde linha"_s},
    {"EJustificacao", u"Quadro colado:\tSede\vEnsaios\x1b"_s, u"Quadro colado:\tSede\r\nEnsaios"_s},
};
const QString kRowStored = u"Ensaio\vgeral\x02 aberto\x7f\u0080"_s;
const QString kRowKept = u"Ensaio\r\ngeral aberto"_s;

// The control characters of a text, but the line breaks and tabs that `multiLine` allows.
QString controlsOf(const QString &text, bool multiLine)
{
    QString out;
    for (QChar c : text)
        if ((c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) && c != u'\t' &&
            !(multiLine && (c == u'\r' || c == u'\n')))
            out += u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
    return out;
}

// Every value of the form that holds a control character it should not (a one-line box no line break either).
QStringList controlsIn(TTabbedForm &form)
{
    QStringList out;
    const QStringList values = tvtest::formValues(form);
    for (const QString &line : values) {
        const QString name = line.section(u'=', 0, 0).section(u'[', 0, 0).section(u' ', 0, 0);
        const tv::Component *c = form.find(name);
        const bool oneLine = c && dynamic_cast<const tv::Edit *>(c);
        if (const QString found = controlsOf(line, !oneLine); !found.isEmpty())
            out << line + u" -> "_s + found;
    }
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(JourneyTest, ControlCharactersOfADataFileReachNeitherThePrintTheExportsNorTheServer)
{
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxAnswers = {true, true};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    fill();

    // The file as another program left it: the texts set as they are, written with the file's escapes.
    for (const Poisoned &p : kTexts) {
        tv::Component &c = get<tv::Component>(QString::fromLatin1(p.component));
        if (auto *m = dynamic_cast<tv::Memo *>(&c))
            m->setText(p.stored);
        else
            static_cast<tv::Edit &>(c).setText(p.stored);
    }
    auto &events = dataSet(u"DSDesenvAnoAnt1"_s);
    ASSERT_GT(events.recordCount(), 0);
    events.first();
    events.edit();
    events.setValue(u"EOutrasInformacoes"_s, kRowStored);
    events.post();
    const QString file = m_base + u"/de-outro-programa.dat"_s;
    dialogs.files.push_back(file);
    ASSERT_TRUE(press(u"Image1"_s));
    ASSERT_TRUE(bytesOf(file).contains(R"(Ana\u000BMaria\u0001 Silva)"));
    ASSERT_FALSE(controlsIn(f()).isEmpty()) << "the form must hold the characters before the file is opened";

    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"Image3"_s));
    dialogs.files.push_back(file);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image2"_s));
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(controlsIn(f()), QStringList());
    for (const Poisoned &p : kTexts) {
        const tv::Component &c = get<tv::Component>(QString::fromLatin1(p.component));
        const auto *m = dynamic_cast<const tv::Memo *>(&c);
        EXPECT_EQ(m ? m->text() : static_cast<const tv::Edit &>(c).text(), p.kept) << p.component;
    }
    events.first();
    EXPECT_EQ(events.text(u"EOutrasInformacoes"_s), kRowKept);

    // The preview and its three exports.
    dialogs.previews.clear();
    ASSERT_TRUE(press(u"Image4"_s));
    ASSERT_EQ(dialogs.previews.size(), 1u);
    const QString pages = dialogs.previews.back().pageTexts.join(u'\n');
    EXPECT_EQ(controlsOf(pages, true), QString());
    EXPECT_TRUE(pages.contains(u"Ana Maria Silva"_s));
    EXPECT_FALSE(pages.contains(u"1987.Linha"_s));
    for (const auto &[format, name] : {std::pair{tv::report::PreparedReport::Format::Csv, u"pedido.csv"_s},
                                       std::pair{tv::report::PreparedReport::Format::Xml, u"pedido.xml"_s},
                                       std::pair{tv::report::PreparedReport::Format::Rtf, u"pedido.rtf"_s}}) {
        const QString path = m_base + u"/"_s + name;
        ASSERT_TRUE(f().printing().frxReport1().prepared().write(format, path)) << name.toStdString();
        const QString written = QString::fromUtf8(bytesOf(path));
        EXPECT_EQ(controlsOf(written, true), QString()) << name.toStdString();
    }

    // What the server stores from the submission.
    dialogs.files.push_back(file);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image6"_s));
    ASSERT_TRUE(dialogs.texts().join(u'|').contains(u"Foi criado documento"_s))
        << dialogs.texts().join(u'|').toStdString();
    const auto entity = read([](const tv::IKZQData &d) { return d.LeEntidade(kNif); });
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->text(u"nomecontacto"), u"Ana Maria Silva"_s);
    EXPECT_EQ(entity->text(u"outrasreferencias"), u"Medalha 1987 M\u00e9rito"_s);
    EXPECT_EQ(tv::GetIKZQData()->LeEntidadeHistorial(kNif), u"Fundada em 1987.\r\nLinha dois\r\nfim\r\nde linha"_s);
    const auto justification = read([&](const tv::IKZQData &d) { return d.LeJustificacao_Candidatura(kNif, m_year); });
    ASSERT_TRUE(justification);
    EXPECT_EQ(justification->text(u"justificacao"), u"Quadro colado:\tSede\r\nEnsaios"_s);
    const auto row = read([&](const tv::IKZQData &d) { return d.LeAtividades_Ano_Anterior(kNif, m_year, 1); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(u"outrasinformacoes"), kRowKept);
}
