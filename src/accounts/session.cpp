/*
 * Writes the sign-in state into the main form and reads entity data for the account dialogs.
 * ShowSignedOut and ShowSessionOpen set the header labels, the sign-in button and the form's
 * session fields together, while MarkSessionOpen touches only the flag and the button. MainForm
 * hands out the global main form and throws when it is absent.
 */
#include "session.h"
#include "mainform/TTabbedForm.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <stdexcept>

namespace accounts {

TTabbedForm &MainForm()
{
    // Throws std::logic_error rather than handing out a reference through a null pointer.
    if (!TabbedForm)
        throw std::logic_error("the account dialogs need the main form");
    return *TabbedForm;
}

namespace {

void setButton(TTabbedForm &form, bool open)
{
    // The button is looked up by its component name on each call.
    auto &b = form.get<tv::Button>(QStringLiteral("BInicioSessao"));
    b.setText(open ? QStringLiteral("Terminar sessão") : QStringLiteral("Iniciar sessão"));
    b.setFontColor(QColor::fromRgba(open ? kComSessaoCor : kSemSessaoCor));
}

} // namespace

void ShowSignedOut(TTabbedForm &form)
{
    setButton(form, false);
    form.get<tv::Label>(QStringLiteral("LContribuinte")).setText(QString());
    form.get<tv::Label>(QStringLiteral("LEntidade")).setText(QString());
    form.cSessaoIniciada = false;
}

void MarkSessionOpen(TTabbedForm &form)
{
    form.cSessaoIniciada = true;
    setButton(form, true);
}

void ShowSessionOpen(TTabbedForm &form, const QString &nif, const QString &nomeEntidade, const QString &tipoEntidade)
{
    // The flag and button are set first, then the header labels and the entity kind.
    MarkSessionOpen(form);
    form.get<tv::Label>(QStringLiteral("LContribuinte")).setText(nif);
    form.get<tv::Label>(QStringLiteral("LEntidade")).setText(nomeEntidade);
    form.cTipoEntidade = tipoEntidade;
}

AccountEntity ReadAccountEntity(const QString &nif)
{
    AccountEntity e;
    // When the service returns no LeEntidade record, both fields stay empty, as
    // default-constructed.
    if (const auto ent = tv::service::RecordReader::parse(
            "LeEntidade", withDataService([&](const tv::IKZQData &d) { return d.LeEntidade(nif); }))) {
        e.nome = ent->text(u"nomeentidade");
        e.tipo = ent->text(u"tipoentidade");
    }
    return e;
}

QString NoConnectionText()
{
    return QStringLiteral("Não consegue ligar ao serviço. Verifique a ligação à internet ou o serviço está "
                          "temporariamente parado");
}

QString ApplicationNif(const TTabbedForm &form)
{
    return form.applicationNif();
}

} // namespace accounts
