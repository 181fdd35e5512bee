// The main window at 1366×768 as each session face, entity kind, number of years and modality lays it out. Every
// page that the layout leaves visible is opened as a user opens it, and after one event-loop turn: every visible
// control lies inside the page's scrollable extent and within its width (pages scroll up and down only), no two
// visible controls overlap (a caption counts by the place its text takes), every caption fits its control in the
// font it is drawn with, a caption beside an input lines up with it, a list that takes several files shows several,
// and every tab shows its whole caption. The failures name the controls and the first case that shows them.
#include "app/forms.h"
#include "common/UCaixaConfirma.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/grids.h"
#include "mainform/TTabbedForm.h"
#include "mainform/form/clearing.h"
#include "mainform/form/kinds.h"
#include "mainform/identification/identification.h"
#include "mainform/indicators/indicators.h"
#include "mainform/lists/lists.h"
#include "mainform/money/budget.h"
#include "mainform/shell/lifecycle.h"
#include "mainform/shell/session.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

// A maximised window on a 1366×768 screen: the title bar and a task bar take about 70 of the 768.
constexpr int kWindowWidth = 1366;
constexpr int kWindowHeight = 698;
// A window that is not maximised has a frame too: the title bar, the borders and the task bar take about 80.
constexpr int kFramedWindowHeight = 768 - 40 - 31 - 8;
// The screen the windows open on.
const tvtest::OffscreenScreen kScreen(1366, 768);

// Lays the main form out as a session face shows it (the faces are private to the form).
class LayoutCheck : public ::testing::Test
{
protected:
    enum class Face { SignedOut, Entity, BackOffice };

    void SetUp() override
    {
        RegisterForms(tv::app());
        tv::app().createForms();
        TabbedForm->setMaximized(false);
        m_views.attach(*TabbedForm);
        m_window = tv::windowOf(*TabbedForm);
        m_window->resize(kWindowWidth, kWindowHeight);
        m_window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete m_window;
        tv::app().reset();
    }

    // The face, with the texts that a session and the service settings put into the header and the pages.
    void applyFace(Face face)
    {
        TTabbedForm &f = *TabbedForm;
        f.cSessaoIniciada = face != Face::SignedOut;
        f.TipoUser = face == Face::BackOffice ? 2 : 0;
        f.uBO = face == Face::BackOffice;
        f.clearing().SoLeitura(face == Face::BackOffice);
        f.session().applyFace(face == Face::SignedOut ? mainform::Session::Face::SignedOut
                              : face == Face::Entity  ? mainform::Session::Face::Entity
                                                      : mainform::Session::Face::BackOffice);
        const bool session = face != Face::SignedOut;
        label(u"LContribuinte"_s).setText(session ? u"501234567"_s : QString());
        // The longest name an entity may have.
        label(u"LEntidade"_s).setText(session ? QString(150, u'W') : QString());
        label(u"Ltm"_s).setText(u"Tamanho total conjunto dos ficheiros a enviar: 20 Mb"_s);
        label(u"Ltf"_s).setText(u"Documentos (*.pdf;*.doc;*.docx;*.xls;*.xlsx;*.jpg;*.png)|*.pdf;*.doc;*.docx;"
                                "*.xls;*.xlsx;*.jpg;*.png"_s);
        // The status line after an import: who submitted, and when.
        label(u"LInfo"_s)
            .setText(session ? u"Submissão efetuada pelo utilizador: 503123456 em: 28/02/2026 17:45:09"_s : QString());
        f.versao = f.lifecycle().GetAppVersionStr();
        f.Timer1Timer();
        f.NumMaxAnexos = 5;
    }
    void applyKind(bool facility)
    {
        TabbedForm->cTipoEntidade = facility ? u"E"_s : u"N"_s;
        if (facility)
            TabbedForm->kinds().ComGestaoEquip();
        else
            TabbedForm->kinds().SemGestaoEquip();
    }
    // What a filled-in application shows besides the empty form: every justification, the description of other
    // financing, the date of the last count of members, the participations' and the other supports' editors, the
    // counters.
    void showConditionalFields()
    {
        TTabbedForm &f = *TabbedForm;
        for (tv::Component *c : f.components())
            if (auto *count = dynamic_cast<tv::NumberBox *>(c);
                count && count->visible() && c->name().startsWith(u"ECodigo"_s))
                count->setText(u"12"_s);
        for (const char *yes : {"EIniciativasSM", "EFolclorSET", "EiniciatSET", "EMuseuSET"})
            f.get<tv::RadioButton>(QString::fromLatin1(yes)).setChecked(true);
        f.indicators().applyIndicatorRules();
        f.get<tv::NumberBox>(u"ENoSocios"_s).setText(u"150"_s);
        f.identification().TrataOutrosDate(f.get<tv::NumberBox>(u"ENoSocios"_s), label(u"Label19"_s),
                                           f.get<tv::DateEdit>(u"EDataUltimaContagem"_s));
        // The participations' and the other supports' editors and lists.
        f.get<tv::NumberBox>(u"ENumeroParticipacoes"_s).setText(u"3"_s);
        f.lists().TrataNumParticip(0);
        f.get<tv::RadioButton>(u"EOutrosS"_s).setChecked(true);
        f.get<tv::Edit>(u"EOutros"_s).setText(u"1 500,00 €"_s);
        f.budget().TrataOutros_x(f.get<tv::Edit>(u"EOutros"_s), label(u"Label63"_s),
                                 f.get<tv::Memo>(u"EDescricaoOutros"_s));
        // Totals of fifteen digits, as the largest amounts add up to ("123456789 012 344,67 €").
        const auto enter = [&](const QString &box, const QString &plain) {
            auto &e = f.get<tv::Edit>(box);
            e.setText(plain);
            if (e.OnExit)
                e.OnExit(e);
        };
        for (int y = 1; y <= 3; ++y)
            for (const char *side : {"ERec_Quotizacoes", "EDes_Atividades"}) {
                enter(QString::fromLatin1(side) + QString::number(y), u"99999999999999"_s);
                enter(QString::fromLatin1(side)
                              .replace(u"Quotizacoes"_s, u"Subsidios"_s)
                              .replace(u"Atividades"_s, u"OutrasDespesas"_s) +
                          QString::number(y),
                      u"23456789012345,67"_s.left(14));
            }
        enter(u"EAdministracaoCentral"_s, u"99999999999999"_s);
        enter(u"EMecenatoPatrocinios"_s, u"23456789012345"_s);
        for (const char *shown : {"MEvento2", "MEntidadesOutros4", "EDescricaoOutros", "EDataUltimaContagem"})
            EXPECT_TRUE(f.get<tv::Component>(QString::fromLatin1(shown)).visible()) << shown;
        // The counters as they show while a memo is edited.
        for (tv::Component *c : f.components())
            if (auto *memo = dynamic_cast<tv::Memo *>(c); memo && memo->visible() && memo->OnChangeTracking)
                memo->OnChangeTracking(*memo);
    }

    tv::Label &label(const QString &name) { return TabbedForm->get<tv::Label>(name); }
    const tv::Label *captionOf(const tv::Component &c) const { return TabbedForm->captionOf(c); }

    tv::QtViewFactory m_views;
    tv::ScopedScriptedDialogs m_dialogs;
    QWidget *m_window = nullptr;
};

namespace {

tv::Component *componentOf(QWidget *w)
{
    return static_cast<tv::Component *>(w->property("tvComponent").value<void *>());
}

// A control measured in the coordinates of its page.
struct Placed
{
    tv::Component *component;
    QWidget *widget;
    QRect rect;  // the control
    QRect taken; // what it draws: a caption's text, else the control
};

// The text a label draws, in its own coordinates (empty for an empty caption).
QRect textRect(QLabel *l)
{
    const QString text = l->text();
    if (text.isEmpty() || !l->pixmap().isNull())
        return {};
    const QRect cr = l->contentsRect();
    const QFontMetrics fm(l->font());
    QSize size;
    if (l->wordWrap())
        size = fm.boundingRect(QRect(0, 0, cr.width(), 100000), Qt::TextWordWrap | Qt::TextExpandTabs, text).size();
    else
        size = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text).size();
    return QStyle::alignedRect(l->layoutDirection(), QStyle::visualAlignment(l->layoutDirection(), l->alignment()),
                               size, cr);
}

// Why a caption does not fit its control, or an empty text when it does.
QString captionCut(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        // A label that elides its text keeps the whole of it in its tool tip.
        if (auto *c = dynamic_cast<tv::Label *>(componentOf(w));
            c && c->elided() && l->text() != c->text() && l->toolTip() != c->text())
            return u"caption \"%1\" is elided to \"%2\" without its whole text in the tool tip"_s.arg(c->text(),
                                                                                                      l->text());
        const QRect t = textRect(l);
        if (t.isNull() || l->contentsRect().contains(t))
            return {};
        return u"caption \"%1\" needs %2×%3, has %4×%5"_s.arg(l->text())
            .arg(t.width())
            .arg(t.height())
            .arg(l->contentsRect().width())
            .arg(l->contentsRect().height());
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->text().isEmpty())
            return {};
        const QSize need = b->sizeHint();
        if (need.width() <= b->width() && b->fontMetrics().height() + 4 <= b->height())
            return {};
        return u"caption \"%1\" needs %2, has %3×%4"_s.arg(b->text())
            .arg(need.width())
            .arg(b->width())
            .arg(b->height());
    }
    if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w)) {
        auto *b = static_cast<QAbstractButton *>(w);
        const QSize need = b->sizeHint();
        if (b->text().isEmpty() || (need.width() <= b->width() && need.height() <= b->height()))
            return {};
        return u"caption \"%1\" needs %2×%3, has %4×%5"_s.arg(b->text())
            .arg(need.width())
            .arg(need.height())
            .arg(b->width())
            .arg(b->height());
    }
    // A total is a box nobody edits: its whole text, the largest totals' too, shows without scrolling.
    if (auto *e = qobject_cast<QLineEdit *>(w); e && !e->isEnabled() && !e->text().isEmpty()) {
        const int frame = e->hasFrame() ? 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        const QMargins m = e->textMargins();
        // Qt keeps two pixels on either side of a line edit's text.
        const int room = e->contentsRect().width() - frame - m.left() - m.right() - 4;
        const int need = e->fontMetrics().horizontalAdvance(e->text());
        if (need > room)
            return u"text \"%1\" needs %2, has %3"_s.arg(e->text()).arg(need).arg(room);
    }
    if (w->property("tvDateBox").toBool()) {
        if (w->sizeHint().width() > w->width())
            return u"a date needs %1, has %2"_s.arg(w->sizeHint().width()).arg(w->width());
    }
    return {};
}

// Every control shown on a page, in the page's coordinates: the widgets of components without the containers, and
// without what lies in an inner tab control or scroll box (a page of its own).
std::vector<Placed> controlsOf(QWidget *page)
{
    std::vector<Placed> out;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        tv::Component *c = componentOf(w);
        if (!c || !w->isVisibleTo(page) || dynamic_cast<tv::Container *>(c) || dynamic_cast<tv::TabControl *>(c) ||
            dynamic_cast<tv::TabItem *>(c) || dynamic_cast<tv::StyleTextObject *>(c) ||
            dynamic_cast<tv::ScrollBox *>(c))
            continue;
        bool inner = false;
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (qobject_cast<QScrollArea *>(p) || qobject_cast<QTabWidget *>(p))
                inner = true;
        if (inner)
            continue;
        const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
        QRect taken = r;
        if (auto *l = qobject_cast<QLabel *>(w); l && l->pixmap().isNull()) {
            const QRect t = textRect(l);
            taken = t.isNull() ? QRect() : t.translated(r.topLeft());
        }
        out.push_back({c, w, r, taken});
    }
    return out;
}

QString where(const QRect &r)
{
    return u"(%1,%2 %3×%4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The lists that take more than one file in the given case.
bool takesSeveral(const QString &list, int years)
{
    return list == u"ListBox2"_s || list == u"ListBox14"_s || (list == u"ListBox9"_s && years > 1);
}

} // namespace

TEST_F(LayoutCheck, EveryFaceKindYearCountAndModalityFits)
{
    struct Case
    {
        Face face;
        const char *faceName;
        bool facility;
        int years;
        std::vector<int> modalities;
    };
    // The general kind applies for one year and offers all eight modalities; the facility kind one to three years
    // and three modalities.
    std::vector<Case> cases;
    const std::pair<Face, const char *> faces[] = {
        {Face::SignedOut, "sem sessão"}, {Face::Entity, "entidade"}, {Face::BackOffice, "backoffice"}};
    for (const auto &[face, name] : faces) {
        cases.push_back({face, name, false, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
        for (int years = 1; years <= 3; ++years)
            cases.push_back({face, name, true, years, {1, 3, 5}});
    }

    TTabbedForm &f = *TabbedForm;
    std::map<QString, QString> failures; // each fault with the first case that shows it
    int pagesMeasured = 0;
    std::set<int> modalitiesPerFace[3];
    for (const Case &c : cases) {
        applyFace(c.face);
        applyKind(c.facility);
        f.get<tv::RadioButton>(u"EAnosCandidatura%1"_s.arg(c.years)).setChecked(true);
        for (const int m : c.modalities) {
            auto &rb = f.get<tv::RadioButton>(u"RB%1"_s.arg(m));
            ASSERT_TRUE(rb.visible()) << "RB" << m;
            rb.setChecked(true);
            modalitiesPerFace[int(c.face)].insert(m);
            for (const bool filled : {false, true}) {
                // The validation panel closed, or open on the errors of a filled-in application.
                f.get<tv::Component>(u"CalloutPanel1"_s).setHeight(filled ? 200 : 10);
                label(u"LResultaValida"_s)
                    .setText(filled ? u"Existem 499 erros (clique em cada linha para corrigir o erro):"_s : QString());
                if (filled)
                    showConditionalFields();
                const QString combo =
                    u"%1, %2, %3 ano(s), RB%4%5"_s.arg(QString::fromUtf8(c.faceName), c.facility ? u"E"_s : u"N"_s)
                        .arg(c.years)
                        .arg(m)
                        .arg(filled ? u", preenchido"_s : QString());
                auto fail = [&](const QString &what) { failures.emplace(what, combo); };

                // Each visible page, opened as the user opens it.
                std::vector<std::pair<QString, QWidget *>> pages;
                // The modality changes its type tab alone: the other pages are measured with the first one.
                const bool everyPage = m == c.modalities.front();
                auto &tc1 = f.get<tv::TabControl>(u"TC1"_s);
                for (tv::TabItem *top : tc1.tabs()) {
                    if (!top->visible() || (!everyPage && top->name() != u"TbApoios"_s))
                        continue;
                    tc1.setActiveTab(top);
                    for (tv::Component *sub : top->children()) {
                        auto *subTabs = dynamic_cast<tv::TabControl *>(sub);
                        if (!subTabs)
                            continue;
                        for (tv::TabItem *item : subTabs->tabs()) {
                            if (!item->visible() || (!everyPage && subTabs->tabs().indexOf(item) < 4))
                                continue;
                            subTabs->setActiveTab(item);
                            QApplication::processEvents();
                            for (tv::Component *box : item->children()) {
                                auto *area = qobject_cast<QScrollArea *>(tv::widgetOf(*box));
                                if (!area)
                                    continue;
                                ++pagesMeasured;
                                QWidget *page = area->widget();
                                const QRect extent(QPoint(0, 0), page->size());
                                const int width = area->viewport()->width();
                                for (const Placed &p : controlsOf(page)) {
                                    if (!extent.contains(p.rect))
                                        fail(u"%1: %2 at %3 lies outside the scrollable extent %4×%5"_s
                                                 .arg(box->name(), p.component->name(), where(p.rect))
                                                 .arg(extent.width())
                                                 .arg(extent.height()));
                                    else if (p.rect.right() >= width)
                                        fail(u"%1: %2 at %3 lies beyond the page's width %4"_s
                                                 .arg(box->name(), p.component->name(), where(p.rect))
                                                 .arg(width));
                                }
                                if (area->horizontalScrollBar()->maximum() > 0)
                                    fail(u"%1 scrolls sideways: %2 wide in %3"_s.arg(box->name())
                                             .arg(page->width())
                                             .arg(width));
                                pages.emplace_back(box->name(), page);
                            }
                        }
                    }
                }
                if (filled) {
                    auto *panel = qobject_cast<QScrollArea *>(tv::widgetOf(f.get<tv::Component>(u"ScrollBox21"_s)));
                    QApplication::processEvents();
                    pages.emplace_back(u"ScrollBox21"_s, panel->widget());
                }
                pages.emplace_back(u"janela"_s, m_window);

                for (const auto &[pageName, page] : pages) {
                    const auto controls = controlsOf(page);
                    for (const Placed &p : controls) {
                        if (const QString cut = captionCut(p.widget); !cut.isEmpty())
                            fail(u"%1: %2: %3"_s.arg(pageName, p.component->name(), cut));
                        // A caption beside its input: its first line at the input's first line.
                        if (const tv::Label *cap = captionOf(*p.component); cap && cap->visible()) {
                            auto *l = qobject_cast<QLabel *>(tv::widgetOf(const_cast<tv::Label &>(*cap)));
                            const QRect capRect(l->mapTo(page, QPoint(0, 0)), l->size());
                            const QRect text = textRect(l).translated(capRect.topLeft());
                            const bool beside = capRect.right() < p.rect.left() && capRect.top() < p.rect.bottom() &&
                                                p.rect.top() < capRect.bottom();
                            const int firstLine = text.top() + l->fontMetrics().height() / 2;
                            const int inputLine = p.rect.top() + std::min(p.rect.height(), 26) / 2;
                            if (beside && !text.isNull() && std::abs(firstLine - inputLine) > 6)
                                fail(u"%1: %2's caption %3 is %4 px off its line"_s
                                         .arg(pageName, p.component->name(), cap->name())
                                         .arg(firstLine - inputLine));
                        }
                        if (auto *list = qobject_cast<QListWidget *>(p.widget);
                            list && takesSeveral(p.component->name(), c.years)) {
                            const int row = list->fontMetrics().height() + 2;
                            if (list->viewport()->height() < 3 * row)
                                fail(u"%1: %2 takes several files and shows %3 px, one line"_s
                                         .arg(pageName, p.component->name())
                                         .arg(list->viewport()->height()));
                        }
                    }
                    for (size_t i = 0; i < controls.size(); ++i)
                        for (size_t j = i + 1; j < controls.size(); ++j) {
                            const Placed &a = controls[i];
                            const Placed &b = controls[j];
                            if (a.taken.isNull() || b.taken.isNull() || !a.taken.intersects(b.taken))
                                continue;
                            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                                continue;
                            fail(u"%1: %2 and %3 overlap"_s.arg(pageName, a.component->name(), b.component->name()));
                        }
                }
                // Tabs: each caption in full, all of them inside the bar.
                for (auto *bar : m_window->findChildren<QTabBar *>()) {
                    if (!bar->isVisibleTo(m_window))
                        continue;
                    const QFontMetrics fm(bar->font());
                    for (int t = 0; t < bar->count(); ++t) {
                        if (!bar->isTabVisible(t))
                            continue;
                        const QRect r = bar->tabRect(t);
                        if (r.width() < fm.horizontalAdvance(bar->tabText(t)) + 8 || r.right() >= bar->width())
                            fail(u"tab \"%1\" is cut (%2 wide at %3 in a bar of %4)"_s.arg(bar->tabText(t))
                                     .arg(r.width())
                                     .arg(r.x())
                                     .arg(bar->width()));
                    }
                }
            }
        }
    }
    for (const auto &modalities : modalitiesPerFace)
        EXPECT_EQ(modalities.size(), 8u) << "every modality at least once per face";
    // Per face and fill state: the general kind's thirteen pages (twelve without the documents for the back office)
    // and seven more type tabs; the facility kind's thirteen (twelve) and two more type tabs, for each of 3 years.
    EXPECT_EQ(pagesMeasured, 2 * ((13 + 7) + 3 * (13 + 2)) * 2 + ((12 + 7) + 3 * (12 + 2)) * 2);
    QStringList report;
    for (const auto &[what, combo] : failures)
        report << what + u"   ["_s + combo + u"]"_s;
    EXPECT_TRUE(report.isEmpty()) << report.size() << " layout faults:\n" << report.join(u'\n').toStdString();
}

namespace {

// Waits in the event loop for the next modal window, then runs `look` in it.
void atNextModal(const std::function<void(QWidget *)> &look)
{
    auto *poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, look]() {
        QWidget *modal = QApplication::activeModalWidget();
        if ((!modal || !modal->isVisible()) && ++*tries < 4000) // twenty seconds
            return;
        poll->stop();
        poll->deleteLater();
        if (modal)
            look(modal);
    });
    poll->start();
}

// Every caption of a window that does not fit its control, and every control that lies outside the window.
QStringList cutsIn(QWidget *window, const QString &name)
{
    QStringList out;
    const QRect area(QPoint(0, 0), window->size());
    for (const Placed &p : controlsOf(window)) {
        if (const QString cut = captionCut(p.widget); !cut.isEmpty())
            out << u"%1: %2: %3"_s.arg(name, p.component->name(), cut);
        if (!p.taken.isNull() && !area.contains(p.taken))
            out << u"%1: %2 at %3 lies outside the window %4×%5"_s.arg(name, p.component->name(), where(p.taken))
                       .arg(area.width())
                       .arg(area.height());
    }
    return out;
}

} // namespace

// The yes/no box with each question the program asks, at its longest (the longest version number, user and
// entity names): every line of the question shows, above the buttons.
TEST_F(LayoutCheck, YesNoBoxShowsEveryQuestionWhole)
{
    const QString versao = u"Existe uma versão mais recente: 10.20.300.4000"_s;
    const struct
    {
        const char *who;
        QString question;
        bool enlarged;
    } cases[] = {
        {"recuperação",
         u"Foi detetado que a aplicação não fechou de forma correta.\r\nPretende recuperar os dados que tinha?"_s,
         false},
        {"versão ao iniciar",
         versao +
             u". Para poder continuar tem de efetuar a atualização!\r\nPretende descarregar a versão mais recente?"_s,
         false},
        {"iniciar sessão", u"Só pode efetuar submissão dos dados se tiver sessão iniciada.\r\nDeseja iniciar sessão?"_s,
         false},
        {"fecho",
         u"Aconselhamos que efetue a gravação da informação antes de sair.\r\n\r\nCASO NÃO O TENHA FEITO, TODOS OS "
         "DADOS INSERIDOS OU ALTERADOS SERÃO PERDIDOS.\r\n\r\nDeseja efetuar a gravação?"_s,
         true},
        {"dados da entidade",
         u"Deseja preencher os dados da entidade?\r\n\r\nAtenção: Se pretender visualizar os dados já submetidos este "
         "ano, tem de efetuar de seguida a importação."_s,
         false},
        {"substituir submissão",
         u"Já foi efetuada uma submissão por "_s + u"Associação Cultural e Recreativa 503123456"_s +
             u" em 28/02/2026 17:45:09\r\nDeseja submeter e substituir?"_s,
         false},
        {"versão ao submeter",
         versao +
             u". Para poder submeter tem de efetuar a atualização!\r\nPretende descarregar a versão mais recente?"_s,
         false},
        {"justificações", u"Confirma que pretende atualizar as justificações no servidor?"_s, false},
        {"grelha", u"Deseja guardar a informação?"_s, false},
    };
    m_views.attach(*FCaixaConfirma);
    QStringList cuts;
    for (const auto &c : cases) {
        bool seen = false;
        atNextModal([&](QWidget *modal) {
            seen = modal == tv::windowOf(*FCaixaConfirma);
            QApplication::processEvents();
            cuts << cutsIn(modal, QString::fromUtf8(c.who));
            // The question ends above the buttons' strip.
            auto *text = qobject_cast<QLabel *>(tv::widgetOf(FCaixaConfirma->LTexto));
            QWidget *buttons = tv::widgetOf(FCaixaConfirma->Panel1);
            const int bottom = text->mapTo(modal, textRect(text).bottomLeft()).y();
            if (bottom >= buttons->mapTo(modal, QPoint(0, 0)).y())
                cuts << u"%1: the question runs into the buttons"_s.arg(QString::fromUtf8(c.who));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        FCaixaConfirma->Ask(c.question, c.enlarged);
        EXPECT_TRUE(seen) << c.who;
        EXPECT_EQ(FCaixaConfirma->clientHeight(), 121) << c.who << ": the box is back to its size";
    }
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    delete tv::windowOf(*FCaixaConfirma);
}

// The evaluation grid as it opens for an entity with a facility applying for three years with the longest
// modality and entity name: the titles and the commands' captions show whole.
TEST_F(LayoutCheck, EvaluationGridShowsItsTitleAndCommandsWhole)
{
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    m_views.attach(ev);
    ev.LIdentAssoc.setText(u"Outras associações cujas atividades evidenciam interesse cultural"_s);
    ev.LTipoCandidatura.setText(u"ENTIDADES COM GESTÃO DE EQUIPAMENTOS CULTURAIS MUNICIPAIS"_s);
    ev.LCabMapa.setText(u" PARA ATIVIDADE PERMANENTE PARA 2026 A 2028 - "_s + ev.LTipoCandidatura.text());
    ev.LRefEntidade.setText(u"NOME: "_s + QString(150, u'W') + u"     NIF: 501234567"_s);
    QWidget *window = tv::windowOf(ev);
    window->show();
    QApplication::processEvents();
    const QStringList cuts = cutsIn(window, u"grelha"_s);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    delete window;
}

namespace {

// Every caption shown in a window, inner pages and scroll boxes included, that does not fit its control.
QStringList captionCutsIn(QWidget *root, const QString &name)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (tv::Component *c = componentOf(w); c && w->isVisibleTo(root))
            if (const QString cut = captionCut(w); !cut.isEmpty())
                out << u"%1: %2: %3"_s.arg(name, c->name(), cut);
    return out;
}

} // namespace

// The evaluation grid for each kind of entity, as the opening sets it (the cumulative scale on item h for the general
// kind, on item k with items j to l for the facility kind), with each specific grid of the kind in turn: the window
// opens on the screen over the main window, every caption of every tab shows whole and so does the logo.
TEST_F(LayoutCheck, EvaluationGridFitsTheScreenForBothKinds)
{
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    m_views.attach(ev);
    QWidget *window = tv::windowOf(ev);
    const QRect screen = window->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    QStringList cuts;
    for (const bool facility : {false, true}) {
        const QString kind = facility ? u"E"_s : u"N"_s;
        const QString cumulative = u"Escala de avaliação (cumulativamente):"_s;
        ev.get<tv::Label>(u"Label50"_s).setText(facility ? u"Escala de avaliação:"_s : cumulative);
        ev.get<tv::Label>(u"Label59"_s).setText(facility ? cumulative : u"Escala de avaliação:"_s);
        for (const char *gb : {"GBCGA_J", "GBCGA_K", "GBCGA_L"})
            ev.get<tv::Component>(QString::fromLatin1(gb)).setVisible(facility);
        ev.LIdentAssoc.setText(u"Outras associações cujas atividades evidenciam interesse cultural"_s);
        ev.LCabMapa.setText(
            u" PARA ATIVIDADE PERMANENTE PARA 2026 A 2028 - "_s +
            (facility ? u"ENTIDADES COM GESTÃO DE EQUIPAMENTOS CULTURAIS MUNICIPAIS"_s : u"TESSARIA VAVEVIDE GERAL"_s));
        ev.LRefEntidade.setText(u"NOME: "_s + QString(150, u'W') + u"     NIF: 501234567"_s);
        // Shown as the program shows it, centred over the active main window.
        m_window->activateWindow();
        QApplication::processEvents();
        ev.view()->show();
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << kind.toStdString() << ": the window at " << where(frame).toStdString();
        EXPECT_LE(window->height(), kFramedWindowHeight) << kind.toStdString();
        EXPECT_LE(window->width(), kWindowWidth) << kind.toStdString();

        auto *logo = qobject_cast<QLabel *>(tv::widgetOf(ev.get<tv::Component>(u"ImageLogo"_s)));
        ASSERT_TRUE(logo && !logo->pixmap().isNull());
        const QSize shown = logo->pixmap().size();
        EXPECT_TRUE(logo->contentsRect().width() >= shown.width() && logo->contentsRect().height() >= shown.height())
            << "the logo's " << shown.width() << "×" << shown.height() << " in " << logo->width() << "×"
            << logo->height();
        // The whole picture, in its own proportions (200×89).
        EXPECT_NEAR(double(shown.width()) / shown.height(), 200.0 / 89, 0.05);
        EXPECT_GE(shown.width(), 120) << "a logo too small to read";

        for (const eval::Grid &g : eval::grids())
            if (!g.general)
                ev.get<tv::TabItem>(g.tab).setVisible(false);
        for (const eval::Grid &g : eval::grids()) {
            if (!g.general && g.variant != (facility ? u"CGE"_s : u"SGE"_s))
                continue;
            for (const eval::Grid &other : eval::grids())
                if (!other.general)
                    ev.get<tv::TabItem>(other.tab).setVisible(&other == &g);
            for (const QString &tab : {g.tab, u"TBCF"_s}) {
                ev.TabControl2.setActiveTab(&ev.get<tv::TabItem>(tab));
                QApplication::processEvents();
                cuts << captionCutsIn(window, kind + u" "_s + tab);
                if (const QString dir = qEnvironmentVariable("TV_SCREENSHOT_DIR"); !dir.isEmpty()) {
                    window->grab().save(QDir(dir).filePath(u"grelha-%1-%2.png"_s.arg(kind, tab)));
                    // The items below the fold too.
                    for (QScrollArea *area : window->findChildren<QScrollArea *>())
                        if (area->isVisible() && area->widget())
                            area->widget()->grab().save(QDir(dir).filePath(u"grelha-%1-%2-itens.png"_s.arg(kind, tab)));
                }
            }
        }
        window->hide();
    }
    cuts.removeDuplicates();
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    delete window;
}
