// The application report template: the names the printing addresses, the objects of the form's controls, the
// template's own state.
#include "fixture.h"
#include "platform/report/report.h"

using tv::report::CheckBox;
using tv::report::Memo;
using tv::report::Object;
using tv::report::ObjectType;

namespace {

// Names the printing addresses, with the kind of object it expects.
std::vector<std::pair<QString, ObjectType>> addressedNames()
{
    // Each entry pairs a template name with the object type the test requires for it. The list is
    // built in a fixed order.
    std::vector<std::pair<QString, ObjectType>> out;
    auto add = [&](const QString &n, ObjectType t) { out.emplace_back(n, t); };
    // Linfo starts at 1 but CabEntidade, on the next loop, starts at 2, so CabEntidade1 is not
    // required.
    for (int n = 1; n <= 36; ++n)
        add(QStringLiteral("Linfo%1").arg(n), ObjectType::Memo);
    for (int n = 2; n <= 36; ++n)
        add(QStringLiteral("CabEntidade%1").arg(n), ObjectType::Memo);
    // One plain and one "Orc" memo per year, for example Ano2 and Ano2Orc.
    for (int n = 1; n <= 3; ++n) {
        add(QStringLiteral("Ano%1").arg(n), ObjectType::Memo);
        add(QStringLiteral("Ano%1Orc").arg(n), ObjectType::Memo);
    }
    // The twelve letters a to l are consecutive chars. Each letter has three text memos and value
    // rows 0 to 20, so there are 252 SValor shapes, 252 EValor check boxes and 251 MValor memos.
    for (char x = 'a'; x <= 'l'; ++x) {
        // The letter becomes a one-character suffix string.
        const QString l(QLatin1Char{x});
        add(QStringLiteral("MTexto") + l, ObjectType::Memo);
        add(QStringLiteral("MJustifique") + l, ObjectType::Memo);
        add(QStringLiteral("EJustificacao") + l, ObjectType::Memo);
        for (int n = 0; n <= 20; ++n) {
            // arg(l) fills %1 and the following arg(n) fills %2: letter c with n 7 gives SValorc7.
            add(QStringLiteral("SValor%1%2").arg(l).arg(n), ObjectType::Shape);
            add(QStringLiteral("EValor%1%2").arg(l).arg(n), ObjectType::CheckBox);
            // MValora3 is the one memo left out; SValora3 and EValora3 are still required.
            if (x != 'a' || n != 3)
                add(QStringLiteral("MValor%1%2").arg(l).arg(n), ObjectType::Memo);
        }
    }
    // Fixed memo names; EFreg is listed as a memo though it does not follow the Memo pattern.
    for (const char *n :
         {"Memo22",  "Memo207", "Memo197", "Memo203", "Memo201", "Memo205", "Memo209", "Memo210", "Memo179", "Memo180",
          "Memo181", "Memo183", "Memo184", "Memo262", "Memo236", "Memo242", "Memo150", "Memo109", "Memo159", "Memo168",
          "Memo114", "Memo116", "Memo53",  "Memo100", "Memo220", "Memo231", "Memo274", "Memo280", "Memo318", "Memo356",
          "Memo319", "Memo357", "Memo80",  "Memo454", "Memo455", "Memo102", "Memo412", "Memo413", "Memo247", "EFreg"})
        add(QString::fromLatin1(n), ObjectType::Memo);
    for (const char *n : {"Shape20", "Shape21", "Shape165", "Shape166"})
        add(QString::fromLatin1(n), ObjectType::Shape);
    return out;
}

} // namespace

// Every template object is counted by lowercased name, so two names that differ only in letter
// case count as a repeat. Each addressed name must then be counted once, be found by findObject
// and have the listed type.
TEST_F(PrintingTest, EveryAddressedNameExistsOnceWithItsKind)
{
    QHash<QString, int> count;
    for (const Object *o : report().objects())
        ++count[tv::report::asciiLower(o->name())];
    for (const auto &[name, type] : addressedNames()) {
        // count.value gives 0 for a name the template lacks, so a missing object fails here as
        // well as at the null check below.
        EXPECT_EQ(count.value(tv::report::asciiLower(name)), 1) << name.toStdString();
        const Object *o = report().findObject(name);
        // ASSERT ends the test on a missing object, so o->type() is never reached through a null
        // pointer.
        ASSERT_NE(o, nullptr) << name.toStdString();
        EXPECT_EQ(o->type(), type) << name.toStdString();
    }
    // A name that has an object of its own is never repeated anywhere in the template.
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST_F(PrintingTest, ObjectsOfControlsMatchTheControlsKinds)
{
    // Every object named after a control is of the kind the transfer writes for that control.
    int controls = 0;
    // Components with no template object of the same name are skipped and not counted.
    for (tv::Component *c : form->components()) {
        const Object *o = report().findObject(c->name());
        if (!o)
            continue;
        // At the end, more than 500 controls must have matched, so a template that matches few of
        // them fails instead of passing with almost nothing checked.
        ++controls;
        const QString &cls = c->className();
        SCOPED_TRACE(c->name().toStdString());
        // Radio buttons and check boxes must map to CheckBox objects; every other matched class
        // must map to a Memo.
        if (cls == QStringLiteral("TRadioButton") || cls == QStringLiteral("TCheckBox"))
            EXPECT_EQ(o->type(), ObjectType::CheckBox);
        else
            EXPECT_EQ(o->type(), ObjectType::Memo);
        EXPECT_NE(cls, QStringLiteral("TLabel")) << "no label has an object of its name";
    }
    EXPECT_GT(controls, 500);

    // Every input of the printed pages has its object: identification, contacts, work spaces, budget, indicators,
    // self-evaluation and documents.
    for (tv::Component *c : form->components()) {
        const QString &n = c->name();
        // A control is expected to be printed if its name has one of these prefixes, if it is
        // ListBox1 to ListBox14, or if captionOf finds a caption for it. mid(7) drops "ListBox":
        // "ListBox12" gives 12, which is in range, while "ListBoxA" gives 0 and is excluded.
        const bool expected =
            n.startsWith(QStringLiteral("ECodigo")) || n.startsWith(QStringLiteral("EJustificacao")) ||
            n.startsWith(QStringLiteral("EValor")) || n.startsWith(QStringLiteral("ERec_")) ||
            n.startsWith(QStringLiteral("EDes_")) || n.startsWith(QStringLiteral("ETipoOcupacao")) ||
            n.startsWith(QStringLiteral("ECedidoCamara")) || n.startsWith(QStringLiteral("EAnosCandidatura")) ||
            (n.startsWith(QStringLiteral("ListBox")) && n.mid(7).toInt() >= 1 && n.mid(7).toInt() <= 14) ||
            form->captionOf(*c) != nullptr;
        const QStringList notPrinted = {QStringLiteral("EFreguesia"), QStringLiteral("RB1"), QStringLiteral("RB2"),
                                        QStringLiteral("RB3"),        QStringLiteral("RB4"), QStringLiteral("RB5"),
                                        QStringLiteral("RB6"),        QStringLiteral("RB7"), QStringLiteral("RB8")};
        // Exclusions override the expectation: the not-printed names, labels, buttons, grids,
        // combo boxes, names starting with M or D, and three exact names. Only the exact name
        // EJustificacao is excluded; EJustificacaoa and the like remain required.
        if (!expected || notPrinted.contains(n) || c->className() == QStringLiteral("TLabel") ||
            c->className() == QStringLiteral("TButton") || c->className() == QStringLiteral("TGrid") ||
            c->className() == QStringLiteral("TComboBox") || n.startsWith(QStringLiteral("M")) ||
            n.startsWith(QStringLiteral("D")) || n == QStringLiteral("EAcoesAnoCand3Orcamento") ||
            n == QStringLiteral("EHistorial") || n == QStringLiteral("EJustificacao")) // printed from DSCamposMemos
            continue;
        // Each control still expected after the exclusions must have an object of the same name in
        // the template.
        EXPECT_NE(report().findObject(n), nullptr) << n.toStdString();
    }
}

TEST_F(PrintingTest, TemplateAsStored)
{
    // Pages are addressed 1 to 36, and each must exist, be visible and be named Page1 to Page36.
    EXPECT_EQ(report().pageCount(), 36);
    for (int n = 1; n <= 36; ++n) {
        ASSERT_NE(report().page(n), nullptr);
        EXPECT_TRUE(report().page(n)->visible()) << n;
        EXPECT_EQ(report().page(n)->name(), QStringLiteral("Page%1").arg(n));
        // Every page is 297 wide and 210 high, a landscape page.
        EXPECT_DOUBLE_EQ(report().page(n)->paperSize.width(), 297);
        EXPECT_DOUBLE_EQ(report().page(n)->paperSize.height(), 210);
    }
    // No object of the stored template is hidden.
    for (const Object *o : report().objects())
        EXPECT_TRUE(o->visible()) << o->name().toStdString();
    // Positions of the template are those of the general kind on pages 9 and 11, of the facility kind on 21 and 31.
    EXPECT_DOUBLE_EQ(object<Object>("EDescricaoOutros").top(), 82);
    EXPECT_DOUBLE_EQ(object<Object>("Memo242").top(), 160);
    EXPECT_DOUBLE_EQ(object<Object>("EJustificacaoM7").top(), 113);
    EXPECT_DOUBLE_EQ(object<Object>("ECodigoAPV7").top(), 103);
    // Texts of the template.
    EXPECT_EQ(object<Memo>("Ano2").text(), QStringLiteral("ano 2"));
    // Unlike Ano2, whose text is "ano 2", Ano3Orc keeps its own name as its text.
    EXPECT_EQ(object<Memo>("Ano3Orc").text(), QStringLiteral("Ano3Orc"));
    EXPECT_EQ(object<Memo>("ERec_Total1").text(), u("0 €"));
    EXPECT_EQ(object<Memo>("ECodigoCR5").text(), QStringLiteral("0"));
    // The stored text is ten spaces, not an empty string.
    EXPECT_EQ(object<Memo>("MEspacos").text(), QStringLiteral("          "));
    EXPECT_EQ(object<Memo>("MTextol").text(),
              u("l) Justificação da proposta orçamental em relação aos objetivos enunciados"));
    EXPECT_EQ(object<Memo>("Memo159").text(), u("Orçamento para o(s) ano(s) a que se refere a candidatura"));
    // The yes/no and work-space boxes have an invisible mark in the template.
    EXPECT_EQ(object<CheckBox>("EFolclorSET").checkColor.alpha(), 0);
    EXPECT_EQ(object<CheckBox>("ETipoOcupacao43").checkColor.alpha(), 0);
    EXPECT_EQ(object<CheckBox>("EOutrosS").checkColor.alpha(), 255);
    // No check box of the stored template is checked.
    for (const Object *o : report().objects()) {
        if (o->type() == ObjectType::CheckBox) {
            // The cast relies on the type() check just above.
            EXPECT_FALSE(static_cast<const CheckBox *>(o)->checked) << o->name().toStdString();
        }
    }
}
