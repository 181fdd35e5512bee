// The whole application around the circle: every value the form holds in its shape, saved in a data file and
// opened again, submitted through "Submeter", imported after "Novo" by the association and by the back office,
// compared component by component each time, for two shapes of application.
#include "fixture.h"

#include "mainform/money/boxes.h"
#include "tests/support/formvalues.h"

#include "mainform/form/entity.h"
#include "mainform/indicators/indicators.h"
#include "mainform/money/money.h"

#include <QFileInfo>
#include <algorithm>
#include <map>

using namespace journey;

namespace {

struct Shape
{
    const char *what;
    QChar kind;        // the entity's kind: 'N' general, 'E' manages a municipal facility
    int years;         // application years
    const char *radio; // the modality's radio
};

// Whether the user sees the component: its own flag and every logical parent's.
bool shown(const tv::Component *c)
{
    for (; c; c = c->parent())
        if (!c->visible())
            return false;
    return true;
}

// The inputs of the four row editors hold a row being typed, not the application: they are empty after every
// add, and neither the data file's reopening (which clears them) nor the import carries them.
bool rowEditorInput(const tv::Component &c)
{
    const QString &n = c.name();
    const bool editorKind = dynamic_cast<const tv::Memo *>(&c) || dynamic_cast<const tv::DateEdit *>(&c) ||
                            dynamic_cast<const tv::ComboBox *>(&c);
    return (editorKind && (n.startsWith(u'M') || n.startsWith(u'D')) && !n.startsWith(u"Memo"_s)) ||
           n == u"EAcoesAnoCand3Orcamento"_s;
}

// What the comparisons leave out, and why: what the user does not see in this shape (the other kind's, the other
// modalities', the years not applied for, the hidden carriers EFreg and Memo1Es to Memo14Es of the data file),
// the row editors' inputs, the validation's error list ListBox15 and DSCamposMemos, the report's copy of the
// long texts that the printing fills (neither is part of the application), and the six counts that only a facility
// gives (M4, M6, T4, T7 of the two modalities walked here) with their justifications while their labels are hidden:
// they are not sent.
QSet<QString> leftOut(TTabbedForm &f)
{
    QSet<QString> out{u"ListBox15"_s, u"DSCamposMemos"_s};
    for (const char *code : {"M4", "M6", "T4", "T7"})
        if (!f.get<tv::Label>(u"L"_s + QString::fromLatin1(code)).visible())
            out << u"ECodigo"_s + QString::fromLatin1(code) << u"EJustificacao"_s + QString::fromLatin1(code);
    for (const tv::Component *c : f.components())
        if (!dynamic_cast<const tv::DataSetComponent *>(c) && (!shown(c) || rowEditorInput(*c)))
            out.insert(c->name());
    return out;
}

} // namespace

class RoundTrip : public JourneyTest, public ::testing::WithParamInterface<Shape>
{
public:
    // Gives every shown input that the application filler left empty a value of its own (a choice in every radio
    // group without one, every check box ticked, every zero amount and count made another).
    void fillEverything()
    {
        std::map<std::pair<const tv::Component *, QString>, std::vector<tv::RadioButton *>> groups;
        // Texts first (an address shows its row's occupation), then the choices (a count shows its
        // justification), then the texts the choices showed.
        for (int pass = 0; pass < 3; ++pass) {
            groups.clear();
            for (tv::Component *c : f().components()) {
                if (!shown(c) || rowEditorInput(*c) || !c->enabled())
                    continue;
                const QString n = c->name();
                if (pass == 1) {
                    if (auto *r = dynamic_cast<tv::RadioButton *>(c))
                        groups[{c->parent(), r->groupName()}].push_back(r);
                    else if (auto *b = dynamic_cast<tv::CheckBox *>(c); b && !b->checked())
                        b->setChecked(true);
                    else if (auto *nb = dynamic_cast<tv::NumberBox *>(c); nb && nb->value() == 0)
                        nb->setValue(n == u"ENumeroParticipacoes"_s ? 2 : 4);
                    continue;
                }
                if (auto *m = dynamic_cast<tv::Memo *>(c); m && m->text().isEmpty()) {
                    m->setText(u"Texto de "_s + n + u" & <mais>\r\nsegunda linha"_s);
                } else if (auto *d = dynamic_cast<tv::DateEdit *>(c); d && d->text().isEmpty()) {
                    d->setText(u"15/06/%1"_s.arg(m_year - 1));
                } else if (auto *e = dynamic_cast<tv::Edit *>(c)) {
                    if (e->text().endsWith(u" €"_s)) {
                        if (e->readOnly() || mainform::moneyTotalEdits().contains(n))
                            continue;
                        if (tv::money::tryParse(tv::money::withoutBlanks(tv::money::withoutEuro(e->text())))
                                .value_or(0) == 0)
                            money(n, u"%1,25"_s.arg(10 + int(n.size())));
                    } else if (e->text().isEmpty() && !e->readOnly()) {
                        e->setText(u"Texto "_s + n);
                        if (n.startsWith(u"ETipo"_s) && e->OnTyping)
                            e->OnTyping(*e);
                    }
                }
            }
            if (pass == 1)
                for (auto &[key, radios] : groups)
                    if (std::none_of(radios.begin(), radios.end(), [](auto *r) { return r->checked(); }))
                        radios.back()->setChecked(true);
            leaveEveryField();
        }
    }
    // The comparisons walk the components the filled application shows, whatever a later face shows of them (the
    // back office sees the documents only through their folder).
    QSet<QString> hidden; // left out of every walk
    QStringList values() { return tvtest::formValues(f(), hidden); }
    // What the user's leaving each field does after typing: an address shows its row's occupation, a count its
    // justification, the number of members the date of their count.
    void leaveEveryField()
    {
        for (tv::Component *c : f().components()) {
            if (auto *e = dynamic_cast<tv::Edit *>(c); e && e->name().startsWith(u"ETipo"_s) && e->OnTyping)
                e->OnTyping(*e);
            if (auto *nb = dynamic_cast<tv::NumberBox *>(c); nb && nb->OnExit)
                nb->OnExit(*nb);
        }
        // A count above 0 shows its justification.
        f().indicators().applyIndicatorRules();
    }
    // The document lists by their number of entries: a submitted document comes back under the name the
    // submission gave it, in the entity's documents folder.
    static QStringList byCount(QStringList v)
    {
        for (QString &line : v)
            if (line.startsWith(u"ListBox"_s)) {
                const qsizetype eq = line.indexOf(u'=');
                const QString items = line.mid(eq + 1);
                line = line.left(eq + 1) + QString::number(items.isEmpty() ? 0 : items.count(u';') + 1);
            }
        return v;
    }
};

TEST_P(RoundTrip, EveryValueComesBackFromTheDataFileTheSubmissionAndBothImports)
{
    const Shape shape = GetParam();
    if (shape.kind == u'E')
        server().server().service().putEntity(kNif, kEntity, u"geral@exemplo.pt"_s, u"E"_s);
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    boxAnswers = {true, true};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    ASSERT_EQ(f().cTipoEntidade, QString(shape.kind));
    fill();
    get<tv::RadioButton>(u"EAnosCandidatura%1"_s.arg(shape.years)).setChecked(true);
    get<tv::RadioButton>(QString::fromLatin1(shape.radio)).setChecked(true);
    fillEverything();
    ASSERT_TRUE(press(u"Image5"_s));
    ASSERT_EQ(get<tv::ListBox>(u"ListBox15"_s).items(), QStringList());
    hidden = leftOut(f());
    const QStringList filled = values();
    // The shape's own inputs are hundreds (about 320 for the general kind, 400 for the facility): not a sample.
    EXPECT_GT(filled.size(), 300);
    // Every input the user sees holds a value.
    for (const QString &line : filled)
        EXPECT_FALSE(line.endsWith(u'=') || line.endsWith(u"=0") || line.endsWith(u"=#-1")) << line.toStdString();

    // The data file, cleared by "Novo", opened again.
    const QString file = m_base + u"/tudo.dat"_s;
    dialogs.files.push_back(file);
    ASSERT_TRUE(press(u"Image1"_s));
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"Image3"_s));
    ASSERT_NE(values(), filled);
    dialogs.files.push_back(file);
    ASSERT_TRUE(press(u"Image2"_s));
    EXPECT_EQ(tvtest::valueDifferences(values(), filled), QStringList());

    // The submission, then "Novo" and the association's own import.
    dialogs.files.push_back(file);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image6"_s));
    ASSERT_TRUE(dialogs.texts().join(u'|').contains(u"Foi criado documento"_s))
        << dialogs.texts().join(u'|').toStdString()
        << get<tv::ListBox>(u"ListBox15"_s).items().join(u'|').toStdString();
    const QStringList sent = byCount(values());
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"Image3"_s));
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image7"_s));
    EXPECT_EQ(dialogs.texts(), QStringList{u"Importação concluída!"_s});
    EXPECT_EQ(tvtest::valueDifferences(byCount(values()), sent), QStringList());

    // The back office's import in a program of its own.
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    startProgram();
    loginUser = kBackOffice;
    loginPwd = kBackOfficePwd;
    boxAnswers = {true};
    firstShow();
    ASSERT_TRUE(f().uBO);
    f().vAno = qint16(m_year);
    label(u"LContribuinte"_s).setText(kNif);
    f().entity().LeEntidade(kNif);
    dialogs.shown.clear();
    ASSERT_TRUE(click([this] { f().Image7Click(nullptr); }));
    EXPECT_EQ(dialogs.texts(), QStringList{u"Importação concluída!"_s});
    EXPECT_EQ(tvtest::valueDifferences(byCount(values()), sent), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip,
                         ::testing::Values(Shape{"general kind, one year, music", u'N', 1, "RB1"},
                                           Shape{"facility kind, three years, theatre", u'E', 3, "RB3"}),
                         [](const auto &info) {
                             return std::string(info.param.kind == u'N' ? "general" : "facility");
                         });
