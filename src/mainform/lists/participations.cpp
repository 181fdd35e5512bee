// Participations in events of the municipality (list 2 follows the participation count) and the non-financial
// supports of the previous year (list 4 follows the yes/no answer beside it).
#include "mainform/lists/lists.h"
#include "platform/ui/datasetcomponent.h"

namespace {

const char *const kParticipationEditor[] = {
    "MEvento2",
    "DData2",
    "MLocal2",
    "MOutras2",
    "LEvento2",
    "LData2",
    "LLocal2",
    "LOutras2",
    "BtAParticipaPromovCM2",
    "BtUParticipaPromovCM2",
    "BtRParticipaPromovCM2",
    "GParticipaPromovCM2",
};

const char *const kSupportsEditor[] = {
    "Label65",    "LEntidadesOutros4", "LTipoOutros4", "MEntidadesOutros4", "MTipoOutros4",
    "BtAOutros4", "BtUOutros4",        "BtROutros4",   "GOutros4",
};

} // namespace

namespace mainform {

void Lists::deleteAllRows(int list)
{
    auto &ds = listDataSet(list);
    if (ds.isEmpty())
        return;
    while (!ds.isEmpty()) {
        ds.first();
        ds.deleteRecord();
    }
    // An emptied list can take rows again and has nothing to update or remove.
    setUpdateRemove(list);
}

void Lists::TrataNumParticip(qint16 Flag)
{
    const QString count = get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")).text();
    auto &limit = get<tv::Label>(QStringLiteral("Label320"));
    if (count == QLatin1String("0")) {
        for (const char *c : kParticipationEditor)
            get<tv::Component>(QString::fromLatin1(c)).setVisible(false);
        limit.setText(QString::fromUtf8("Máx. 10 registos"));
        limit.setVisible(false);
        // A count of "0" typed by the user only hides the rows; a reset, a file or an import deletes them.
        if (Flag == 1)
            deleteAllRows(2);
    } else if (!count.isEmpty()) {
        const int n = participationCount();
        for (const char *c : kParticipationEditor)
            get<tv::Component>(QString::fromLatin1(c)).setVisible(true);
        if (n == 1)
            limit.setText(QString::fromUtf8("Máx. ") + count + QStringLiteral(" registo"));
        else if (n <= 10)
            limit.setText(QString::fromUtf8("Máx. ") + count + QStringLiteral(" registos"));
        else
            limit.setText(QString::fromUtf8("Máx. 10 registos"));
        limit.setVisible(true);
        const int rows = listDataSet(2).recordCount();
        get<tv::Button>(QStringLiteral("BtAParticipaPromovCM2")).setEnabled(rows != 10 && rows < n);
    }
    LimpaCamposParticipaPromovCM2();
}

void Lists::ENumeroParticipacoesExit()
{
    auto &box = get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes"));
    auto &mark = get<tv::Label>(QStringLiteral("ErroENumeroParticipacoes"));
    const int rows = listDataSet(2).recordCount();
    if (box.text().isEmpty()) {
        // The editor stays as it was until the next typing or reset.
        box.setText(QStringLiteral("0"));
        mark.setVisible(rows > 0);
        return;
    }
    int n = participationCount();
    if (n > 10) {
        box.setText(QStringLiteral("10"));
        n = 10;
    }
    mark.setVisible(n < rows);
    get<tv::Button>(QStringLiteral("BtAParticipaPromovCM2")).setEnabled(rows < n);
}

void Lists::TrataApoioRecAnosAnt()
{
    const bool yes = get<tv::RadioButton>(QStringLiteral("EOutrosS")).checked();
    for (const char *c : kSupportsEditor)
        get<tv::Component>(QString::fromLatin1(c)).setVisible(yes);
    if (!yes && !listDataSet(4).isEmpty()) {
        // "Não" or no answer: the supports received are dropped, without a question.
        deleteAllRows(4);
        get<tv::Button>(QStringLiteral("BtAOutros4")).setEnabled(true);
    }
    LimpaCamposOutros4();
}

} // namespace mainform
