// Concern: printing the application and the receipt through the report engine.
// Calls: money/ for money texts, the report template beside it, the dialog service for preview and PDF.
// Printing of the application: the form's values go into the report objects of the same names, the footers,
// headers and year captions are written, the pages and rows of the entity's kind and modality are chosen, and the
// report is previewed ("Imprimir"), written as a PDF the user names ("Gravar PDF") or, in receipt mode, written
// as the submission receipt into the entity's folder of the working folder.
#include "mainform/printing/printing.h"
#include "mainform/lists/lists.h"
#include "mainform/money/money.h"
#include "mainform/printing/template.h"
#include "mainform/shell/lifecycle.h"
#include "platform/data/dataset.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include "platform/text/filereason.h"
#include "platform/text/trim.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QDir>
#include <QLocale>

using tv::report::CheckBox;
using tv::report::Memo;

namespace {

// Converts a UTF-8 literal so that the accented Portuguese texts of this file reach Qt intact.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "#,##0.00" under the program's number format.
QString twoDecimals(double v)
{
    // The C locale always gives "." as the decimal point. The swaps below turn it into the
    // program's separator, and any "," into the other character, passing through the placeholder
    // '\x01' so that the second swap cannot touch what the first wrote. With "," as the separator,
    // 1234.5 becomes "1234,50".
    QString t = QLocale::c().toString(v, 'f', 2);
    const QChar decimal = tv::env().decimalSeparator();
    const QChar group = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    t.replace(QLatin1Char(','), QLatin1Char('\x01'));
    t.replace(QLatin1Char('.'), decimal);
    t.replace(QLatin1Char('\x01'), group);
    return t;
}

void setChecked(CheckBox &box, bool checked)
{
    // The check colour is written on every call, whether the box ends checked or not.
    box.checked = checked;
    box.checkColor = QColor::fromRgba(0xFF000000);
}

} // namespace

tv::report::Report &mainform::Printing::frxReport1()
{
    // The report is built and bound on the first call only; later calls return the same report
    // with whatever earlier prints left in it.
    if (!m_frxReport1) {
        m_frxReport1 = printing::buildApplicationReport();
        // Each pair of kDataSets names a report data set and the form component whose data set
        // feeds it.
        for (const auto &pair : printing::kDataSets)
            m_frxReport1->setDataSet(s(pair[0]), &get<tv::DataSetComponent>(s(pair[1])).dataSet());
        // Amounts of the actions list print as the form shows them.
        m_frxReport1->setFieldText([](const tv::ClientDataSet &ds, int row, int field) {
            const QVariant v = ds.valueAt(row, field);
            // Only currency fields holding a valid value take the money display text, trimmed of
            // its leading blanks. A null currency value, like any other field, prints the data
            // set's own text.
            if (ds.fieldDefs().at(field).type == tv::FieldType::Currency && v.isValid())
                return tv::money::displayText(v.toDouble()).trimmed();
            return ds.textAt(row, field);
        });
    }
    return *m_frxReport1;
}

tv::report::PdfExport &mainform::Printing::frxPDFExport1()
{
    // Built lazily, like the report, and kept for every later export.
    if (!m_frxPDFExport1)
        m_frxPDFExport1 = std::make_shared<tv::report::PdfExport>();
    return *m_frxPDFExport1;
}

void mainform::Printing::ImprimeClick(tv::Component *Sender)
{
    tv::report::Report &report = frxReport1();

    // 1. The form's texts, normalised in place (they stay so for later saves and submissions).
    for (tv::Component *c : form().components()) {
        // Edits are chosen by class name, so only components reporting "TEdit" are cleaned. Memos
        // are chosen by type.
        if (c->className() == QStringLiteral("TEdit")) {
            if (auto *e = dynamic_cast<tv::Edit *>(c))
                e->setText(tv::cleanedLine(e->text()));
        } else if (auto *m = dynamic_cast<tv::Memo *>(c)) {
            m->setText(tv::cleanedMemo(m->text()));
        }
    }

    // 3. The one record of the long texts that pages 4 and 8 print.
    tv::ClientDataSet &memos = get<tv::DataSetComponent>(QStringLiteral("DSCamposMemos")).dataSet();
    // A pending edit is cancelled before the data set is emptied, so that afterwards it holds
    // exactly the one record appended here.
    if (memos.isEditing())
        memos.cancel();
    memos.emptyDataSet();
    memos.append();
    memos.setValue(QStringLiteral("EHistorial"), get<tv::Memo>(QStringLiteral("EHistorial")).text());
    memos.setValue(QStringLiteral("EJustificacao"), get<tv::Memo>(QStringLiteral("EJustificacao")).text());
    memos.post();

    // 4 and 2. The controls' values, then the parish's name (EFreg itself keeps the parish number it carries).
    printTransfer();
    // This must come after printTransfer, which skips EFreg; the report's EFreg then gets the
    // combo box's selected text, not the parish number.
    if (auto *freg = report.find<Memo>(QStringLiteral("EFreg")))
        freg->setText(get<tv::ComboBox>(QStringLiteral("EFreguesia")).selectedText());

    // 5 and 6 (one guard: a failure leaves the rest as they were).
    try {
        // Any failure here is swallowed, so the footers and headers already written stay, and
        // printing goes on.
        printFootersAndHeaders();
    } catch (const std::exception &) {
    }

    // 7. Year captions.
    report.get<Memo>(QStringLiteral("Ano1")).setText(QStringLiteral("(%1)").arg(fields().vAno));
    // With vAno as the year of the application, Ano2 reads "(vAno/vAno+1)" and Ano3
    // "(vAno/vAno+2)". The three "Orc" captions carry the bare years.
    report.get<Memo>(QStringLiteral("Ano2"))
        .setText(QStringLiteral("(%1/%2)").arg(fields().vAno).arg(fields().vAno + 1));
    report.get<Memo>(QStringLiteral("Ano3"))
        .setText(QStringLiteral("(%1/%2)").arg(fields().vAno).arg(fields().vAno + 2));
    report.get<Memo>(QStringLiteral("Ano1Orc")).setText(QString::number(fields().vAno));
    report.get<Memo>(QStringLiteral("Ano2Orc")).setText(QString::number(fields().vAno + 1));
    report.get<Memo>(QStringLiteral("Ano3Orc")).setText(QString::number(fields().vAno + 2));

    // 8 and 9.
    printPages();
    printKindRules();

    // 10 and 11.
    printOutput(Sender);
    // The list editors are reset only after the output. An exception from printOutput skips this
    // step.
    printResetEditors();
}

void mainform::Printing::printTransfer()
{
    tv::report::Report &report = frxReport1();
    // Every form component is matched to the report object of the same name; components without
    // one are passed over.
    for (tv::Component *c : form().components()) {
        // The parish number it carries is not what the report prints under that name.
        if (c->name() == QStringLiteral("EFreg"))
            continue;
        // Each component has its own guard, so one failing transfer leaves the others to run.
        try {
            tv::report::Object *o = report.findObject(c->name());
            if (!o)
                continue;
            // The class name picks the branch. The matching cast must then succeed, and the report
            // object must be of the needed kind (a memo for texts, a check box for checked
            // states); otherwise the object is left unchanged.
            auto *memo = dynamic_cast<Memo *>(o);
            auto *box = dynamic_cast<CheckBox *>(o);
            const QString &cls = c->className();
            if (cls == QStringLiteral("TEdit")) {
                if (auto *e = dynamic_cast<tv::Edit *>(c); e && memo)
                    memo->setText(e->text());
            } else if (cls == QStringLiteral("TLabel")) {
                if (auto *l = dynamic_cast<tv::Label *>(c); l && memo)
                    memo->setText(l->text());
            } else if (cls == QStringLiteral("TMemo")) {
                if (auto *m = dynamic_cast<tv::Memo *>(c); m && memo)
                    memo->setText(m->text());
            } else if (cls == QStringLiteral("TDateEdit")) {
                if (auto *d = dynamic_cast<tv::DateEdit *>(c); d && memo)
                    memo->setText(d->text());
            } else if (cls == QStringLiteral("TRadioButton")) {
                if (auto *r = dynamic_cast<tv::RadioButton *>(c); r && box)
                    setChecked(*box, r->checked());
            } else if (cls == QStringLiteral("TNumberBox")) {
                // Number boxes with decimals print as money: twoDecimals plus " €", so 12.5 prints
                // "12,50 €" under a "," separator. Those without decimals print their own text.
                if (auto *n = dynamic_cast<tv::NumberBox *>(c); n && memo)
                    memo->setText(n->decimalDigits() > 0 ? twoDecimals(n->value()) + QString::fromUtf8(" €")
                                                         : n->text());
            } else if (cls == QStringLiteral("TCheckBox")) {
                if (auto *k = dynamic_cast<tv::CheckBox *>(c); k && box)
                    setChecked(*box, k->checked());
            } else if (cls == QStringLiteral("TListBox")) {
                if (auto *l = dynamic_cast<tv::ListBox *>(c); l && memo)
                    memo->setLines(l->items());
            }
        } catch (const std::exception &) {
        }
    }
}

void mainform::Printing::printFootersAndHeaders()
{
    tv::report::Report &report = frxReport1();
    const QString info = get<tv::Label>(QStringLiteral("LInfo")).text();
    const QString tail = QStringLiteral("          Documento emitido em: [Date]");
    // In receipt mode (Origem 1) the footer names the submitting user from the last 34 characters
    // of LInfo. Otherwise it is the whole LInfo text. Both end with the same issue-date tail.
    const QString footer =
        fields().Origem == 1
            ? s("Documento comprovativo de submissão.   Submissão efetuada pelo utilizador: ") + info.right(34) + tail
            : info + tail;
    // The footer memos LInfo1 to LInfo36 all receive the same text.
    for (int n = 1; n <= 36; ++n)
        report.get<Memo>(QStringLiteral("LInfo%1").arg(n)).setText(footer);

    const QString nif = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    // With no taxpayer number the headers are blanked. The header memos run from CabEntidade2, so
    // page 1 has none.
    const QString header = nif.isEmpty() ? QString()
                                         : QStringLiteral("Entidade: ") + nif + QStringLiteral(" - ") +
                                               get<tv::Label>(QStringLiteral("LEntidade")).text();
    for (int n = 2; n <= 36; ++n)
        report.get<Memo>(QStringLiteral("CabEntidade%1").arg(n)).setText(header);
}

void mainform::Printing::printPages()
{
    // Each modality radio controls two consecutive pages from its number: RB8 checked shows pages
    // 22 and 23, and unchecked hides them.
    static const std::pair<const char *, int> modalities[] = {{"RB1", 20}, {"RB8", 22}, {"RB2", 24}, {"RB3", 26},
                                                              {"RB4", 28}, {"RB5", 30}, {"RB6", 32}, {"RB7", 34}};
    tv::report::Report &report = frxReport1();
    for (const auto &[radio, first] : modalities) {
        const bool shown = get<tv::RadioButton>(s(radio)).checked();
        report.page(first)->setVisible(shown);
        report.page(first + 1)->setVisible(shown);
    }
}

void mainform::Printing::printKindRules()
{
    // Only kinds "N" (general) and "E" are handled. Any other kind returns here and keeps the
    // pages printPages chose.
    const bool general = fields().cTipoEntidade == QStringLiteral("N");
    if (!general && fields().cTipoEntidade != QStringLiteral("E"))
        return;
    tv::report::Report &report = frxReport1();
    auto show = [&](const QString &name, bool visible) { report.get<tv::report::Object>(name).setVisible(visible); };
    // Places an object at its first position for the general kind and at its second otherwise; for
    // example, Memo207 sits at 76 for "N" and at 65 for "E".
    auto top = [&](const QString &name, int n, int e) { report.get<tv::report::Object>(name).setTop(general ? n : e); };
    // Reads the tooltip of a form control, used below as the wording printed for a criterion.
    auto hint = [&](const char *control) { return get<tv::Component>(s(control)).hint(); };

    // Pages.
    report.page(3)->setVisible(general);
    report.page(5)->setVisible(!general);
    report.page(19)->setVisible(!general);
    if (general) {
        report.page(11)->setVisible(true);
        report.page(12)->setVisible(false);
        report.page(13)->setVisible(false);
    } else {
        // The first checked radio decides: one, two or three application years. None checked gives
        // 0.
        const int years = get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).checked()   ? 1
                          : get<tv::RadioButton>(QStringLiteral("EAnosCandidatura2")).checked() ? 2
                          : get<tv::RadioButton>(QStringLiteral("EAnosCandidatura3")).checked() ? 3
                                                                                                : 0;
        // With no year chosen, pages 11 to 13 keep their earlier visibility.
        if (years > 0) {
            report.page(11)->setVisible(true);
            report.page(12)->setVisible(years >= 2);
            report.page(13)->setVisible(years == 3);
        }
    }

    // Self-evaluation: criteria j, k and l only for the facility kind; the kind's texts of a and e to i.
    for (QChar x : {QLatin1Char('j'), QLatin1Char('k'), QLatin1Char('l')}) {
        // Criteria j, k and l appear only for kind "E": their text, justification and every value
        // object numbered 0 to 20.
        for (const char *prefix : {"MTexto", "MJustifique", "EJustificacao"})
            show(s(prefix) + x, !general);
        for (int n = 0; n <= 20; ++n)
            for (const char *prefix : {"SValor", "EValor", "MValor"})
                show(s(prefix) + x + QString::number(n), !general);
    }
    // Each criterion's caption is the hint of its first value control; MTextoa, for instance,
    // takes the hint of EValora0.
    for (const char *x : {"a", "e", "f", "g", "h", "i"})
        report.get<Memo>(QStringLiteral("MTexto") + s(x)).setText(hint((std::string("EValor") + x + "0").c_str()));

    // Previous-year financing (page 9).
    show(QStringLiteral("Memo22"), general);
    show(QStringLiteral("EJFreguesias"), general);
    // On page 9 the rows below the hidden parish-financing pair move up under kind "E", each by
    // about ten units.
    top(QStringLiteral("Memo207"), 76, 65);
    top(QStringLiteral("EDescricaoOutros"), 82, 71);
    for (const char *name : {"Memo197", "EMecenatoPatrocinios"})
        top(s(name), 107, 97);
    for (const char *name : {"Memo203", "EOutros"})
        top(s(name), 117, 107);
    for (const char *name : {"Memo201", "ETotal"})
        top(s(name), 127, 117);
    for (const char *name : {"Memo205", "Memo209", "EOutrosS", "Shape20", "Memo210", "EOutrosN", "Shape21"})
        top(s(name), 137, 126);

    // Budget of the first year (page 11), expense column.
    show(QStringLiteral("Memo179"), general);
    show(QStringLiteral("EDes_Equipamento1"), general);
    const std::pair<const char *, const char *> expenses[] = {{"Memo180", "EDes_TransportesDeslocacoes1"},
                                                              {"Memo181", "EDes_ArrendamentoInstalacoes1"},
                                                              {"Memo183", "EDes_ManutencaoInstalacoes1"},
                                                              {"Memo184", "EDes_Atividades1"},
                                                              {"Memo262", "EDes_Publicidade1"},
                                                              {"Memo236", "EDes_OutrasDespesas1"},
                                                              {"Memo242", "EDes_Total1"}};
    // The expense rows are spaced 10 apart from 100 (general) or 90 (otherwise). The third pair,
    // Memo181 and its edit, lands at 120 or 110.
    int row = 0;
    for (const auto &[caption, edit] : expenses) {
        top(s(caption), 100 + 10 * row, 90 + 10 * row);
        top(s(edit), 100 + 10 * row, 90 + 10 * row);
        ++row;
    }

    // Period wording.
    report.get<Memo>(QStringLiteral("Memo150"))
        .setText(general ? s("Orçamento para o ano a que se refere a candidatura")
                         : s("Orçamento para o(s) ano(s) a que se refere a candidatura"));
    // The general kind speaks of one year; kind "E" speaks of one or more.
    report.get<Memo>(QStringLiteral("Memo109"))
        .setText(general ? s("Indique as principais ações a desenvolver no ano a que se refere a candidatura")
                         : s("Indique as principais ações a desenvolver no(s) ano(s) a que se refere a candidatura"));

    // Indicators of the facility kind only.
    const char *const facilityOnly[][4] = {
        {"Memo114", "ECodigoM4", "Memo116", "EJustificacaoM4"},
        {"Memo53", "ECodigoM6", "Memo100", "EJustificacaoM6"},
        {"Memo220", "ECodigoT4", "Memo231", "EJustificacaoT4"},
        {"Memo274", "ECodigoT7", "Memo280", "EJustificacaoT7"},
        {"Memo318", "ECodigoAPV5", "Memo356", "EJustificacaoAPV5"},
        {"Memo319", "ECodigoAPV6", "Memo357", "EJustificacaoAPV6"},
    };
    // The six indicator groups (caption, code, caption, justification) print only for kind "E".
    for (const auto &names : facilityOnly)
        for (const char *name : names)
            show(s(name), !general);

    // Rows that move up into the place of a hidden one.
    for (const char *name :
         {"Memo80", "Memo454", "Shape165", "EIniciativasSM", "Memo455", "Shape166", "EIniciativasNM"})
        top(s(name), 62, 103);
    // Like the loop above, these take 62 to 72 for the general kind and 103 to 113 otherwise.
    top(QStringLiteral("Memo102"), 67, 108);
    top(QStringLiteral("EJustificacaoM7"), 72, 113);
    // Kind "N" lifts the APV7 rows to 21 to 27, into the place of rows that only kind "E" prints.
    for (const char *name : {"Memo412", "ECodigoAPV7"})
        top(s(name), 21, 103);
    top(QStringLiteral("Memo413"), 22, 104);
    top(QStringLiteral("EJustificacaoAPV7"), 27, 109);

    // The T6 caption, like the criteria captions, is the hint of its code control.
    report.get<Memo>(QStringLiteral("Memo247")).setText(hint("ECodigoT6"));
}

void mainform::Printing::printOutput(tv::Component *Sender)
{
    tv::report::Report &report = frxReport1();
    tv::report::PdfExport &pdf = frxPDFExport1();
    const QString nif = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    report.pdf.title = QStringLiteral("Candidatura");

    // Image4 only previews the report, titled with the taxpayer number, or "Candidatura" when it
    // is empty. Nothing is written.
    if (Sender && Sender->name() == QStringLiteral("Image4")) {
        report.showReport(nif.isEmpty() ? QStringLiteral("Candidatura") : nif);
        return;
    }

    // The export never asks for its own settings; the file name comes from the save dialog or from
    // the receipt rule below.
    pdf.showDialog = false;
    pdf.title = report.pdf.title;
    if (fields().Origem == 0) {
        auto &dialog = get<tv::FileDialog>(QStringLiteral("SDGrava"));
        dialog.setDefaultExt(QStringLiteral(".pdf"));
        dialog.setFilter(QStringLiteral("pdf|*.pdf"));
        dialog.setFileName(nif);
        dialog.setOverwritePrompt(true);
        // A cancelled dialog or an empty name ends quietly, with nothing prepared or written.
        if (!dialog.execute() || dialog.fileName().isEmpty())
            return;
        pdf.fileName = dialog.fileName();
        report.prepareReport();
        // The notice appears only when the export reports success; a failed export ends without a
        // message.
        if (report.exportPdf(pdf))
            tv::dialogs().message(tv::MessageKind::Information, s("Criação do documento efetuada."));
        return;
    }

    // Receipt mode: into the entity's folder of the working folder, no dialog and no notice.
    const QString folder =
        lifecycle().workingFolder() + get<tv::Edit>(QStringLiteral("ENIF")).text() + QDir::separator();
    // The folder is built from ENIF, while the file name below uses LContribuinte. Failing to
    // create the folder raises an error before any file is touched.
    if (!QDir().mkpath(folder))
        throw tv::Error(QStringLiteral("Impossivel criar pasta"));
    pdf.fileName = folder + nif + s(" - comprovativo de submissão para ") + QString::number(fields().vAno) +
                   QStringLiteral(".pdf");
    report.prepareReport();
    // A receipt not written whole is not put in place: the earlier file stays, and nothing is sent for this one.
    QString why;
    // A partial write raises an error carrying the reason, so the caller does not go on to send
    // the receipt.
    if (!report.writePdf(pdf, &why))
        throw tv::Error(
            s("o comprovativo não foi gravado por inteiro (%1) e não foi enviado.").arg(tv::reasonPhrase(why)));
}

void mainform::Printing::printResetEditors()
{
    // After printing, the four list editors are cleared and each list's add button is reconsidered
    // against its limit.
    lists().LimpaCamposDesenvAnoAnt1();
    lists().LimpaCamposParticipaPromovCM2();
    lists().LimpaCamposOutros4();
    lists().LimpaCamposAcoesAnoCand3();
    // A full list closes its add button; nothing is enabled here.
    for (int list = 1; list <= 4; ++list)
        lists().closeAddAtLimit(list);
}
