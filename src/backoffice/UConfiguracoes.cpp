/*
 * Builds the settings window, fills it from the data service on each opening and writes it back on
 * "OK". FormShow sizes the window for the user's role and seeds the four date/time pairs once. It
 * then reads the two periods and the settings inside a guard whose outcome goes into m_loaded.
 * BLoginOKClick writes nothing unless that flag is set; it converts every moment first, then sends
 * the settings and both periods in turn. The backup and query buttons, shown only to the
 * super-administrator, each run inside withPrefix, which turns an error into a prefixed message
 * and leaves the window open.
 */
#include "UConfiguracoes.h"
#include "backoffice.h"

#include "mainform/TTabbedForm.h"
#include "platform/text/conversion.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/records.h"

TFConfiguracoes *FConfiguracoes = nullptr;

namespace {

constexpr int kWidth = 598, kHeight = 422;           // the administrator's view
constexpr int kSuperWidth = 851, kSuperHeight = 628; // the super-administrator's view
// Height of the bottom button bar: its top sits at 373 in the 422-high view and at 579 in the
// 628-high one.
constexpr int kBarHeight = 49;
// The longest answer of the query console shown in the message.
constexpr int kMaxAnswerShown = 4000;

// Makes a time edit that accepts only digits and colons, with room for eight characters, the
// length of "hh:mm:ss".
tv::Edit &timeEdit(tv::Form &f, const QString &name, tv::Component *parent)
{
    auto &e = f.create<tv::Edit>(name, parent, QStringLiteral("TTimeEdit"));
    e.setFilterChar(QStringLiteral("0123456789:"));
    e.setMaxLength(8);
    return e;
}

// An empty or malformed text throws a ConversionError naming the text, so the surrounding
// withPrefix shows it and nothing is sent.
QTime timeOf(const tv::Edit &e)
{
    const auto t = tv::parseLongTime(e.text());
    if (!t)
        throw tv::ConversionError(QStringLiteral("'%1' is not a valid time").arg(e.text()));
    return *t;
}

// An invalid date throws before the time is parsed at all. The time keeps only hours, minutes and
// seconds, so 09:30:15.250 becomes 09:30:15.
QDateTime momentOf(const tv::DateEdit &d, const tv::Edit &t)
{
    if (!d.date().isValid())
        throw tv::ConversionError::notADate(d.text());
    const QTime time = timeOf(t);
    // Whole seconds, as the period is stored.
    return QDateTime(d.date(), QTime(time.hour(), time.minute(), time.second()));
}

// Errors of a guarded block shown after a prefix; the silent abort stays silent.
template <class Fn> void withPrefix(const QString &prefix, Fn fn)
{
    // SilentAbort and SessionEnded go on to the caller of the click handler. Any other
    // std::exception ends as a message made of the prefix plus its text and is swallowed, so a
    // close call placed at the end of fn is skipped and the window stays open.
    try {
        fn();
    } catch (const tv::SilentAbort &) {
        throw;
    } catch (const tv::SessionEnded &) {
        throw;
    } catch (const std::exception &e) {
        tv::dialogs().message(tv::MessageKind::Plain, prefix + tv::messageOf(e));
    }
}

} // namespace

// Creates each control under its name and parent: the period controls inside their group box and
// the two bottom buttons inside Panel1. The time edits go through timeEdit to get their input
// filter.
TFConfiguracoes::TFConfiguracoes()
    : tv::Form(QStringLiteral("TFConfiguracoes"), QStringLiteral("FConfiguracoes")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EMailNot(create<tv::Edit>(QStringLiteral("EMailNot"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      ETipoFich(create<tv::Edit>(QStringLiteral("ETipoFich"), nullptr)),
      Label3(create<tv::Label>(QStringLiteral("Label3"), nullptr)),
      ETAmMax(create<tv::Edit>(QStringLiteral("ETAmMax"), nullptr)),
      Label4(create<tv::Label>(QStringLiteral("Label4"), nullptr)),
      ENumMax(create<tv::Edit>(QStringLiteral("ENumMax"), nullptr)),
      Label5(create<tv::Label>(QStringLiteral("Label5"), nullptr)),
      EEscalaAvaliacao(create<tv::Edit>(QStringLiteral("EEscalaAvaliacao"), nullptr)),
      Label6(create<tv::Label>(QStringLiteral("Label6"), nullptr)),
      EUVer(create<tv::Edit>(QStringLiteral("EUVer"), nullptr)),
      Label7(create<tv::Label>(QStringLiteral("Label7"), nullptr)),
      EUvpS(create<tv::Edit>(QStringLiteral("EUvpS"), nullptr)),
      GroupBox1(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GroupBox1"), nullptr)),
      LGroupBox1(create<tv::Label>(QStringLiteral("LGroupBox1"), &GroupBox1)),
      Label8(create<tv::Label>(QStringLiteral("Label8"), &GroupBox1)),
      DTIC(create<tv::DateEdit>(QStringLiteral("DTIC"), &GroupBox1)),
      TMIC(timeEdit(*this, QStringLiteral("TMIC"), &GroupBox1)),
      Label9(create<tv::Label>(QStringLiteral("Label9"), &GroupBox1)),
      DTFC(create<tv::DateEdit>(QStringLiteral("DTFC"), &GroupBox1)),
      TMFC(timeEdit(*this, QStringLiteral("TMFC"), &GroupBox1)),
      GroupBox2(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GroupBox2"), nullptr)),
      LGroupBox2(create<tv::Label>(QStringLiteral("LGroupBox2"), &GroupBox2)),
      Label10(create<tv::Label>(QStringLiteral("Label10"), &GroupBox2)),
      DTIS(create<tv::DateEdit>(QStringLiteral("DTIS"), &GroupBox2)),
      TMIS(timeEdit(*this, QStringLiteral("TMIS"), &GroupBox2)),
      Label11(create<tv::Label>(QStringLiteral("Label11"), &GroupBox2)),
      DTFS(create<tv::DateEdit>(QStringLiteral("DTFS"), &GroupBox2)),
      TMFS(timeEdit(*this, QStringLiteral("TMFS"), &GroupBox2)),
      Label12(create<tv::Label>(QStringLiteral("Label12"), nullptr)),
      Entid_Excep(create<tv::Edit>(QStringLiteral("Entid_Excep"), nullptr)),
      Label13(create<tv::Label>(QStringLiteral("Label13"), nullptr)),
      EMailAdmin(create<tv::Edit>(QStringLiteral("EMailAdmin"), nullptr)),
      BCpBD(create<tv::Button>(QStringLiteral("BCpBD"), nullptr)),
      BQueryExecSQL(create<tv::Button>(QStringLiteral("BQueryExecSQL"), nullptr)),
      MQuerys(create<tv::Memo>(QStringLiteral("MQuerys"), nullptr)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BLoginCancela(create<tv::Button>(QStringLiteral("BLoginCancela"), &Panel1)),
      BLoginOK(create<tv::Button>(QStringLiteral("BLoginOK"), &Panel1)),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QString::fromUtf8("Configurações"));
    setClientSize(kWidth, kHeight);
    setFixedSize(true);
    setStayOnTop(true);

    // Lays out a label and its edit as one column, with the edit starting right under the label. A
    // label height of 34 wraps the text and pushes the edit down: Label3 at top 100 puts ETAmMax
    // at top 134. A maxLength of 0 keeps the edit's own limit.
    auto place = [](tv::Label &l, const char *text, tv::Edit &e, int left, int top, int width, int maxLength,
                    int labelHeight = 18) {
        l.setText(QString::fromUtf8(text));
        l.setGeometry(left, top, width, labelHeight);
        l.setWordWrap(labelHeight > 18);
        e.setGeometry(left, top + labelHeight, width, 24);
        if (maxLength > 0)
            e.setMaxLength(maxLength);
    };
    place(Label1, "E-Mail para notificação de erros", EMailNot, 9, 8, 580, 50);
    place(Label2, "Tipos de documentos para submeter", ETipoFich, 9, 54, 580, 200);
    ETipoFich.setTextPrompt(QStringLiteral("Exemplo (Ficheiros |*.pdf;*.bmp;*.txt;*.jpg )"));
    place(Label3, "Tamanho máximo em MB", ETAmMax, 9, 100, 150, 0, 34);
    ETAmMax.setFilterChar(QStringLiteral("01234567890"));
    place(Label4, "Numero máximo de anexos em outros documentos", ENumMax, 168, 100, 240, 15, 34);
    place(Label5, "Escala avaliação", EEscalaAvaliacao, 417, 100, 172, 15, 34);
    place(Label6, "Última versão para início de sessão", EUVer, 9, 162, 285, 15);
    place(Label7, "Última versão para submissão", EUvpS, 304, 162, 285, 15);

    // Both period boxes share one layout and differ only in their left edge (9 and 304). The
    // coordinates set inside the loop are relative to each box.
    struct Group
    {
        tv::Container &box;
        tv::Label &caption;
        const char *text;
        int left;
        tv::Label &start;
        tv::DateEdit &startDate;
        tv::Edit &startTime;
        tv::Label &end;
        tv::DateEdit &endDate;
        tv::Edit &endTime;
    };
    // GroupBox1 holds the DTIC/TMIC/DTFC/TMFC fields, which FormShow and OK use for kind "E".
    // GroupBox2 holds the DTIS/TMIS/DTFS/TMFS fields, used for kind "N".
    const Group groups[] = {
        {GroupBox1, LGroupBox1, "Datas cantidatura com gestão de equipamentos", 9, Label8, DTIC, TMIC, Label9, DTFC,
         TMFC},
        {GroupBox2, LGroupBox2, "Datas candidatura tessaria cultural geral", 304, Label10, DTIS, TMIS, Label11, DTFS,
         TMFS},
    };
    for (const Group &g : groups) {
        g.box.setGeometry(g.left, 208, 285, 100);
        g.caption.setText(QString::fromUtf8(g.text));
        g.caption.setGeometry(8, 0, 272, 34);
        g.caption.setWordWrap(true);
        g.start.setText(QString::fromUtf8("Início"));
        g.start.setGeometry(8, 40, 50, 18);
        g.startDate.setGeometry(60, 36, 120, 24);
        g.startTime.setGeometry(188, 36, 86, 24);
        g.end.setText(QStringLiteral("Fim"));
        g.end.setGeometry(8, 72, 50, 18);
        g.endDate.setGeometry(60, 68, 120, 24);
        g.endTime.setGeometry(188, 68, 86, 24);
    }

    place(Label12, "Entidades com exceção para as datas acima", Entid_Excep, 9, 314, 580, 200);

    // The super-administrator's part, right of the settings and below them.
    place(Label13, "E-Mail administrador", EMailAdmin, 604, 8, 238, 50);
    BCpBD.setText(QStringLiteral("TQuery.CpBD"));
    BCpBD.setGeometry(604, 330, 115, 30);
    BQueryExecSQL.setText(QStringLiteral("TQuery.ExecSQL"));
    BQueryExecSQL.setGeometry(727, 330, 115, 30);
    for (tv::Button *b : {&BCpBD, &BQueryExecSQL})
        b->setFontColor(QColor::fromRgba(backoffice::kBlue));
    MQuerys.setGeometry(9, 384, 833, 185);
    // Hidden and disabled from the start; FormShow turns them on for the super-administrator.
    // MQuerys, at top 384 and 185 high, fits only inside the larger client height.
    for (tv::Component *c :
         std::initializer_list<tv::Component *>{&MQuerys, &Label13, &EMailAdmin, &BCpBD, &BQueryExecSQL}) {
        c->setVisible(false);
        c->setEnabled(false);
    }

    // Set here for the administrator's size and set again in FormShow for the size chosen there.
    Panel1.setAlign(tv::Align::Bottom);
    Panel1.setGeometry(0, kHeight - kBarHeight, kWidth, kBarHeight);
    backoffice::StyleCancel(BLoginCancela);
    BLoginCancela.setDefault(false);
    backoffice::StyleOK(BLoginOK);
    BLoginOK.setDefault(false);
    PlaceBottomButtons(kWidth);

    BLoginOK.OnClick = [this](tv::Component &s) { BLoginOKClick(s); };
    BLoginCancela.OnClick = [this](tv::Component &s) { BLoginCancelaClick(s); };
    BCpBD.OnClick = [this](tv::Component &s) { BCpBDClick(s); };
    BQueryExecSQL.OnClick = [this](tv::Component &s) { BQueryExecSQLClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

// Anchors both buttons to the right edge, with 12 between them and 16 at the right. For width 598,
// Cancel starts at 370 and OK at 482; for 851, at 623 and 735.
void TFConfiguracoes::PlaceBottomButtons(int width)
{
    BLoginCancela.setGeometry(width - 228, 10, 100, 30);
    BLoginOK.setGeometry(width - 116, 10, 100, 30);
}

// The role is checked on every opening, so the same form object switches between the 598x422 and
// 851x628 views whenever the main form's answer changes.
void TFConfiguracoes::FormShow(tv::Form &)
{
    const bool super = backoffice::IsSuperAdministrator(backoffice::MainForm());
    const int width = super ? kSuperWidth : kWidth;
    const int height = super ? kSuperHeight : kHeight;
    setClientSize(width, height);
    for (tv::Component *c :
         std::initializer_list<tv::Component *>{&MQuerys, &Label13, &EMailAdmin, &BCpBD, &BQueryExecSQL}) {
        c->setVisible(super);
        c->setEnabled(super);
    }
    // Emptied before the read, so a failed read leaves no value from an earlier opening in these
    // two fields.
    MQuerys.setText(QString());
    EMailAdmin.setText(QString());
    Panel1.setGeometry(0, height - kBarHeight, width, kBarHeight);
    PlaceBottomButtons(width);

    // Dates and times are seeded only on the first opening, with today and a fixed time. Later
    // openings keep what the fields held, and in either case the read below overwrites each value
    // the service returns.
    if (!m_opened) {
        m_opened = true;
        const QDate today = tv::env().today();
        for (tv::DateEdit *d : {&DTIC, &DTFC, &DTIS, &DTFS})
            d->setDate(today);
        for (tv::Edit *t : {&TMIC, &TMFC, &TMIS, &TMFS})
            t->setText(QStringLiteral("11:18:00"));
    }

    // A failed read shows the error box and keeps "OK" from writing what the fields happen to hold.
    m_loaded = false;
    // The reads run in order: period "E", then period "N", then the settings. An exception stops
    // the remaining reads, and guard's result decides m_loaded.
    m_loaded = tv::guard([this]() {
        ReadPeriod(QStringLiteral("E"), DTIC, TMIC, DTFC, TMFC);
        ReadPeriod(QStringLiteral("N"), DTIS, TMIS, DTFS, TMFS);
        ReadSettings();
    });
}

// Fills one start/end pair from the stored period of the given kind. With no record the fields
// keep their current values. Start and end are each applied only when valid, so a half-filled
// record updates one side only.
void TFConfiguracoes::ReadPeriod(const QString &kind, tv::DateEdit &startDate, tv::Edit &startTime,
                                 tv::DateEdit &endDate, tv::Edit &endTime)
{
    // The periods of the calendar year of today, whatever year the main form works on.
    const qint32 year = tv::env().today().year();
    const auto rec = tv::service::RecordReader::parse("lePrazos", tv::GetIKZQData()->lePrazos(year, kind));
    if (!rec)
        return;
    const QDateTime start = rec->dateTime(u"data_inicio");
    const QDateTime end = rec->dateTime(u"data_fim");
    // The stored moments as they are: what is shown is what "OK" sends back.
    if (start.isValid()) {
        startDate.setDate(start.date());
        startTime.setText(tv::formatLongTime(start.time()));
    }
    if (end.isValid()) {
        endDate.setDate(end.date());
        endTime.setText(tv::formatLongTime(end.time()));
    }
}

// Copies each stored setting into its edit, trimming the surrounding spaces. With no record, the
// edits keep whatever they already held.
void TFConfiguracoes::ReadSettings()
{
    const auto rec = tv::service::RecordReader::parse("leConfiguracoes", tv::GetIKZQData()->leConfiguracoes());
    if (!rec)
        return;
    EMailNot.setText(rec->text(u"mail_notificacao").trimmed());
    // Read also in the administrator's view, where it stays hidden and goes back unchanged.
    EMailAdmin.setText(rec->text(u"mail_admin").trimmed());
    ETipoFich.setText(rec->text(u"tipo_ficheiros").trimmed());
    EUVer.setText(rec->text(u"ultima_versao").trimmed());
    EUvpS.setText(rec->text(u"versao_para_submissao").trimmed());
    Entid_Excep.setText(rec->text(u"entid_excep").trimmed());
    ETAmMax.setText(rec->text(u"tamanho_maximo_ficheiros_mb"));
    ENumMax.setText(rec->text(u"numero_max_anexos").trimmed());
    EEscalaAvaliacao.setText(rec->text(u"escala_avaliacao").trimmed());
}

// Only the query text is cleared on closing; the settings stay in the edits until the next opening
// reads them again.
void TFConfiguracoes::FormClose(tv::Form &, tv::CloseAction &)
{
    MQuerys.setText(QString());
}

// Checks and converts every value before sending anything. It then sends the settings, period "N"
// and period "E", in that order. The first non-empty error string stops the chain, so the later
// calls are not made. Only a full run closes the window with mrOk.
void TFConfiguracoes::BLoginOKClick(tv::Component &)
{
    withPrefix(QStringLiteral("Ocorreu um erro ao gravar: "), [this]() {
        if (!m_loaded)
            throw tv::Error(QString::fromUtf8("as configurações não foram lidas do servidor ao abrir a janela; "
                                              "feche-a e abra-a de novo"));
        // The periods are written for the current calendar year, the same year ReadPeriod reads
        // them for.
        const qint32 year = tv::env().today().year();
        const QString mailNot = EMailNot.text().trimmed();
        const QString mailAdmin = EMailAdmin.text().trimmed();
        const QString fileTypes = ETipoFich.text().trimmed();
        const QString uVer = EUVer.text().trimmed();
        const QString uVerSub = EUvpS.text().trimmed();
        const QString exceptions = Entid_Excep.text().trimmed();
        const qint32 maxSize = backoffice::StrToInt(ETAmMax.text());
        const qint32 maxCount = backoffice::StrToInt(ENumMax.text());
        const qint32 scale = backoffice::StrToInt(EEscalaAvaliacao.text());
        // The evaluation divides by the top of the scale.
        if (scale < 1)
            throw tv::Error(QString::fromUtf8("a escala de avaliação tem de ser pelo menos 1"));
        // Every moment is converted before anything is sent.
        const QDateTime startN = momentOf(DTIS, TMIS), endN = momentOf(DTFS, TMFS);
        const QDateTime startE = momentOf(DTIC, TMIC), endE = momentOf(DTFC, TMFC);

        QString error = tv::GetIKZQData()->InserirConfiguracoes(mailNot, mailAdmin, fileTypes, uVer, uVerSub,
                                                                exceptions, maxSize, maxCount, scale);
        if (!error.isEmpty())
            throw tv::Error(error);
        error = tv::GetIKZQData()->InserirPrazos(QStringLiteral("N"), year, startN, endN);
        if (!error.isEmpty())
            throw tv::Error(error);
        error = tv::GetIKZQData()->InserirPrazos(QStringLiteral("E"), year, startE, endE);
        if (!error.isEmpty())
            throw tv::Error(error);
        backoffice::CloseWith(*this, tv::mrOk);
    });
}

// Closes with mrCancel and sends nothing.
void TFConfiguracoes::BLoginCancelaClick(tv::Component &)
{
    backoffice::CloseWith(*this, tv::mrCancel);
}

void TFConfiguracoes::BCpBDClick(tv::Component &)
{
    withPrefix(QStringLiteral("Ocorreu um erro: "), []() {
        // The copy lands in a fixed subfolder of the documents folder, under a name chosen by the
        // marker, like the server file.
        const QString folder = tv::env().documentsFolder() + QStringLiteral("/TessariaVavevide/");
        // The marker that chooses the development endpoint also chooses its database.
        const bool local = tv::service::localMarkerPresent();
        // The step numbers come in pairs around the download: 0 and 2 when the marker is present,
        // 1 and 3 when it is not.
        const qint32 copyStep = local ? 0 : 1;
        const qint32 endStep = local ? 2 : 3;
        const QString serverFile = local ? QStringLiteral("_DfVAZozidid_.cfg") : QStringLiteral("_DfJQZDB_.cfg");
        const QString localFile = local ? QStringLiteral("VAZozidid.bak") : QStringLiteral("JQZDB.bak");

        // An error from this first step stops everything before any download.
        const QString error = tv::GetIKZQData()->CpBD(copyStep);
        if (!error.isEmpty())
            throw tv::Error(error);
        const tv::soap::Attachment copy =
            tv::GetIKZQTransfData()->DownloadFile(serverFile, QStringLiteral("0"), QStringLiteral("0"), 0);
        // Written under a temporary name and renamed: a failure never leaves a partial copy under the final name.
        // The copy holds the password hashes and every entity's data: readable by its owner only.
        QString reason;
        if (!copy.saveToFile(folder + localFile, &reason, true))
            throw tv::Error(reason);
        // The closing step runs only once the copy is on disk; a failed download or save skips it.
        tv::GetIKZQData()->CpBD(endStep);
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Cópia executada com sucesso"));
    });
}

// Sends the memo's text to the service as it stands and shows what comes back; the prefix marks a
// failing call.
void TFConfiguracoes::BQueryExecSQLClick(tv::Component &)
{
    withPrefix(QStringLiteral("Ocorreu um erro ao executar query: "), [this]() {
        const QString answer = tv::GetIKZQData()->QryDados(MQuerys.text(), 0);
        // The server answers the rows it read or the count of rows it changed; both are worth seeing.
        QString text = QStringLiteral("Query executado.");
        if (!answer.isEmpty()) {
            // Long answers are cut: a 5000-character answer shows its first 4000 characters
            // followed by an ellipsis line, while one of exactly 4000 is shown whole.
            text += QStringLiteral("\n\n") + answer.left(kMaxAnswerShown);
            if (answer.size() > kMaxAnswerShown)
                text += QString::fromUtf8("\n…");
        }
        tv::dialogs().message(tv::MessageKind::Plain, text);
    });
}
