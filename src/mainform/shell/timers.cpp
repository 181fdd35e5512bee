// The status clock, the auto-save into the working folder's recovery files, and the top tabs that always open on
// their first page.
#include "mainform/shell/lifecycle.h"

#include "common/TSaveStateHelper.h"
#include "mainform/form/datafiles.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"

#include <QFile>

void mainform::Lifecycle::Timer1Timer()
{
    get<tv::Label>(QStringLiteral("LVersao"))
        .setText(QStringLiteral("(V") + fields().versao + QStringLiteral(")    ") +
                 tv::formatDateTime(tv::env().now()) + QStringLiteral("  "));
}

void mainform::Lifecycle::TAutoSave_RecoverTimer()
{
    // Not before the first show has settled the working folder and the recovery question: until then the files
    // there may hold an interrupted session the user has not decided about.
    if (!m_autoSaveArmed || rcvpath.isEmpty())
        return;
    if (QFile::exists(rcvpath + QStringLiteral("0.rcv")))
        dataFiles().GravaDados();
    tv::SaveFormState(form(), rcvpath + QStringLiteral("recover.dat")); // a failed auto-save waits for the next tick
}

void mainform::Lifecycle::TC1Change()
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
