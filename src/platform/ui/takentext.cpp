/*
 * Decides how a text that reaches a control without being typed is cleaned, by the kind of control
 * it lands in, and applies that to a whole form. takenText keeps line breaks for memos, labels,
 * tab items and style text objects and makes one line for any other component; the form version
 * walks every component, datasets included.
 */
#include "takentext.h"

#include "platform/data/dataset.h"
#include "platform/text/usertext.h"
#include "platform/ui/controls.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

namespace tv {

QString takenText(const Component &target, const QString &text)
{
    // Memo is tested first because a memo also gets its line breaks made uniform by
    // Memo::normalise, which labels and tab items do not.
    if (dynamic_cast<const Memo *>(&target))
        return Memo::normalise(userText(text, true));
    if (dynamic_cast<const Label *>(&target) || dynamic_cast<const TabItem *>(&target) ||
        dynamic_cast<const StyleTextObject *>(&target))
        return userText(text, true);
    return userText(text, false);
}

void takeInTexts(ClientDataSet &ds)
{
    ds.mapTexts([](const FieldDef &, const QString &text) { return Memo::normalise(userText(text, true)); });
}

void takeInTexts(Form &form)
{
    // The setter is called only when cleaning changed the text, so a control that already holds a
    // clean text sees no call and its change handler does not run.
    const auto takeIn = [](auto &control) {
        if (const QString t = takenText(control, control.text()); t != control.text())
            control.setText(t);
    };
    for (Component *c : form.components()) {
        if (auto *e = dynamic_cast<Edit *>(c))
            takeIn(*e);
        else if (auto *m = dynamic_cast<Memo *>(c))
            takeIn(*m);
        else if (auto *l = dynamic_cast<Label *>(c))
            takeIn(*l);
        else if (auto *d = dynamic_cast<DataSetComponent *>(c))
            takeInTexts(d->dataSet());
    }
}

} // namespace tv
