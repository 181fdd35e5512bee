/*
 * Implements the template tree: pages own bands and bands own objects, and each child gets a back
 * pointer to its parent when added. The report keeps a name index that is built lazily. Adding a
 * band, adding an object or renaming an attached object marks the index stale, and the next
 * findObject rebuilds it. Object, band and dataset lookups all compare names with only ASCII
 * letters lower-cased. The last prepared output is kept in m_prepared: prepareReport and
 * showReport rebuild it, while writePdf builds it only when none exists.
 */
#include "report.h"
#include "platform/data/dataset.h"
#include "platform/ui/dialogs.h"
#include "prepared.h"
#include <stdexcept>

namespace tv::report {

QString asciiLower(const QString &s)
{
    QString out = s;
    // Only 'A'..'Z' change, so "É" and "é" stay different keys.
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

void Object::setName(const QString &name)
{
    m_name = name;
    // The index is marked stale only when the object is already reachable from a report; adopt
    // marks it when the object is attached later.
    if (m_band && m_band->page() && m_band->page()->report())
        m_band->page()->report()->invalidateIndex();
}

QStringList Memo::lines() const
{
    QString t = m_text;
    // "a\r\nb" and "a\nb" both give {"a", "b"}; a lone CR stays inside its line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

void Memo::setLines(const QStringList &lines)
{
    m_text = lines.join(QStringLiteral("\r\n"));
}

void Picture::setPng(const QByteArray &png)
{
    m_png = png;
    m_image = QImage::fromData(png, "PNG");
}

void Band::adopt(std::unique_ptr<Object> o)
{
    // The back pointer is set before ownership moves into the band.
    o->m_band = this;
    m_objects.push_back(std::move(o));
    if (m_page && m_page->report())
        m_page->report()->invalidateIndex();
}

Band &Page::addBand(BandType type, const QString &name, double height)
{
    auto b = std::make_unique<Band>(type, name, height);
    b->m_page = this;
    // The reference stays valid after later additions because m_bands holds pointers, not bands.
    Band &ref = *b;
    m_bands.push_back(std::move(b));
    if (m_report)
        m_report->invalidateIndex();
    return ref;
}

Report::Report()
{
    // The hidden page 0 makes addPage number the first printable page 1, since it uses the current
    // size.
    auto data = std::make_unique<Page>(QStringLiteral("Data"), 0);
    data->m_report = this;
    data->m_visible = false;
    m_pages.push_back(std::move(data));
}

Report::~Report() = default;

Page &Report::addPage(const QString &name)
{
    auto p = std::make_unique<Page>(name, int(m_pages.size()));
    p->m_report = this;
    Page &ref = *p;
    m_pages.push_back(std::move(p));
    return ref;
}

Page *Report::page(int number) const
{
    if (number < 0 || number >= int(m_pages.size()))
        return nullptr;
    return m_pages[size_t(number)].get();
}

void Report::rebuildIndex() const
{
    m_index.clear();
    for (const auto &p : m_pages)
        for (const auto &b : p->bands())
            for (const auto &o : b->objects()) {
                const QString key = asciiLower(o->name());
                // Empty names never enter the index, so findObject("") yields nullptr; a later
                // duplicate name is skipped, so the first in template order wins.
                if (!key.isEmpty() && !m_index.contains(key))
                    m_index.insert(key, o.get());
            }
    m_indexValid = true;
}

Object *Report::findObject(const QString &name) const
{
    if (!m_indexValid)
        rebuildIndex();
    return m_index.value(asciiLower(name), nullptr);
}

std::vector<Object *> Report::objects() const
{
    std::vector<Object *> out;
    for (const auto &p : m_pages)
        for (const auto &b : p->bands())
            for (const auto &o : b->objects())
                out.push_back(o.get());
    return out;
}

Band *Report::findBand(const QString &name) const
{
    const QString key = asciiLower(name);
    for (const auto &p : m_pages)
        for (const auto &b : p->bands())
            if (asciiLower(b->name()) == key)
                return b.get();
    return nullptr;
}

void Report::missing(const QString &name)
{
    throw std::runtime_error("report object " + name.toStdString() + " not found");
}

void Report::setDataSet(const QString &name, const ClientDataSet *dataSet)
{
    if (dataSet)
        m_dataSets.insert(asciiLower(name), dataSet);
    else
        m_dataSets.remove(asciiLower(name));
}

const ClientDataSet *Report::dataSet(const QString &name) const
{
    return m_dataSets.value(asciiLower(name), nullptr);
}

QString Report::fieldText(const ClientDataSet &ds, int row, int field) const
{
    if (m_fieldText)
        return m_fieldText(ds, row, field);
    return ds.textAt(row, field);
}

void Report::prepareReport()
{
    m_prepared = std::make_unique<PreparedReport>(prepare());
}

const PreparedReport &Report::prepared() const
{
    // With nothing prepared yet, callers get a shared empty result instead of a null dereference.
    static const PreparedReport empty;
    return m_prepared ? *m_prepared : empty;
}

void Report::showReport(const QString &title, const QString &fileName)
{
    prepareReport();
    m_prepared->fileName = fileName;
    // An empty title falls back to pdf.title.
    dialogs().previewReport(*m_prepared, title.isEmpty() ? pdf.title : title);
}

bool Report::writePdf(const PdfExport &filter, QString *error)
{
    if (!m_prepared)
        prepareReport();
    // The filter's metadata overwrites that of the kept pages on every call, including pages built
    // by an earlier showReport.
    m_prepared->title = filter.title;
    m_prepared->author = filter.author;
    m_prepared->subject = filter.subject;
    return m_prepared->writePdf(filter.fileName, error);
}

bool Report::exportPdf(const PdfExport &filter)
{
    QString error;
    if (writePdf(filter, &error))
        return true;
    dialogs().message(MessageKind::Error,
                      QStringLiteral("Não foi possível gravar o documento \"%1\".\r\n%2").arg(filter.fileName, error));
    return false;
}

} // namespace tv::report
