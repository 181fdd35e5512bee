// The validation result panel: a click on an error line opens the field's tabs and focuses it; "Fechar janela"
// collapses the panel and keeps its lines.
#include "mainform/validation/validation.h"

void mainform::Validation::ListBox15Click()
{
    auto &messages = get<tv::ListBox>(QStringLiteral("ListBox15"));
    auto &classes = get<tv::ListBox>(QStringLiteral("ListBox16"));
    auto &positions = get<tv::ListBox>(QStringLiteral("ListBox17"));
    if (messages.count() == 0)
        return;
    const int row = messages.itemIndex();
    if (row < 0)
        return;
    classes.setItemIndex(row);
    positions.setItemIndex(row);

    // Whatever goes wrong from here on (a position out of range, parents of other kinds, a handler that fails
    // while the focus moves) ends the click without a message; tabs already switched stay switched.
    try {
        bool ok = false;
        const int index = positions.selectedText().toInt(&ok, 10);
        if (!ok || index < 0 || index >= form().componentCount())
            return;
        tv::Component *control = form().components()[size_t(index)];
        // Control, scroll box, sub tab item, sub tab control, top tab item, TC1.
        tv::Component *chain[6] = {control, nullptr, nullptr, nullptr, nullptr, nullptr};
        for (int i = 1; i < 6; ++i) {
            chain[i] = chain[i - 1]->parent();
            if (!chain[i])
                return;
        }
        auto *topTabs = dynamic_cast<tv::TabControl *>(chain[5]);
        auto *topTab = dynamic_cast<tv::TabItem *>(chain[4]);
        if (!topTabs || !topTab || topTab->tabControl() != topTabs)
            return;
        topTabs->setActiveTab(topTab);
        auto *subTabs = dynamic_cast<tv::TabControl *>(chain[3]);
        auto *subTab = dynamic_cast<tv::TabItem *>(chain[2]);
        if (!subTabs || !subTab || subTab->tabControl() != subTabs)
            return;
        subTabs->setActiveTab(subTab);

        static const QStringList focusable = {QStringLiteral("TEdit"),    QStringLiteral("TDateEdit"),
                                              QStringLiteral("TMemo"),    QStringLiteral("TComboBox"),
                                              QStringLiteral("TListBox"), QStringLiteral("TRadioButton"),
                                              QStringLiteral("TGrid")};
        if (!focusable.contains(classes.selectedText()))
            return;
        // A hidden or disabled control cannot take the focus.
        if (control->canFocus() && control->visible() && control->enabled())
            control->setFocus();
    } catch (...) {
    }
}

void mainform::Validation::BFechaPainelLogClick()
{
    get<tv::Component>(QStringLiteral("CalloutPanel1")).setHeight(10);
}
