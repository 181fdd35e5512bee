/*
 * Builds an application filled to its limits and the map of texts the report should print. `prose`
 * repeats one Portuguese sentence and cuts it to a length, and `listStyle` and `listText` build
 * numbered lines from it. `fillApplication` sets the years and modality radios and empties the
 * four lists. For an empty fill it stops there. Otherwise it fills edits and memos at their
 * maximum lengths, the fourteen document lists and `kListRows` rows of each dataset. It answers
 * the control texts keyed by the report object that prints them.
 */
#include "limits.h"
#include "mainform/printing/printing.h"
#include "platform/data/dataset.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Prose of exactly `length` characters.
QString prose(int length)
{
    static const QString words = u("Associação Cultural e Recreativa de São Miguel do Barrocal, fundada por "
                                   "músicos, atores e bailarinos; ");
    QString t;
    while (t.size() < length)
        t += words;
    // When the cut lands just after a blank, `trimmed` drops it and the text is one character
    // shorter. A length of zero or less gives an empty string.
    return t.left(length).trimmed();
}

// A justification written a line per item: 25 lines of about 40 characters.
QString listStyle(int lines, int lineLength, int limit)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << (QStringLiteral("%1. ").arg(i) + prose(lineLength)).left(lineLength);
    return out.join(QStringLiteral("\r\n")).left(limit);
}

} // namespace

QString listText(int row, int length)
{
    // The "Linha n " prefix is counted inside `length`.
    return (QStringLiteral("Linha %1 ").arg(row) + prose(length)).left(length);
}

QHash<QString, QString> fillApplication(TTabbedForm &form, int years, const char *modality, Fill fill)
{
    QHash<QString, QString> printed;
    form.get<tv::RadioButton>(QStringLiteral("EAnosCandidatura%1").arg(years)).setChecked(true);
    // Unchecks every modality radio explicitly, so only `modality` is left checked.
    for (int i = 1; i <= 8; ++i)
        form.get<tv::RadioButton>(QStringLiteral("RB%1").arg(i)).setChecked(false);
    form.get<tv::RadioButton>(u(modality)).setChecked(true);
    const bool full = fill != Fill::Empty;
    // The entity name is 200 characters with twelve files, 100 with six, and empty for an empty
    // fill.
    const QString entity = fill == Fill::TwelveFiles ? prose(200) : full ? prose(100) : QString();
    form.get<tv::Label>(QStringLiteral("LContribuinte")).setText(QStringLiteral("501234567"));
    form.get<tv::Label>(QStringLiteral("LEntidade")).setText(entity);
    // The lists are emptied even for an empty fill, so rows from an earlier call never remain.
    for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2", "DSAcoesAnoCand3", "DSOutros4"})
        form.get<tv::DataSetComponent>(u(name)).dataSet().emptyDataSet();
    if (!full)
        return printed;

    // Free texts of the entity's data at their limits (a 50-character bank name, 200-character names).
    for (const char *name : {"ENomeEntidade", "ENaturazaJuridica", "EBanco", "EDiarioRepublica", "ERepresentanteLegal",
                             "ECargoOcupado", "ESite", "EUtilidadePublicaDiarioRep", "EMeritoVavevideDiarioRep",
                             "EOutrasReferencias", "EMorada", "EDescricaoCodigoPostal", "EEmail", "ENomeContacto",
                             "ECargoOcupadoContacto", "ETipo1", "ETipo2", "ETipo3", "ETipo4"}) {
        auto &e = form.get<tv::Edit>(u(name));
        // Records the text the edit actually kept, not the text offered to it.
        e.setText(prose(e.maxLength()));
        printed.insert(u(name), e.text());
    }
    // The description of other financing is kept only with an amount of other financing.
    form.get<tv::Edit>(QStringLiteral("EOutros")).setText(QStringLiteral("1000,00"));
    // Memos: the justifications a line an item, the other contacts in 16 short lines, long texts at their limits.
    for (tv::Component *c : form.components()) {
        auto *m = dynamic_cast<tv::Memo *>(c);
        // Memos with no length limit are left as they are.
        if (!m || m->maxLength() <= 0)
            continue;
        QString t;
        if (m->name() == QLatin1String("EOutrosContactos"))
            t = listStyle(16, 10, m->maxLength());
        else if (m->name().startsWith(QLatin1String("EJustificacao")) && m->maxLength() <= 2000)
            t = listStyle(25, 40, m->maxLength());
        else
            t = prose(m->maxLength());
        m->setText(t);
        printed.insert(m->name(), m->text());
    }
    // The memo dataset's cells print the history and the justification.
    printed.insert(QStringLiteral("frxDBDCamposMemosEHistorial"), printed.take(QStringLiteral("EHistorial")));
    printed.insert(QStringLiteral("frxDBDCamposMemosEJustificacao"), printed.take(QStringLiteral("EJustificacao")));
    // Memos the report does not print.
    for (auto it = printed.begin(); it != printed.end();)
        it = form.printing().frxReport1().findObject(it.key()) ? std::next(it) : printed.erase(it);

    // Files on every document.
    const int files = fill == Fill::SixFiles ? 6 : 12;
    for (int n = 1; n <= 14; ++n) {
        QStringList items;
        for (int f = 1; f <= files; ++f)
            items << u("C:\\Users\\Associação\\Documents\\Candidatura\\Documento %1-%2 - versão final assinada "
                       "pela direção.pdf")
                         .arg(n)
                         .arg(f);
        form.get<tv::ListBox>(QStringLiteral("ListBox%1").arg(n)).setItems(items);
        // The list's items are joined with nothing, as the expected printed text of the list box.
        printed.insert(QStringLiteral("ListBox%1").arg(n), items.join(QString()));
    }

    // Long lists: every text cell at its field's size.
    for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2", "DSAcoesAnoCand3", "DSOutros4"}) {
        auto &ds = form.get<tv::DataSetComponent>(u(name)).dataSet();
        for (int row = 1; row <= kListRows; ++row) {
            ds.append();
            for (int f = 0; f < ds.fieldDefs().size(); ++f) {
                const tv::FieldDef &def = ds.fieldDefs().at(f);
                // Each field is filled by its type. Strings fill the field's size. Row 12 gets the
                // date 13 January 2025, because the month is 1 + 12 % 12 and the day is 1 + 12 %
                // 28. Row 60 gets the amount 74074073.4, and the small ints cycle through 2026 to
                // 2028. Fields of other types stay unset. List rows are not added to `printed`.
                if (def.type == tv::FieldType::String)
                    ds.setValue(f, listText(row, def.size));
                else if (def.type == tv::FieldType::Date)
                    ds.setValue(f, QDate(2025, 1 + row % 12, 1 + row % 28));
                else if (def.type == tv::FieldType::Currency)
                    ds.setValue(f, 1234567.89 * row);
                else if (def.type == tv::FieldType::SmallInt)
                    ds.setValue(f, 2026 + row % 3);
            }
            ds.post();
        }
    }
    return printed;
}
