#pragma once
// The program's view of its surroundings: the clock, the number locale and the two folders it works with.
// Production code reads them from here; tests replace them (fixed clock, either decimal separator, temporary
// folders) and put them back with ScopedEnvironment.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace tv {

// What the program uses of the regional settings. Dates and times have fixed formats (see dates.h).
struct Locale
{
    QChar decimalSeparator = QLatin1Char(',');

    // The decimal separator of the system's regional settings.
    static Locale system();
};

class Environment
{
public:
    using Clock = std::function<QDateTime()>;

    static Environment &instance();

    // Clock. The default reads the system's local time.
    QDateTime now() const;
    QDate today() const { return now().date(); }
    // An empty function restores the system clock.
    void setClock(Clock clock);
    // A clock that always answers the same instant.
    void setFixedNow(const QDateTime &t);

    const Locale &locale() const { return m_locale; }
    void setLocale(const Locale &l) { m_locale = l; }
    QChar decimalSeparator() const { return m_locale.decimalSeparator; }
    void setDecimalSeparator(QChar c) { m_locale.decimalSeparator = c; }

    // The user's documents folder (the working folders live under it); no trailing separator.
    QString documentsFolder() const;
    void setDocumentsFolder(const QString &path) { m_documents = path; }
    // The folder of the program (settings file, marker files); no trailing separator.
    QString programFolder() const;
    void setProgramFolder(const QString &path) { m_program = path; }
    // The user's own application data folder (what the program keeps for the user alone between runs); no
    // trailing separator.
    QString appDataFolder() const;
    void setAppDataFolder(const QString &path) { m_appData = path; }

    // Back to the system clock, the system locale and the standard folders.
    void reset();

private:
    friend class ScopedEnvironment;
    Environment();
    Clock m_clock;
    Locale m_locale;
    QString m_documents; // empty: the standard location
    QString m_program;   // empty: the executable's folder
    QString m_appData;   // empty: the standard location
};

inline Environment &env()
{
    return Environment::instance();
}

// Saves the environment on construction and restores it on destruction (for tests).
class ScopedEnvironment
{
public:
    ScopedEnvironment();
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    Environment::Clock m_clock;
    Locale m_locale;
    QString m_documents;
    QString m_program;
    QString m_appData;
};

} // namespace tv
