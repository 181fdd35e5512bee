#include "UEntidades.h"
#include "backoffice.h"

#include "mainform/TTabbedForm.h"
#include "platform/text/environment.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <QSet>
#include <algorithm>

TFEntidades *FEntidades = nullptr;

namespace {

constexpr int kFirstYear = 2017;
constexpr int kLastYear = 2030;

const QString kNIF = QStringLiteral("NIF");
const QString kName = QStringLiteral("NomeEntidade");
const QString kLastUse = QStringLiteral("Ultima_Utilizacao");
const QString kLastSubmission = QStringLiteral("Ultima_Submissao");
const QString kKind = QStringLiteral("TipoEntidade");

QList<tv::FieldDef> fields()
{
    return {
        tv::FieldDef::string(kNIF, 9),      tv::FieldDef::string(kName, 200),
        tv::FieldDef::string(kLastUse, 30), tv::FieldDef::string(kLastSubmission, 30),
        tv::FieldDef::string(kKind, 1),
    };
}

QString total(int n)
{
    return QStringLiteral("Total de registos: ") + QString::number(n);
}

} // namespace

TFEntidades::TFEntidades()
    : tv::Form(QStringLiteral("TFEntidades"), QStringLiteral("FEntidades")),
      Grid1(create<tv::Grid>(QStringLiteral("Grid1"), nullptr)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      Label1(create<tv::Label>(QStringLiteral("Label1"), &Panel1)),
      CBAno(create<tv::ComboBox>(QStringLiteral("CBAno"), &Panel1)),
      GroupBox1(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GroupBox1"), &Panel1)),
      LGroupBox1(create<tv::Label>(QStringLiteral("LGroupBox1"), &GroupBox1)),
      RBTT(create<tv::RadioButton>(QStringLiteral("RBTT"), &GroupBox1)),
      RBGE(create<tv::RadioButton>(QStringLiteral("RBGE"), &GroupBox1)),
      RBN(create<tv::RadioButton>(QStringLiteral("RBN"), &GroupBox1)),
      GroupBox2(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GroupBox2"), &Panel1)),
      LGroupBox2(create<tv::Label>(QStringLiteral("LGroupBox2"), &GroupBox2)),
      RBT(create<tv::RadioButton>(QStringLiteral("RBT"), &GroupBox2)),
      RBSA(create<tv::RadioButton>(QStringLiteral("RBSA"), &GroupBox2)),
      RBSS(create<tv::RadioButton>(QStringLiteral("RBSS"), &GroupBox2)),
      Button2(create<tv::Button>(QStringLiteral("Button2"), &Panel1)),
      LTotalRegistos(create<tv::Label>(QStringLiteral("LTotalRegistos"), &Panel1)),
      Button1(create<tv::Button>(QStringLiteral("Button1"), &Panel1)),
      CLSEntidades(create<tv::DataSetComponent>(QStringLiteral("CLSEntidades"), nullptr, fields())),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QStringLiteral("Entidades"));
    setClientSize(1071, 480);
    setEscapeCloses(true);

    // Rows stay in ascending order of the NIF text whatever the order of reading.
    CLSEntidades.dataSet().setIndexFieldNames(kNIF);

    Grid1.setAlign(tv::Align::Client);
    Grid1.setGeometry(0, 0, 1071, 480 - 54);
    Grid1.setReadOnly(true);
    Grid1.setColumnsMovable(true);
    Grid1.setColumns({
        {kNIF, QStringLiteral("NIF"), 80},
        {kName, QStringLiteral("Nome entidade"), 400},
        {kLastUse, QString::fromUtf8("Último acesso"), 170},
        {kLastSubmission, QString::fromUtf8("Última submissão"), 170},
        {kKind, QStringLiteral("Tipo Entidade"), 100},
    });
    Grid1.setDataSet(&CLSEntidades.dataSet());

    Panel1.setAlign(tv::Align::Bottom);
    Panel1.setGeometry(0, 480 - 54, 1071, 54);

    Label1.setText(QStringLiteral("Ano"));
    Label1.setGeometry(10, 4, 60, 18);
    CBAno.setGeometry(10, 24, 76, 24);

    // The radios at their text's width, so that the count keeps one line beside the two buttons.
    GroupBox1.setGeometry(92, 2, 352, 50);
    LGroupBox1.setText(QStringLiteral("Tipo Entidade"));
    LGroupBox1.setGeometry(8, 2, 200, 18);
    RBTT.setText(QStringLiteral("Todas"));
    RBTT.setGeometry(8, 22, 60, 24);
    RBGE.setText(QString::fromUtf8("Com gestão equipamentos"));
    RBGE.setGeometry(70, 22, 190, 24);
    RBN.setText(QStringLiteral("Normal"));
    RBN.setGeometry(264, 22, 80, 24);
    for (tv::RadioButton *r : {&RBTT, &RBGE, &RBN})
        r->setGroupName(QStringLiteral("TipoEntidade"));

    GroupBox2.setGeometry(450, 2, 304, 50);
    LGroupBox2.setText(QString::fromUtf8("Selecção"));
    LGroupBox2.setGeometry(8, 2, 200, 18);
    RBT.setText(QStringLiteral("Todos"));
    RBT.setGeometry(8, 22, 62, 24);
    RBSA.setText(QStringLiteral("Sem acesso"));
    RBSA.setGeometry(72, 22, 100, 24);
    RBSS.setText(QString::fromUtf8("Sem submissão"));
    RBSS.setGeometry(174, 22, 124, 24);
    for (tv::RadioButton *r : {&RBT, &RBSA, &RBSS})
        r->setGroupName(QStringLiteral("Seleccao"));

    RBTT.setChecked(true);
    RBT.setChecked(true);

    Button2.setText(QStringLiteral("Imprime"));
    Button2.setGeometry(760, 12, 64, 30);
    // "Total de registos: " and the count on one line, wide enough for five digits.
    LTotalRegistos.setGeometry(830, 4, 152, 46);
    LTotalRegistos.setTextAlign(Qt::AlignCenter);
    Button1.setText(QStringLiteral("Seleciona"));
    Button1.setFontColor(QColor::fromRgba(backoffice::kGreen));
    Button1.setDefault(true);
    Button1.setGeometry(988, 12, 76, 30);

    CBAno.OnChange = [this](tv::Component &s) { CBAnoChange(s); };
    for (tv::RadioButton *r : {&RBSA, &RBTT, &RBGE, &RBN})
        r->OnChange = [this](tv::Component &s) { RBSAChange(s); };
    RBSS.OnChange = [this](tv::Component &s) { RBSSChange(s); };
    RBT.OnChange = [this](tv::Component &s) { RBTChange(s); };
    Button1.OnClick = [this](tv::Component &s) { Button1Click(s); };
    Button2.OnClick = [this](tv::Component &s) { Button2Click(s); };
    BuildReport();

    OnCreate = [this](tv::Form &f) { FormCreate(f); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &) { FormHide(f); };
}

void TFEntidades::FormCreate(tv::Form &)
{
    Mostrou = false;
    m_yearRead = -1;
    const int year = tv::env().today().year();
    if (CBAno.count() == 0) {
        // The list runs at least to 2030 and always holds the current year.
        QStringList years;
        for (int y = kFirstYear; y <= std::max(kLastYear, year); ++y)
            years << QString::number(y);
        CBAno.setItems(years);
    }
    // Selecting the year here reads nothing: the list is read when the window is shown (Mostrou is false), so
    // neither the program start nor a sign-in waits for the whole register.
    chooseYear(std::clamp(year - kFirstYear, 0, CBAno.count() - 1));
}

// The year shown in the box, without reading its list.
void TFEntidades::chooseYear(int index)
{
    const auto change = std::move(CBAno.OnChange);
    CBAno.OnChange = nullptr;
    CBAno.setItemIndex(index);
    CBAno.OnChange = change;
}

void TFEntidades::FormShow(tv::Form &)
{
    auto &taxNumber = backoffice::MainForm().get<tv::Label>(QStringLiteral("LContribuinte"));
    const QString before = taxNumber.text();
    taxNumber.setText(QString());
    if (Mostrou)
        return;
    try {
        MostraEntidades();
    } catch (const tv::SessionEnded &) {
        // The list does not come up: the main form keeps the entity it had.
        taxNumber.setText(before);
        throw;
    }
}

void TFEntidades::FormHide(tv::Form &)
{
    Mostrou = false;
}

void TFEntidades::MostraEntidades()
{
    tv::ClientDataSet &ds = CLSEntidades.dataSet();
    // The rows of the year read before go when the first answer for the year asked for comes.
    bool cleared = false;
    const auto clearOnce = [&] {
        if (cleared)
            return;
        cleared = true;
        ds.first();
        while (!ds.isEmpty())
            ds.deleteRecord();
    };
    try {
        ds.setFiltered(false);
        RBTT.setChecked(true);
        RBT.setChecked(true);
        QString cursor;
        int count = 0;
        // A server whose cursor does not advance would answer the same entities for ever.
        QSet<QString> seen;
        for (;;) {
            auto data = tv::GetIKZQData();
            const qint32 year = backoffice::StrToInt(CBAno.selectedText());
            const auto rec = tv::service::RecordReader::parse("LeEntidadeSeq", data->LeEntidadeSeq(cursor, year));
            clearOnce();
            if (!rec)
                break;
            const QString nif = rec->text(u"nif").left(9);
            if (seen.contains(nif))
                break;
            seen.insert(nif);
            ds.append();
            ++count;
            ds.setValue(kNIF, rec->text(u"nif"));
            ds.setValue(kName, rec->text(u"nomeentidade"));
            ds.setValue(kLastUse, rec->text(u"ultima_utilizacao"));
            ds.setValue(kLastSubmission, rec->text(u"ultima_submissao"));
            ds.setValue(kKind, rec->text(u"tipoentidade"));
            ds.post();
            cursor = ds.text(kNIF);
        }
        LTotalRegistos.setText(total(count));
        m_yearRead = CBAno.itemIndex();
        Mostrou = true;
    } catch (const tv::SessionEnded &) {
        // An ended session is said where the command was entered. Refused before any answer, the list is left as it
        // was, with the year its rows are of, so that a year chosen again once signed in is read; else the count is
        // that of the rows the list holds.
        if (ds.isEditing())
            ds.cancel();
        if (!cleared && m_yearRead >= 0)
            chooseYear(m_yearRead);
        LTotalRegistos.setText(total(ds.recordCount()));
        throw;
    } catch (const std::exception &) {
        // A failed reading ends without a message; the rows read so far stay and the next showing reads again.
        if (ds.isEditing())
            ds.cancel();
        clearOnce();
    }
}

void TFEntidades::filtros()
{
    QStringList conditions;
    if (RBSA.checked())
        conditions << QStringLiteral("Ultima_Utilizacao=''");
    if (RBSS.checked())
        conditions << QStringLiteral("Ultima_Submissao=''");
    if (RBGE.checked())
        conditions << QStringLiteral("TipoEntidade='E'");
    if (RBN.checked())
        conditions << QStringLiteral("TipoEntidade='N'");
    tv::ClientDataSet &ds = CLSEntidades.dataSet();
    if (!conditions.isEmpty()) {
        // The predicate of the conditions above, from the radios' states at this moment.
        const bool neverSignedIn = RBSA.checked(), neverSubmitted = RBSS.checked();
        const QString kind = RBGE.checked() ? QStringLiteral("E") : RBN.checked() ? QStringLiteral("N") : QString();
        ds.setFilter([=](const tv::RecordRef &r) {
            if (neverSignedIn && !r.text(kLastUse).isEmpty())
                return false;
            if (neverSubmitted && !r.text(kLastSubmission).isEmpty())
                return false;
            return kind.isEmpty() || r.text(kKind) == kind;
        });
        ds.setFiltered(true);
    } else {
        ds.setFiltered(false);
    }
    LTotalRegistos.setText(total(ds.recordCount()));
}

void TFEntidades::CBAnoChange(tv::Component &)
{
    MostraEntidades();
}

void TFEntidades::RBSAChange(tv::Component &)
{
    filtros();
}

void TFEntidades::RBSSChange(tv::Component &)
{
    filtros();
}

void TFEntidades::RBTChange(tv::Component &)
{
    filtros();
}

void TFEntidades::Button1Click(tv::Component &)
{
    const tv::ClientDataSet &ds = CLSEntidades.dataSet();
    if (ds.recNo() == 0)
        throw tv::Error(QString::fromUtf8("Não há nenhuma entidade selecionada na lista"));
    const QString nif = ds.text(kNIF);
    const qint16 year = qint16(backoffice::StrToInt(CBAno.selectedText()));
    TTabbedForm &main = backoffice::MainForm();
    main.get<tv::Label>(QStringLiteral("LContribuinte")).setText(nif);
    main.vAno = year;
    backoffice::CloseWith(*this, tv::mrOk);
}

QList<QStringList> TFEntidades::VisibleRows() const
{
    const tv::ClientDataSet &ds = CLSEntidades.dataSet();
    QList<QStringList> out;
    for (int row = 0; row < ds.recordCount(); ++row) {
        QStringList line;
        for (const QString &f : {kNIF, kName, kLastUse, kLastSubmission, kKind})
            line << ds.textAt(row, ds.fieldIndex(f));
        out << line;
    }
    return out;
}

void TFEntidades::BuildReport()
{
    using namespace tv::report;
    frxReport1.name = QStringLiteral("frxReport1");
    Page &page = frxReport1.addPage(QStringLiteral("Page1"));
    page.setLandscapeA4();
    page.margins = QMarginsF(10, 10, 10, 10);

    struct Column
    {
        const char *caption;
        const QString &field;
        double left, width;
    };
    const Column columns[] = {
        {"NIF", kNIF, 5, 19},
        {"Nome", kName, 26, 106},
        {"Última utilização", kLastUse, 133, 63},
        {"Última submissão", kLastSubmission, 197, 63},
        {"Tipo", kKind, 261, 12},
    };
    Band &header = page.addBand(BandType::Header, QStringLiteral("Header1"), 5);
    Band &data = page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 5);
    data.dataSet = QStringLiteral("frxDBDataset1");
    int n = 0;
    for (const Column &c : columns) {
        ++n;
        auto &caption = header.add<Memo>(QStringLiteral("Memo%1").arg(n), QRectF(c.left, 0, c.width, 5),
                                         QString::fromUtf8(c.caption));
        caption.font.family = QStringLiteral("Arial");
        caption.font.size = 10;
        caption.alignment = Qt::AlignCenter;
        auto &cell = data.add<Memo>(QStringLiteral("frxDBDataset1") + c.field, QRectF(c.left, 0, c.width, 5));
        cell.dataField = c.field;
        cell.wordWrap = false;
        // A long value prints smaller rather than cut (a full NIF is wider than its column at 9 pt).
        cell.shrinkToFit = true;
    }
    frxReport1.setDataSet(QStringLiteral("frxDBDataset1"), &CLSEntidades.dataSet());
}

void TFEntidades::Button2Click(tv::Component &)
{
    // Prepared afresh from the rows as they stand: only those that pass the filter, in NIF order.
    frxReport1.showReport(caption());
}
