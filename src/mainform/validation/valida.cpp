// Validation of the whole application: every problem becomes one line of the error list (ListBox15, with the
// control's class name in ListBox16 and its component position in ListBox17), and the result panel and
// vPermiteSubmissao tell whether the application may be submitted.
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "mainform/validation/checks.h"
#include "mainform/validation/validation.h"
#include "platform/text/trim.h"
#include "platform/ui/datasetcomponent.h"
#include <QFileInfo>
#include <vector>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QString qs(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The control's tab is its parent's parent (scroll box, then sub tab item); only that tab's own flag counts.
bool inVisibleTab(const tv::Component &c)
{
    const tv::Component *box = c.parent();
    const tv::Component *tab = box ? box->parent() : nullptr;
    return tab && tab->visible();
}

bool shownMandatory(const tv::Component &c)
{
    return c.tag() == 1 && c.visible() && inVisibleTab(c);
}

QString emptyLine(const tv::Component &c)
{
    return QLatin1Char('[') + c.hint() + u8("] não pode estar vazio!");
}

// The 57 amounts re-read by the validation, in its order (the totals and the action budget are not).
const QStringList &revalidatedAmounts()
{
    return mainform::validatedMoneyEdits();
}

} // namespace

void mainform::Validation::addValidationLine(const QString &message, const tv::Component &control,
                                             const QString &className)
{
    get<tv::ListBox>(QStringLiteral("ListBox15")).addItem(message);
    get<tv::ListBox>(QStringLiteral("ListBox16")).addItem(className);
    get<tv::ListBox>(QStringLiteral("ListBox17")).addItem(QString::number(control.index()));
}

void mainform::Validation::Valida()
{
    // 1. Reset; "E" until the validation has run to its end.
    get<tv::ListBox>(QStringLiteral("ListBox15")).clear();
    get<tv::ListBox>(QStringLiteral("ListBox16")).clear();
    get<tv::ListBox>(QStringLiteral("ListBox17")).clear();
    auto &panel = get<tv::Component>(QStringLiteral("CalloutPanel1"));
    panel.setHeight(10);
    fields().vPermiteSubmissao = QStringLiteral("E");

    // 2. Every amount is read again from its text, hidden years included; a text that is not a number ends the
    // validation here with the conversion error.
    for (const QString &name : revalidatedAmounts()) {
        money().value(name) = tv::money::parseShown(get<tv::Edit>(name).text());
        if (name == QLatin1String("EOutros"))
            budget().TrataOutros_x(get<tv::Edit>(name), get<tv::Label>(QStringLiteral("Label63")),
                                   get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
    }
    // The totals follow the amounts just read, so that what is shown and sent adds up.
    budget().recalculateTotals();

    // 3 to 5.
    validationWalk();
    validationLists();
    validationRadioGroups();

    // 6. A half-filled row editor is emptied.
    lists().LimpaCamposDesenvAnoAnt1();
    lists().LimpaCamposParticipaPromovCM2();
    lists().LimpaCamposOutros4();
    lists().LimpaCamposAcoesAnoCand3();

    // 7. Result.
    auto &result = get<tv::Label>(QStringLiteral("LResultaValida"));
    const int count = get<tv::ListBox>(QStringLiteral("ListBox15")).count();
    if (count == 0) {
        fields().vPermiteSubmissao = QStringLiteral("S");
        if (!fields().vNaoAvisa) {
            panel.setHeight(130);
            result.setFontColor(QColor::fromRgba(0xFF008000));
            result.setText(u8("Validação efetuada sem erros!"));
        }
    } else {
        panel.setHeight(200);
        result.setFontColor(QColor::fromRgba(0xFFFF0000));
        if (count == 1)
            result.setText(QStringLiteral("Existe 1 erro (clique na linha para corrigir o erro):"));
        else
            result.setText(QStringLiteral("Existem %1 erros (clique em cada linha para corrigir o erro):").arg(count));
        fields().vPermiteSubmissao = QStringLiteral("E");
    }
    fields().vNaoAvisa = false;
}

// 3. The components in form order: mandatory inputs of visible pages, the identification checks, and the
// normalisation of every edit and memo.
void mainform::Validation::validationWalk()
{
    const QString tEdit = QStringLiteral("TEdit");
    const std::vector<tv::Component *> order = form().components();
    for (tv::Component *c : order) {
        if (auto *e = dynamic_cast<tv::Edit *>(c)) {
            // Normalised before the mandatory test, so that an edit holding only blanks counts as empty.
            e->setText(tv::cleanedLine(e->text()));
            if (!shownMandatory(*e))
                continue;
            const QString &text = e->text();
            if (text.isEmpty()) {
                addValidationLine(emptyLine(*e), *e, tEdit);
                continue;
            }
            const QString &name = e->name();
            QString problem;
            if (name == QLatin1String("ENIF")) {
                if (!mainform::ValidaNIF(text))
                    problem = u8("O NIF introduzido não é válido!");
                else if (fields().cSessaoIniciada && text != get<tv::Label>(QStringLiteral("LContribuinte")).text())
                    problem = u8("O NIF inserido não é igual ao da identidade que iniciou sessão.");
            } else if (name == QLatin1String("EIBAN")) {
                if (!mainform::ValidaIBAN(text))
                    problem = u8("O IBAN introduzido não é válido!");
            } else if (name == QLatin1String("ECodigoPostal1")) {
                if (text.size() < 4)
                    problem = u8("O Código postal introduzido não é válido!");
            } else if (name == QLatin1String("ECodigoPostal2")) {
                if (text.size() < 3)
                    problem = u8("O Código postal introduzido não é válido!");
            } else if (name == QLatin1String("ENISS")) {
                if (!mainform::ValidaNISS(text))
                    problem = u8("O NISS introduzido não é válido!");
            } else if (name == QLatin1String("EEmail")) {
                if (!mainform::ValidaEmail(text))
                    problem = u8("O e-mail introduzido não é válido!");
            }
            if (!problem.isEmpty())
                addValidationLine(problem, *e, tEdit);
        } else if (auto *d = dynamic_cast<tv::DateEdit *>(c)) {
            if (d->isEmpty() && shownMandatory(*d))
                addValidationLine(emptyLine(*d), *d, QStringLiteral("TDateEdit"));
        } else if (auto *m = dynamic_cast<tv::Memo *>(c)) {
            m->setText(tv::cleanedMemo(m->text()));
            if (m->text().isEmpty() && shownMandatory(*m))
                addValidationLine(emptyLine(*m), *m, QStringLiteral("TMemo"));
        } else if (auto *cb = dynamic_cast<tv::ComboBox *>(c)) {
            if (cb->itemIndex() < 0 && shownMandatory(*cb))
                addValidationLine(emptyLine(*cb), *cb, QStringLiteral("TComboBox"));
        } else if (auto *lb = dynamic_cast<tv::ListBox *>(c)) {
            // The attachment lists: the list box's own visibility is not tested, only its page's.
            if (lb->tag() != 1 || !inVisibleTab(*lb))
                continue;
            const QString tListBox = QStringLiteral("TListBox");
            if (lb->count() == 0) {
                addValidationLine(u8("Deve seleccionar um ficheiro para submissão no campo [") + lb->hint() +
                                      QLatin1Char(']'),
                                  *lb, tListBox);
                continue;
            }
            for (const QString &path : lb->items())
                if (path.isEmpty() || !QFileInfo::exists(path))
                    addValidationLine(u8("O ficheiro  [") + path + u8("] não existe!!"), *lb, tListBox);
        }
    }
}

// One of the two event lists: every field but the numbering and the other information is required, and the date
// must lie in the calendar year before today's.
void mainform::Validation::validationEventList(tv::Grid &grid, const QString &prefix)
{
    const tv::ClientDataSet &ds = *grid.dataSet();
    const QString tGrid = QStringLiteral("TGrid");
    for (int row = 0; row < ds.recordCount(); ++row) {
        const QString line = QString::number(row + 1);
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const tv::FieldDef &def = ds.fieldDefs()[f];
            const QString label = def.label();
            const QString text = ds.textAt(row, f);
            if (text.isEmpty()) {
                // An empty date is reported here only; the year rule needs a date.
                if (label != QLatin1String("ENumero") && label != u8("Outras informações"))
                    addValidationLine(prefix + label + u8("] na linha ") + line + u8(", tem que ser preenchido"), grid,
                                      tGrid);
                continue;
            }
            if (def.name == QLatin1String("EData") && !lists().ValidaData(text, 1, 1))
                addValidationLine(prefix + label + u8("] na linha ") + line + u8(", só pode ser do ano anterior"), grid,
                                  tGrid);
        }
    }
}

// 4. The four lists, each only while its grid is shown.
void mainform::Validation::validationLists()
{
    const QString tGrid = QStringLiteral("TGrid");
    const auto requiredFields = [&](tv::Grid &grid, const QString &prefix, const QString &optional) {
        const tv::ClientDataSet &ds = *grid.dataSet();
        for (int row = 0; row < ds.recordCount(); ++row)
            for (int f = 0; f < ds.fieldCount(); ++f) {
                const QString label = ds.fieldDefs()[f].label();
                if (label == optional || label == QLatin1String("ENumero") || label == QLatin1String("ELinha"))
                    continue;
                if (ds.textAt(row, f).isEmpty())
                    addValidationLine(prefix + label + u8("] na linha ") + QString::number(row + 1) +
                                          u8(", tem que ser preenchido"),
                                      grid, tGrid);
            }
    };

    auto &activities = get<tv::Grid>(QStringLiteral("GDesenvAnoAnt1"));
    if (activities.visible()) {
        if (activities.dataSet()->recordCount() == 0)
            addValidationLine(
                u8("Indique pelo menos uma das principais ações desenvolvidas no ano anterior ao da candidatura"),
                activities, tGrid);
        else
            validationEventList(activities,
                                u8("Nas principais ações desenvolvidas no ano anterior ao da candidatura o campo ["));
    }

    auto &participations = get<tv::Grid>(QStringLiteral("GParticipaPromovCM2"));
    if (participations.visible()) {
        const int rows = participations.dataSet()->recordCount();
        if (rows == 0)
            addValidationLine(
                u8("Indique pelo menos uma participação em eventos promovidos pela Câmara Municipal de Selvora"),
                participations, tGrid);
        else if (lists().participationCount() < rows) // a count that is not a whole number raises here
            addValidationLine(u8("O número de participações em eventos promovidos pela Câmara Municipal de Selvora "
                                 "tem de ser igual ou superior aos eventos indicados na grelha!"),
                              participations, tGrid);
        else
            validationEventList(
                participations,
                u8("Nas participação em eventos promovidos pela Câmara Municipal de Selvora o campo ["));
    }

    auto &actions = get<tv::Grid>(QStringLiteral("GAcoesAnoCand3"));
    if (actions.visible()) {
        if (actions.dataSet()->recordCount() == 0)
            addValidationLine(u8("Indique pelo menos uma das principais ações a desenvolver no(s) ano(s) a que se "
                                 "refere a candidatura"),
                              actions, tGrid);
        else
            requiredFields(
                actions, u8("Nas principais ações a desenvolver no(s) ano(s) a que se refere a candidatura o campo ["),
                u8("Outros elementos relevantes"));
    }

    auto &others = get<tv::Grid>(QStringLiteral("GOutros4"));
    if (others.visible()) {
        if (others.dataSet()->recordCount() == 0)
            addValidationLine(u8("Indique pelo menos um apoio recebido no ano anterior ao da candidatura."), others,
                              tGrid);
        else
            requiredFields(others, u8("Nos Outros apoios recebidos no ano anterior ao da candidatura o campo ["),
                           QString());
    }
}

// 5. Radio groups that need an answer: a group fails when it applies and none of its buttons is checked.
void mainform::Validation::validationRadioGroups()
{
    enum Wording { Filled, Option, Evaluation };
    struct Group
    {
        QString head;
        QStringList others;
        QString address; // non-empty: the group applies when this edit holds a text (else: when the head shows)
        Wording wording;
    };
    std::vector<Group> groups;
    groups.push_back({QStringLiteral("ETipoOcupacao11"),
                      {QStringLiteral("ETipoOcupacao12"), QStringLiteral("ETipoOcupacao13")},
                      QString(),
                      Filled});
    for (int row = 2; row <= 4; ++row) {
        // "ETipoOcupacao" + row + button number.
        const QString prefix = QStringLiteral("ETipoOcupacao") + QString::number(row);
        groups.push_back({prefix + QLatin1Char('1'),
                          {prefix + QLatin1Char('2'), prefix + QLatin1Char('3')},
                          QStringLiteral("ETipo") + QString::number(row),
                          Filled});
    }
    groups.push_back({QStringLiteral("EAnosCandidatura1"),
                      {QStringLiteral("EAnosCandidatura2"), QStringLiteral("EAnosCandidatura3")},
                      QString(),
                      Filled});
    QStringList modalities;
    for (int i = 2; i <= 8; ++i)
        modalities << QStringLiteral("RB%1").arg(i);
    groups.push_back({QStringLiteral("RB1"), modalities, QString(), Option});
    static const char *const questions[][2] = {{"EOutrosS", "EOutrosN"},
                                               {"EIniciativasSM", "EIniciativasNM"},
                                               {"EFolclorSET", "EFolclorNET"},
                                               {"EiniciatSET", "EiniciatNET"},
                                               {"EMuseuSET", "EMuseuNET"}};
    for (const auto &q : questions)
        groups.push_back({qs(q[0]), {qs(q[1])}, QString(), Option});
    for (char letter = 'a'; letter <= 'l'; ++letter) {
        QStringList values;
        for (int v = 1; v <= 20; ++v)
            values << QStringLiteral("EValor") + QLatin1Char(letter) + QString::number(v);
        groups.push_back(
            {QStringLiteral("EValor") + QLatin1Char(letter) + QLatin1Char('0'), values, QString(), Evaluation});
    }

    for (const Group &g : groups) {
        auto &head = get<tv::RadioButton>(g.head);
        if (!inVisibleTab(head))
            continue;
        const bool applies = g.address.isEmpty() ? head.visible() : !get<tv::Edit>(g.address).text().isEmpty();
        if (!applies)
            continue;
        bool answered = head.checked();
        for (const QString &other : g.others)
            answered = answered || get<tv::RadioButton>(other).checked();
        if (answered)
            continue;
        QString message;
        switch (g.wording) {
        case Filled:
            message = QLatin1Char('[') + head.hint() + u8("] tem que ser preenchido!");
            break;
        case Option:
            message = u8("Tem de seleccionar uma opção no campo [") + head.hint() + u8("]!");
            break;
        case Evaluation:
            message = u8("Tem de efetuar uma avaliação no campo [") + head.hint() + u8("]!");
            break;
        }
        addValidationLine(message, head, QStringLiteral("TRadioButton"));
    }
}
