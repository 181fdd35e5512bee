#pragma once
// The client settings file "TessariaVavevide.ini" beside the program (QSettings INI). Every key is optional:
//   [Services] Development, Test, Production   base addresses (defaults http://127.0.0.1:8080, http://127.0.0.1:81,
//                                              http://127.0.0.1:8080)
//              CaFile                           a PEM file of certificates trusted for HTTPS beside the system's
//                                              store (a relative path is taken from the program folder; default
//                                              none)
//   [Program]  DownloadPage, SuperAdminNif      (default empty)
//              AutoSaveInterval                 seconds between auto-saves (default 60)
//   [Passwords] Multiplier, Addend              (defaults 13 and 100003)
//   [Http]     ConnectTimeout, LowSpeedTimeout  seconds (defaults 30 and 60)
// The program folder is tv::env().programFolder() (tests set it with setProgramFolder). The file is read again
// whenever it changed; a missing or unreadable file gives the defaults, a value that is not a valid number the
// default of that key.
//
// The marker files "Demo.cfg" and "Local.cfg" in the same folder choose the endpoint, looked at anew on every
// call: both or Local.cfg alone -> development, Demo.cfg alone -> test, none -> production.
#include "platform/soap/transport.h"
#include "service/operations.h"

#include <QString>

namespace tv::service {

inline constexpr const char *kSettingsFileName = "TessariaVavevide.ini";
inline constexpr const char *kDemoMarker = "Demo.cfg";
inline constexpr const char *kLocalMarker = "Local.cfg";

struct ClientSettings
{
    QString development = QStringLiteral("http://127.0.0.1:8080");
    QString test = QStringLiteral("http://127.0.0.1:81");
    QString production = QStringLiteral("http://127.0.0.1:8080");
    QString caFile; // absolute, empty when none
    QString downloadPage;
    QString superAdminNif;
    qint64 multiplier = 13;
    qint64 addend = 100003;
    int connectTimeout = 30;   // seconds
    int lowSpeedTimeout = 60;  // seconds
    int autoSaveInterval = 60; // seconds

    QString baseAddress(EndpointKind kind) const;
};

// The settings as the file beside the program holds them now.
ClientSettings clientSettings();
// Reads a settings file (defaults for whatever it lacks).
ClientSettings readClientSettings(const QString &path);
QString settingsFilePath();
// The time-outs of the transport and the certificates it trusts besides the system's.
soap::HttpSettings httpSettingsOf(const ClientSettings &settings);

// Whether a marker file exists beside the program.
bool demoMarkerPresent();
bool localMarkerPresent();
// The endpoint the marker files choose now.
EndpointKind chosenEndpoint();
// The full URL of an interface at the chosen endpoint: base address (without a trailing "/") + path.
QString serviceUrl(Interface iface);
QString serviceUrl(const ClientSettings &settings, Interface iface);

// Where a proxy of an interface calls now: the URL at the chosen endpoint and the time-outs, from one look at the
// settings file.
struct ServiceTarget
{
    QString url;
    soap::HttpSettings http;
};
ServiceTarget serviceTarget(Interface iface);

} // namespace tv::service
