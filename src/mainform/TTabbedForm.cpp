#include "TTabbedForm.h"

TTabbedForm *TabbedForm = nullptr;

TTabbedForm::TTabbedForm() : tv::Form(QStringLiteral("TTabbedForm"), QStringLiteral("TabbedForm"))
{
    setCaption(QStringLiteral("Tessaria Vavevide"));
    setClientSize(1366, 768);
    setMaximized(true);

    // Component order is behaviour: header, the pages in the form's page order, the bottom panels, the non-visual
    // components, and the client datasets last.
    designHeader();
    designTabs();
    designIdentification();
    designContacts();
    designWorkSpaces();
    designHistory();
    designYears();
    designEntityType();
    designActivitiesPreviousYear();
    designActionsApplicationYears();
    designGrounds();
    designSupports();
    designBudget();
    designSelfEvaluation();
    designIndicatorTabs();
    designDocuments();
    designBottom();
    designNonVisual();
    designDataSets();

    // The key filter of the 57 money amounts (the row editor's budget has none).
    const auto moneyKeys = [this](tv::Component &s, int &k, QChar &c, Qt::KeyboardModifiers m) {
        EValidacarateresKeyDown(&s, k, c, m);
    };
#define TV_BIND_MONEY_KEYS(n)                                                                                          \
    if (QLatin1String(#n) != QLatin1String("EAcoesAnoCand3Orcamento"))                                                 \
        get<tv::Edit>(QStringLiteral(#n)).OnKeyDown = moneyKeys;
    TV_MAIN_MONEY_EDITS(TV_BIND_MONEY_KEYS)
#undef TV_BIND_MONEY_KEYS
    // An amount brought with a minus sign is refused as each box refuses a bad amount.
#define TV_BIND_MONEY_REFUSAL(n)                                                                                       \
    get<tv::Edit>(QStringLiteral(#n)).OnRefused = [this](tv::Edit &, const QString &t) {                               \
        moneyRefused(QStringLiteral(#n), t);                                                                           \
    };
    TV_MAIN_MONEY_EDITS(TV_BIND_MONEY_REFUSAL)
#undef TV_BIND_MONEY_REFUSAL

    OnCreate = [this](tv::Form &f) { FormCreate(f); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnActivate = [this](tv::Form &f) { FormActivate(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &action) { FormClose(f, action); };
}

TTabbedForm::~TTabbedForm()
{
    if (TabbedForm == this)
        TabbedForm = nullptr;
}

const QStringList &TTabbedForm::varFieldNames()
{
    static const QStringList names = {
#define TV_VAR_NAME(n) QStringLiteral("Var" #n),
        TV_MAIN_VAR_FIELDS(TV_VAR_NAME)
#undef TV_VAR_NAME
    };
    return names;
}

const double *TTabbedForm::varField(const QString &fieldName) const
{
    static const QHash<QString, double TTabbedForm::*> fields = [] {
        QHash<QString, double TTabbedForm::*> t;
#define TV_VAR_ENTRY(n) t.insert(QStringLiteral("Var" #n), &TTabbedForm::Var##n);
        TV_MAIN_VAR_FIELDS(TV_VAR_ENTRY)
#undef TV_VAR_ENTRY
        return t;
    }();
    auto it = fields.constFind(fieldName);
    return it == fields.cend() ? nullptr : &(this->*(*it));
}
