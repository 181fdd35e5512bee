/*
 * Holds the process-wide Environment, whose clock, decimal separator and folder overrides start
 * from the system and can be replaced through setters. Each folder getter takes its override when
 * set, otherwise asks Qt for the standard location with a fallback, and passes the result through
 * withoutTrailingSeparator. ScopedEnvironment copies all five fields on construction and writes
 * them back on destruction, through its friend access.
 */
#include "environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace tv {

Locale Locale::system()
{
    Locale l;
    const QString point = QLocale::system().decimalPoint();
    // Only the first character of the system's decimal point is used; "." is taken when it is
    // empty.
    l.decimalSeparator = point.isEmpty() ? QLatin1Char('.') : point.at(0);
    return l;
}

Environment &Environment::instance()
{
    // Constructed on first use, so the system locale is read then; later changes to the system
    // settings are seen only after reset.
    static Environment e;
    return e;
}

Environment::Environment() : m_locale(Locale::system()) {}

QDateTime Environment::now() const
{
    // An empty clock function means the system's local time.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void Environment::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void Environment::setFixedNow(const QDateTime &t)
{
    // The lambda holds its own copy of t, so now() keeps returning that instant.
    m_clock = [t] { return t; };
}

static QString withoutTrailingSeparator(QString p)
{
    p = QDir::cleanPath(p);
    // The size test leaves a lone "/" as it is.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString Environment::documentsFolder() const
{
    if (!m_documents.isEmpty())
        return withoutTrailingSeparator(m_documents);
    QString p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (p.isEmpty())
        p = QDir::homePath();
    return withoutTrailingSeparator(p);
}

QString Environment::programFolder() const
{
    if (!m_program.isEmpty())
        return withoutTrailingSeparator(m_program);
    // Without a QCoreApplication the executable's folder is not known, so the current directory is
    // used.
    if (QCoreApplication::instance())
        return withoutTrailingSeparator(QCoreApplication::applicationDirPath());
    return withoutTrailingSeparator(QDir::currentPath());
}

QString Environment::appDataFolder() const
{
    if (!m_appData.isEmpty())
        return withoutTrailingSeparator(m_appData);
    QString p = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // When Qt gives no standard location, a hidden folder under the home directory is used.
    if (p.isEmpty())
        p = QDir::homePath() + QStringLiteral("/.TessariaVavevide");
    return withoutTrailingSeparator(p);
}

void Environment::reset()
{
    m_clock = nullptr;
    m_locale = Locale::system();
    m_documents.clear();
    m_program.clear();
    m_appData.clear();
}

ScopedEnvironment::ScopedEnvironment()
{
    const Environment &e = Environment::instance();
    m_clock = e.m_clock;
    m_locale = e.m_locale;
    m_documents = e.m_documents;
    m_program = e.m_program;
    m_appData = e.m_appData;
}

ScopedEnvironment::~ScopedEnvironment()
{
    Environment &e = Environment::instance();
    e.m_clock = m_clock;
    e.m_locale = m_locale;
    e.m_documents = m_documents;
    e.m_program = m_program;
    e.m_appData = m_appData;
}

} // namespace tv
