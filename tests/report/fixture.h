/*
 * Shared pieces for the report engine tests: a standard landscape page with a title header and a
 * date and page-number footer, a data set of numbered rows, and a gtest fixture that pins the
 * environment's clock. PrintTo makes gtest show QString values as quoted text in failure messages.
 */
#pragma once
// Small report templates for the engine's tests.
#include "platform/data/dataset.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rt {

using namespace tv::report;

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A landscape A4 page with a title in its page header and "<footer> [Page]/[TotalPages#]" in its page footer.
inline Page &addStandardPage(Report &r, const QString &name, const QString &title)
{
    Page &p = r.addPage(name);
    p.setLandscapeA4();
    Band &head = p.addBand(BandType::PageHeader, name + QStringLiteral("Header"), 15);
    head.add<Memo>(name + QStringLiteral("Title"), QRectF(0, 0, 200, 7), title).font.bold = true;
    head.add<Line>(name + QStringLiteral("Rule"), QRectF(0, 13, 277, 0));
    Band &foot = p.addBand(BandType::PageFooter, name + QStringLiteral("Footer"), 8);
    // The footer memo names put a prefix before the page name, so that each page's objects keep
    // names of their own.
    Memo &info = foot.add<Memo>(QStringLiteral("Linfo") + name, QRectF(0, 1, 226, 6), QStringLiteral("[Date]"));
    info.expandMacros = true;
    Memo &num =
        foot.add<Memo>(QStringLiteral("Num") + name, QRectF(242, 1, 35, 6), QStringLiteral("[Page]/[TotalPages#]"));
    num.expandMacros = true;
    num.alignment = Qt::AlignRight | Qt::AlignTop;
    return p;
}

// A list of numbered rows with a long text, for the paging tests.
inline std::unique_ptr<tv::ClientDataSet> rows(int count, const QString &text)
{
    // count rows numbered 1 to count; text.arg(i) fills %1 with the row number.
    auto ds = std::make_unique<tv::ClientDataSet>(QStringLiteral("DSRows"),
                                                  QList<tv::FieldDef>{tv::FieldDef::smallInt(QStringLiteral("N")),
                                                                      tv::FieldDef::wideMemo(QStringLiteral("Texto"))});
    for (int i = 1; i <= count; ++i) {
        ds->append();
        ds->setValue(QStringLiteral("N"), i);
        ds->setValue(QStringLiteral("Texto"), text.arg(i));
        ds->post();
    }
    return ds;
}

class EngineTest : public ::testing::Test
{
protected:
    // A fixed clock keeps [Date] macros and timestamps the same on every run. m_env is constructed
    // before SetUp runs, so the fixed time is set within its scope.
    void SetUp() override { tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0))); }
    tv::ScopedEnvironment m_env;
};

} // namespace rt
