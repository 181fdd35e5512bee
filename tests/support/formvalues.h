#pragma once
// Every value a user can give a form, walked in component order: the text of each edit, memo, number box and date,
// whether each radio and check box is checked, each combo box's pick, each list box's entries and every row of
// every client dataset (its auto-increment keys left out: they count from the rows a list ever held). One line per
// component ("EMorada=Rua Direita, 1"), so two walks compare line by line. An amount's display text is taken
// without the blanks its pattern pads it with in front ("  0,10 €" and "0,10 €" both show 0,10).
#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace tvtest {

inline QStringList formValues(const tv::Form &form, const QSet<QString> &leftOut = {})
{
    QStringList out;
    for (const tv::Component *c : form.components()) {
        const QString name = c->name();
        if (leftOut.contains(name))
            continue;
        if (auto *m = dynamic_cast<const tv::Memo *>(c)) {
            out << name + QStringLiteral("=") + m->text();
        } else if (auto *e = dynamic_cast<const tv::Edit *>(c)) {
            const bool amount = e->text().endsWith(QStringLiteral(" \u20AC"));
            out << name + QStringLiteral("=") + (amount ? e->text().trimmed() : e->text());
        } else if (auto *n = dynamic_cast<const tv::NumberBox *>(c)) {
            out << name + QStringLiteral("=") + n->text();
        } else if (auto *d = dynamic_cast<const tv::DateEdit *>(c)) {
            out << name + QStringLiteral("=") + d->text();
        } else if (auto *r = dynamic_cast<const tv::RadioButton *>(c)) {
            out << name + (r->checked() ? QStringLiteral("=x") : QStringLiteral("=-"));
        } else if (auto *b = dynamic_cast<const tv::CheckBox *>(c)) {
            out << name + (b->checked() ? QStringLiteral("=x") : QStringLiteral("=-"));
        } else if (auto *cb = dynamic_cast<const tv::ComboBox *>(c)) {
            out << name + QStringLiteral("=#") + QString::number(cb->itemIndex());
        } else if (auto *lb = dynamic_cast<const tv::ListBox *>(c)) {
            out << name + QStringLiteral("=") + lb->items().join(QLatin1Char(';'));
        } else if (auto *dsc = dynamic_cast<const tv::DataSetComponent *>(c)) {
            const tv::ClientDataSet &ds = dsc->dataSet();
            out << name + QStringLiteral(" rows=") + QString::number(ds.recordCount());
            for (int row = 0; row < ds.recordCount(); ++row) {
                QStringList values;
                for (int field = 0; field < ds.fieldCount(); ++field)
                    if (ds.fieldDefs()[field].type != tv::FieldType::AutoInc)
                        values << ds.fieldDefs()[field].name + QStringLiteral(":") + ds.textAt(row, field);
                out << name + QStringLiteral("[") + QString::number(row) + QStringLiteral("]=") +
                           values.join(QLatin1Char('|'));
            }
        }
    }
    return out;
}

// What differs between two walks, by component (a component's dataset rows under their own keys): each
// changed value with the expected one, and each component found in one walk only.
inline QStringList valueDifferences(const QStringList &actual, const QStringList &expected)
{
    auto keyed = [](const QStringList &lines) {
        QMap<QString, QString> m;
        for (const QString &line : lines) {
            qsizetype eq = line.indexOf(QLatin1Char('='));
            m.insert(line.left(eq), line.mid(eq + 1));
        }
        return m;
    };
    const QMap<QString, QString> a = keyed(actual), e = keyed(expected);
    QStringList out;
    for (auto it = e.cbegin(); it != e.cend(); ++it) {
        if (!a.contains(it.key()))
            out << it.key() + QStringLiteral(": em falta (antes: ") + it.value() + QStringLiteral(")");
        else if (a.value(it.key()) != it.value())
            out << it.key() + QStringLiteral("=") + a.value(it.key()) + QStringLiteral("  (antes: ") + it.value() +
                       QStringLiteral(")");
    }
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!e.contains(it.key()))
            out << it.key() + QStringLiteral("=") + it.value() + QStringLiteral("  (a mais)");
    return out;
}

} // namespace tvtest
