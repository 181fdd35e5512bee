#pragma once
#include "platform/data/dataset.h"

namespace dstest {

// The actions list of the application form: every field kind but the memo.
inline QList<tv::FieldDef> actionFields()
{
    using tv::FieldDef;
    return {
        FieldDef::autoInc(QStringLiteral("ENumero")),
        FieldDef::smallInt(QStringLiteral("EAno"), QStringLiteral("Ano"), 2017, 2100),
        FieldDef::string(QStringLiteral("EAcoesDesenvolver"), 100, QStringLiteral("Ações a desenvolver")),
        FieldDef::date(QStringLiteral("EData"), QStringLiteral("Data")),
        FieldDef::currency(QStringLiteral("EOrcamento"), QStringLiteral("Orçamento")),
    };
}

inline QList<tv::FieldDef> memoFields()
{
    return {tv::FieldDef::wideMemo(QStringLiteral("EHistorial")),
            tv::FieldDef::wideMemo(QStringLiteral("EJustificacao"))};
}

// Appends one record with the given text and optional year.
inline void addRow(tv::ClientDataSet &ds, const QString &text, int year = 0)
{
    ds.append();
    ds.setValue(QStringLiteral("EAcoesDesenvolver"), text);
    if (year)
        ds.setValue(QStringLiteral("EAno"), year);
    ds.post();
}

// The texts of field EAcoesDesenvolver in cursor order.
inline QStringList texts(const tv::ClientDataSet &ds, const QString &field = QStringLiteral("EAcoesDesenvolver"))
{
    QStringList out;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.textAt(r, f);
    return out;
}

} // namespace dstest
