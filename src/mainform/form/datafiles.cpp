// The local data file: "Gravar dados" (Gravacao, with GravaDados filling the hidden controls), "Abrir dados"
// (with CarregaDados rebuilding what the state file cannot hold) and "Novo".
#include "mainform/form/datafiles.h"
#include "accounts/session.h"
#include "common/TSaveStateHelper.h"
#include "mainform/counters/counters.h"
#include "mainform/form/clearing.h"
#include "mainform/form/kinds.h"
#include "mainform/identification/identification.h"
#include "mainform/indicators/indicators.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/moneyfields.h"
#include "mainform/shell/lifecycle.h"
#include "mainform/shell/session.h"
#include "platform/text/environment.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>

namespace {

const QString kDataFilter = QStringLiteral("Data|*.dat");
const QString kDataExt = QStringLiteral(".dat");

// Lists that hold several files; the others keep their first entry only.
bool severalFiles(int list)
{
    return list == 2 || list == 9 || list == 14;
}

// The four lists the user fills, by dataset, as the message about missing ones names them.
const std::pair<const char *, const char *> kListNames[] = {
    {"DSDesenvAnoAnt1", "Ações desenvolvidas no ano anterior"},
    {"DSParticipaPromovCM2", "Participações em eventos promovidos pela Câmara Municipal"},
    {"DSAcoesAnoCand3", "Ações a desenvolver no(s) ano(s) da candidatura"},
    {"DSOutros4", "Apoios não financeiros recebidos no ano anterior"},
};

} // namespace

QString mainform::DataFiles::shownFieldName(const tv::Component &c) const
{
    // As the validation names it (its hint), else by its caption; a budget amount with its year.
    QString name = c.hint().trimmed();
    if (name.isEmpty())
        if (const tv::Label *caption = captionOf(c))
            name = QString(caption->text()).remove(QStringLiteral(" *")).trimmed();
    if (name.isEmpty())
        name = c.name();
    const QString n = c.name();
    if ((n.startsWith(QLatin1String("ERec_")) || n.startsWith(QLatin1String("EDes_"))) && n.back() >= u'1' &&
        n.back() <= u'3')
        name += QStringLiteral(" (%1)").arg(fields().vAno + n.back().unicode() - u'1');
    return name;
}

QString mainform::DataFiles::restoreWarning(const tv::FormStateFile &state, const tv::StateFileResult &applied,
                                            const QStringList &amounts, const QString &done) const
{
    QStringList parts;

    QStringList lists;
    for (const auto &[dataSet, title] : kListNames) {
        const QString name = QString::fromLatin1(dataSet);
        if (state.missingDataSets.contains(name)) {
            lists << QStringLiteral("- ") + QString::fromUtf8(title) + QString::fromUtf8(" (não encontrada)");
            continue;
        }
        for (const QString &d : state.damagedDataSets)
            if (d.startsWith(name + QLatin1Char(':')))
                lists << QStringLiteral("- ") + QString::fromUtf8(title) + QString::fromUtf8(" (ficheiro danificado)");
    }
    if (!lists.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(tv::StateDataSetFolder(state.fileName));
        parts << QString::fromUtf8("as listas seguintes não puderam ser lidas da pasta \"%1\" e ficam vazias:\r\n")
                         .arg(folder) +
                     lists.join(QStringLiteral("\r\n"));
    }

    auto line = [this](const QString &name, const QString &text) {
        return QStringLiteral("- ") + shownFieldName(get<tv::Component>(name)) + QStringLiteral(": \"") + text +
               QLatin1Char('"');
    };
    QStringList money;
    for (const QString &name : amounts)
        money << line(name, get<tv::Edit>(name).text());
    if (!money.isEmpty())
        parts << QString::fromUtf8("os montantes seguintes não puderam ser lidos e contam como 0 até serem "
                                   "corrigidos:\r\n") +
                     money.join(QStringLiteral("\r\n"));

    // Values a control refused (a date that does not exist, a value of the wrong type); the datasets are the lists'.
    QStringList fields;
    for (const QString &skipped : applied.skipped) {
        const QString name = skipped.section(QLatin1Char(':'), 0, 0);
        const tv::Component *c = form().find(name);
        if (!c || dynamic_cast<const tv::DataSetComponent *>(c) || dynamic_cast<const tv::Label *>(c) ||
            amounts.contains(name))
            continue;
        const QJsonValue data = state.members.value(name).toObject().value(QStringLiteral("data"));
        fields << line(name, data.isString()   ? data.toString()
                             : data.isDouble() ? QString::number(data.toDouble())
                                               : QString());
    }
    if (!fields.isEmpty())
        parts << QString::fromUtf8("os campos seguintes não puderam ser lidos e ficam por preencher:\r\n") +
                     fields.join(QStringLiteral("\r\n"));

    if (parts.isEmpty())
        return QString();
    return QString::fromUtf8("Atenção!\r\n%1, mas ").arg(done) + parts.join(QStringLiteral("\r\ne "));
}

void mainform::DataFiles::Image1Click()
{
    vsubm = false;
    Gravacao();
}

void mainform::DataFiles::Gravacao()
{
    auto &dialog = get<tv::FileDialog>(QStringLiteral("SDGrava"));
    dialog.setFileName(QString());
    dialog.setDefaultExt(kDataExt);
    dialog.setFilter(kDataFilter);
    if (!dialog.execute() || dialog.fileName().isEmpty()) {
        if (vsubm)
            tv::dialogs().message(tv::MessageKind::Plain,
                                  QString::fromUtf8("Submissão NÃO efetuada!\r\nNão pode submeter enquando não "
                                                    "efetuar uma gravação da informação."));
        tv::abort();
    }
    QString file = dialog.fileName();
    // The datasets' folder is named after the file without its extension, so the file always has one.
    if (QFileInfo(file).suffix().isEmpty())
        file += kDataExt;
    GravaDados();
    const tv::StateFileResult saved = tv::SaveFormState(form(), file);
    if (!saved) {
        // A save that did not happen must stop the command that asked for it (the close, the submission).
        tv::dialogs().message(tv::MessageKind::Error,
                              QString::fromUtf8("Não foi possível gravar os dados: ") + saved.error);
        tv::abort();
    }
}

void mainform::DataFiles::GravaDados()
{
    try {
        get<tv::Edit>(QStringLiteral("EFreg"))
            .setText(QString::number(get<tv::ComboBox>(QStringLiteral("EFreguesia")).itemIndex()));
    } catch (const std::exception &) {
    }
    for (int n = 1; n <= 14; ++n) {
        auto &mirror = get<tv::Memo>(QStringLiteral("Memo%1Es").arg(n));
        const auto &list = get<tv::ListBox>(QStringLiteral("ListBox%1").arg(n));
        QStringList lines;
        if (list.count() > 0)
            lines = severalFiles(n) ? list.items() : QStringList{list.items().first()};
        mirror.setLines(lines);
    }
}

void mainform::DataFiles::CarregaDados()
{
    if (fields().TipoUser >= 2)
        clearing().SoLeitura(false);

    bool ok = false;
    const int parish = get<tv::Edit>(QStringLiteral("EFreg")).text().toInt(&ok);
    if (ok)
        get<tv::ComboBox>(QStringLiteral("EFreguesia")).setItemIndex(parish);

    for (int n = 1; n <= 14; ++n) {
        try {
            auto &list = get<tv::ListBox>(QStringLiteral("ListBox%1").arg(n));
            const auto &mirror = get<tv::Memo>(QStringLiteral("Memo%1Es").arg(n));
            list.clear();
            if (severalFiles(n)) {
                for (const QString &line : mirror.lines())
                    list.addItem(line);
            } else if (!mirror.text().trimmed().isEmpty()) {
                list.addItem(mirror.text());
            }
        } catch (const std::exception &) {
        }
    }

    for (int row = 1; row <= 4; ++row)
        identification().addressRule(row);
    identification().TrataOutrosDate(get<tv::NumberBox>(QStringLiteral("ENoSocios")),
                                     get<tv::Label>(QStringLiteral("Label19")),
                                     get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));
    budget().TrataOutros_x(get<tv::Edit>(QStringLiteral("EOutros")), get<tv::Label>(QStringLiteral("Label63")),
                           get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
    indicators().applyIndicatorRules();
    lists().TrataNumParticip(1);
    lists().GAcoesAnoCand3AnoVisivelSN();
    restoreDerivedCaptions();

    if (fields().TipoUser >= 2)
        clearing().SoLeitura(true);
}

void mainform::DataFiles::restoreDerivedCaptions()
{
    // The file's texts of these labels belong to the year and the kind it was saved under (a data file, a recovery
    // file): they are set again for the form's own.
    for (int i = 0; i < 3; ++i)
        get<tv::Label>(QStringLiteral("EAno%1").arg(i + 1)).setText(QString::number(fields().vAno + i));
    kinds().restoreCaptions();
}

QStringList mainform::DataFiles::afterStateApplied(bool reapplyKind)
{
    // Amounts saved under the other decimal separator read under this one.
    const QChar sep = tv::env().decimalSeparator();
    // The money edits of the supports and budgets (the year-1 equipment included), in their order.
    QHash<QString, QString> stored;
    for (const QString &name : mainform::budgetMoneyEdits()) {
        auto &e = get<tv::Edit>(name);
        stored.insert(name, e.text());
        if (sep == QLatin1Char(','))
            e.setText(money().TrocaPontoVirg(e.text()));
        else
            e.setText(QString(e.text()).replace(QLatin1Char(','), sep));
    }
    // Each amount is parsed into its value and shown formatted again (the balance of the previous year too, so
    // that no text stands for a value the form does not hold).
    // An amount whose text cannot be read stops nothing: it keeps the text it came with and the value 0, and is
    // named to the user; the others go on.
    QStringList unreadable;
    auto commit = [&](const QString &name, void (mainform::MoneyFields::*step)(const QString &)) {
        if (unreadable.contains(name))
            return;
        try {
            (money().*step)(name);
        } catch (const std::exception &) {
            unreadable << name;
            money().value(name) = 0;
            get<tv::Edit>(name).setText(stored.value(name));
        }
    };
    for (const QString &name : mainform::budgetMoneyEdits())
        commit(name, &mainform::MoneyFields::Enter);
    for (const QString &name : mainform::budgetMoneyEdits())
        commit(name, &mainform::MoneyFields::Exit);
    // A file saved under the other kind brings what this kind hides (a modality it does not offer, the facility
    // counts, the equipment expense, more years): the kind is applied again, so that its layout and rules hold.
    if (reapplyKind)
        kinds().applyKind();
    budget().recalculateTotals();
    lists().TrataBtGrelhas();
    lists().updateAddButtons();
    counters().TrataAutoavaliacao();
    for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
        get<tv::Component>(QString::fromLatin1(g)).setReadOnly(true);
    lifecycle().showBanner();
    return unreadable;
}

void mainform::DataFiles::Image2Click()
{
    auto &dialog = get<tv::FileDialog>(QStringLiteral("ODAbrir"));
    dialog.setFileName(QString());
    if (!dialog.execute() || dialog.fileName().isEmpty())
        return;
    const QString file = dialog.fileName();

    // The whole file is read and checked before the form is touched: one that cannot be read leaves it as it was.
    tv::FormStateFile state;
    if (const tv::StateFileResult read = tv::ReadFormState(form(), file, state); !read) {
        tv::dialogs().message(tv::MessageKind::Error, QString::fromUtf8("Não foi possível abrir o ficheiro \"%1\": %2.")
                                                          .arg(QDir::toNativeSeparators(file), read.error));
        return;
    }

    auto &contribuinte = get<tv::Label>(QStringLiteral("LContribuinte"));
    auto &entidade = get<tv::Label>(QStringLiteral("LEntidade"));
    auto &tipoCandidatura = get<tv::Label>(QStringLiteral("LTipoCandidatura"));
    auto &info = get<tv::Label>(QStringLiteral("LInfo"));
    QString header[4];
    if (fields().cSessaoIniciada) {
        header[0] = contribuinte.text();
        header[1] = entidade.text();
        header[2] = tipoCandidatura.text();
        header[3] = info.text();
    }

    clearing().LimpaTudo();
    session().RepoeForms(true);
    kinds().fitStateToKind(state);
    const tv::StateFileResult applied = tv::ApplyFormState(form(), state);
    CarregaDados();

    const QStringList unreadable = afterStateApplied(true);

    if (fields().cSessaoIniciada) {
        contribuinte.setText(header[0]);
        entidade.setText(header[1]);
        tipoCandidatura.setText(header[2]);
        info.setText(header[3]);
        if (get<tv::Edit>(QStringLiteral("ENIF")).text() != contribuinte.text() && !contribuinte.text().isEmpty())
            tv::dialogs().message(tv::MessageKind::Plain,
                                  QString::fromUtf8("Atenção!\r\nO NIF inserido não é igual ao da identidade que "
                                                    "iniciou sessão."));
    } else {
        fields().cSessaoIniciada = false;
        auto &sessao = get<tv::Button>(QStringLiteral("BInicioSessao"));
        sessao.setText(QString::fromUtf8("Iniciar sessão"));
        sessao.setFontColor(QColor::fromRgba(accounts::kSemSessaoCor));
        contribuinte.setText(QString());
        entidade.setText(QString());
        tipoCandidatura.setText(QString());
        info.setText(QString());
    }

    const bool backOffice = fields().TipoUser >= 2;
    get<tv::Label>(QStringLiteral("Label1"))
        .setText(backOffice ? QString::fromUtf8("Avaliações") : QStringLiteral("Novo"));
    get<tv::Label>(QStringLiteral("Label5"))
        .setText(backOffice ? QStringLiteral("Abrir pasta") : QStringLiteral("Validar"));
    get<tv::Label>(QStringLiteral("Label6"))
        .setText(backOffice ? QStringLiteral("Entidades") : QStringLiteral("Submeter"));

    const QString warning = restoreWarning(state, applied, unreadable, QStringLiteral("O ficheiro foi aberto"));
    if (!warning.isEmpty())
        tv::dialogs().message(tv::MessageKind::Warning, warning);
}

void mainform::DataFiles::Image3Click()
{
    if (!tv::dialogs().question(QStringLiteral("Vai limpar todos os dados recolhidos, tem a certeza?"),
                                {tv::MessageKind::Warning, tv::QuestionStyle::No}))
        return;
    clearing().LimpaTudo();
    session().RepoeForms(true);
}
