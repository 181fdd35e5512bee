// The status clock, the auto-save into the working folder's recovery files, and the top tabs that always open on
// their first page.
#include "mainform/TTabbedForm.h"

#include "common/TSaveStateHelper.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"

#include <QFile>

void TTabbedForm::Timer1Timer(tv::Component *)
{
    get<tv::Label>(QStringLiteral("LVersao"))
        .setText(QStringLiteral("(V") + versao + QStringLiteral(")    ") + tv::formatDateTime(tv::env().now()) +
                 QStringLiteral("  "));
}

void TTabbedForm::TAutoSave_RecoverTimer(tv::Component *)
{
    // Not before the first show has settled the working folder and the recovery question: until then the files
    // there may hold an interrupted session the user has not decided about.
    if (!m_autoSaveArmed || rcvpath.isEmpty())
        return;
    if (QFile::exists(rcvpath + QStringLiteral("0.rcv")))
        GravaDados();
    tv::SaveFormState(*this, rcvpath + QStringLiteral("recover.dat")); // a failed auto-save waits for the next tick
}

void TTabbedForm::TC1Change(tv::Component *)
{
    static const char *const kFirstPages[][3] = {
        {"TbIdentMest", "TabControl2", "TbEnt1"},
        {"TbAtividades", "TabControl1", "TbAtiv1"},
        {"TbApoios", "TabControl3", "TbApoios0"},
        {"TbDocs", "TabControl4", "TbDocs1"},
    };
    const tv::TabItem *active = get<tv::TabControl>(QStringLiteral("TC1")).activeTab();
    if (!active)
        return;
    for (const auto &page : kFirstPages) {
        if (active->name() == QLatin1String(page[0])) {
            get<tv::TabControl>(QString::fromLatin1(page[1]))
                .setActiveTab(&get<tv::TabItem>(QString::fromLatin1(page[2])));
            return;
        }
    }
}
