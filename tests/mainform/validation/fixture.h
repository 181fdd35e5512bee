/*
 * Builds a TTabbedForm for validation tests and gives them short accessors by control name. SetUp
 * fixes the clock and the decimal separator before the form is constructed. It then writes a small
 * file in a temporary folder, and fillValid puts that path into the required list boxes. Tests
 * read the validation's output through lines(), which zips three list boxes into ErrorLine values
 * and turns each stored component index back into a control name. fillValid fills tagged controls
 * generically, overwrites the fields that have format rules, and uses addEvent and addAction to
 * post one record into each required data set.
 */
#pragma once
// A headless main form with a fixed clock (10 March 2026), the "," separator, scripted dialogs and a folder with an
// attachment file; fillValid() completes every required input so that the validation finds nothing.
#include "mainform/TTabbedForm.h"
#include "mainform/lists/lists.h"
#include "mainform/validation/validation.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Makes gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One line of the error list: message, class name and the name of the control at the position given.
struct ErrorLine
{
    QString message;
    QString className;
    QString control;
    // Equality compares the message, class name and control.
    bool operator==(const ErrorLine &o) const = default;
};

inline void PrintTo(const ErrorLine &l, std::ostream *os)
{
    *os << "{" << l.message.toStdString() << " | " << l.className.toStdString() << " | " << l.control.toStdString()
        << "}";
}

class ValidationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed time makes checks against today repeatable.
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        form = std::make_unique<TTabbedForm>();
        // The application year matches the fixed clock.
        form->vAno = 2026;
        form->lists().vLinhas = 10;
        ASSERT_TRUE(dir.isValid());
        attachment = dir.filePath(QStringLiteral("estatutos.pdf"));
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with a PDF header line, so the attachment exists and is not empty.
        f.write("%PDF-1.4\n");
    }
    // The form is released here, while the environment, dialogs and folder members are still
    // alive.
    void TearDown() override { form.reset(); }

public:
    template <class T> T &get(const char *name) { return form->get<T>(QString::fromUtf8(name)); }
    tv::Edit &edit(const char *name) { return get<tv::Edit>(name); }
    tv::Memo &memo(const char *name) { return get<tv::Memo>(name); }
    tv::RadioButton &radio(const char *name) { return get<tv::RadioButton>(name); }
    tv::ListBox &listBox(const char *name) { return get<tv::ListBox>(name); }
    tv::ClientDataSet &dataSet(const char *name) { return get<tv::DataSetComponent>(name).dataSet(); }
    // Adds the "Var" prefix, so "ETotal" reads "VarETotal". The field must exist, because the
    // result is dereferenced unchecked.
    double var(const char *editName) { return *form->varField(QStringLiteral("Var") + QString::fromUtf8(editName)); }
    int panelHeight() { return get<tv::Component>("CalloutPanel1").height(); }
    tv::Label &result() { return get<tv::Label>("LResultaValida"); }

    // Adds a line as the validation does (for the navigation tests).
    void addLine(const char *message, const char *control, const char *className)
    {
        // Goes through the same entry point the validation uses, so navigation tests get real
        // lines.
        form->validation().addValidationLine(u8(message), get<tv::Component>(control), u8(className));
    }

    // The error list, the three lists read in parallel.
    std::vector<ErrorLine> lines()
    {
        const auto &messages = listBox("ListBox15").items();
        const auto &classes = listBox("ListBox16").items();
        const auto &positions = listBox("ListBox17").items();
        // The three lists must stay the same length, and the loop stops at the shortest so that a
        // mismatch cannot read past an end.
        EXPECT_EQ(messages.size(), classes.size());
        EXPECT_EQ(messages.size(), positions.size());
        std::vector<ErrorLine> out;
        for (qsizetype i = 0; i < messages.size() && i < classes.size() && i < positions.size(); ++i) {
            bool ok = false;
            // A position is an index into form->components(). An unparsable or out-of-range one is
            // reported, and its raw text is kept as the control name.
            const int index = positions[i].toInt(&ok);
            EXPECT_TRUE(ok && index >= 0 && index < form->componentCount()) << positions[i].toStdString();
            const QString name = ok && index >= 0 && index < form->componentCount()
                                     ? form->components()[size_t(index)]->name()
                                     : positions[i];
            out.push_back({messages[i], classes[i], name});
        }
        return out;
    }

    static void addEvent(tv::ClientDataSet &ds, const QString &event, const QVariant &date, const QString &place)
    {
        // Appends and posts one record with the event, date and place.
        ds.append();
        ds.setValue(QStringLiteral("EEvento"), event);
        ds.setValue(QStringLiteral("EData"), date);
        ds.setValue(QStringLiteral("ELocal"), place);
        ds.post();
    }

    static void addAction(tv::ClientDataSet &ds, const QString &characterisation)
    {
        ds.append();
        ds.setValue(QStringLiteral("EAno"), 2026);
        ds.setValue(QStringLiteral("EAcoesDesenvolver"), QStringLiteral("Concerto"));
        ds.setValue(QStringLiteral("ECaracterizacao"), characterisation);
        ds.setValue(QStringLiteral("EObjetivos"), QStringLiteral("Divulgar"));
        ds.setValue(QStringLiteral("EPrazosFasesExecucao"), QStringLiteral("Junho"));
        ds.setValue(QStringLiteral("EMeiosDivulgacaoPromocao"), QStringLiteral("Cartazes"));
        ds.setValue(QStringLiteral("EOrcamento"), 0.0); // zero is an amount, not an empty field
        ds.setValue(QStringLiteral("EPublicosDestinatarios"), QStringLiteral("Todos"));
        ds.setValue(QStringLiteral("EParceriasIntercambios"), QStringLiteral("Escolas"));
        ds.post();
    }

    // Every required input of the form filled in, every radio group answered, one row in each required list.
    void fillValid()
    {
        // Only components tagged 1 are filled.
        for (tv::Component *c : form->components()) {
            if (c->tag() != 1)
                continue;
            // A blank or whitespace-only edit gets "Texto".
            if (auto *e = dynamic_cast<tv::Edit *>(c)) {
                if (e->text().trimmed().isEmpty())
                    e->setText(QStringLiteral("Texto"));
                if (e->text().isEmpty())
                    e->setText(QStringLiteral("1234567"));
            } else if (auto *m = dynamic_cast<tv::Memo *>(c)) {
                m->setText(QStringLiteral("Texto"));
            } else if (auto *d = dynamic_cast<tv::DateEdit *>(c)) {
                d->setDate(QDate(2020, 5, 4));
            } else if (auto *cb = dynamic_cast<tv::ComboBox *>(c)) {
                // A combo with no items gets one, so that index 0 can be selected.
                if (cb->count() == 0)
                    cb->addItem(QStringLiteral("Sede"));
                cb->setItemIndex(0);
            } else if (auto *lb = dynamic_cast<tv::ListBox *>(c)) {
                // Each list box gets the attachment written in SetUp.
                lb->addItem(attachment);
            }
        }
        // These fields have format rules, so they are overwritten with values that pass them after
        // the generic fill.
        edit("ENIF").setText(QStringLiteral("123456789"));
        edit("ENISS").setText(QStringLiteral("21234567893"));
        edit("EIBAN").setText(QStringLiteral("PT50000201231234567890154"));
        edit("EEmail").setText(QStringLiteral("geral@associacao.pt"));
        // The postal code is split into a four-digit part and a three-digit part.
        edit("ECodigoPostal1").setText(QStringLiteral("4000"));
        edit("ECodigoPostal2").setText(QStringLiteral("123"));
        // One button of each radio group is checked.
        for (const char *r : {"ETipoOcupacao11", "EAnosCandidatura1", "RB1", "EOutrosN", "EIniciativasSM",
                              "EFolclorSET", "EiniciatSET", "EMuseuSET"})
            radio(r).setChecked(true);
        // The same button is checked in each of the twelve criteria, a to l.
        for (char letter = 'a'; letter <= 'l'; ++letter)
            form->get<tv::RadioButton>(QStringLiteral("EValor") + QLatin1Char(letter) + QStringLiteral("10"))
                .setChecked(true);
        // The events are dated in 2025, the year before the application year.
        addEvent(dataSet("DSDesenvAnoAnt1"), QStringLiteral("Festival"), QDate(2025, 6, 15), QStringLiteral("Praça"));
        addEvent(dataSet("DSParticipaPromovCM2"), QStringLiteral("Feira"), QDate(2025, 9, 1), QStringLiteral("Parque"));
        get<tv::NumberBox>("ENumeroParticipacoes").setValue(3);
        addAction(dataSet("DSAcoesAnoCand3"), QStringLiteral("Ao ar livre"));
    }

    // Declared before form, so these members outlive it during destruction.
    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    QString attachment;
    std::unique_ptr<TTabbedForm> form;
};
