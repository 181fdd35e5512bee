#pragma once
// The demo's submitted application and evaluation grids (see demo_application.cpp), and its accounts file.
#include "server/endpoint/endpoint.h"
#include "server/operations/service.h"
#include "server/store/db.h"

#include <QString>

namespace kzq {

// Sends a complete application of the entity for that year, with four documents, and submits it, under a session
// of the entity's account. Throws std::runtime_error naming the call the server refused.
// The evaluation grids of the demo association's kind (music, without facilities' management): each item's
// description, weight and scale legend, under a session of the administrator's account.
void sendDemoGrids(Service &service, Endpoint &endpoint, const QString &admin);

void sendDemoApplication(Service &service, Endpoint &endpoint, const QString &nif, int year);

// Rewrites the demo's accounts file, as seed-demo printed it ("  <role>: utilizador <user>  senha <password>"): an
// account whose password as listed no longer opens it (changed, replaced by a recovery, expired) says so in place of
// the password; every other line stays as it is. The file is rewritten whole, readable by its owner alone, or left
// as it was. Throws std::runtime_error, in Portuguese for the person running the demo, when it cannot be read or
// written.
void noteChangedDemoPasswords(Database &db, const QString &accountsFile);

} // namespace kzq
