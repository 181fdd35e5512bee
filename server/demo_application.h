#pragma once
// The demo's submitted application (see demo_application.cpp).
#include "server/endpoint/endpoint.h"
#include "server/operations/service.h"

#include <QString>

namespace kzq {

// Sends a complete application of the entity for that year, with four documents, and submits it, under a session
// of the entity's account. Throws std::runtime_error naming the call the server refused.
// The evaluation grids of the demo association's kind (music, without facilities' management): each item's
// description, weight and scale legend, under a session of the administrator's account.
void sendDemoGrids(Service &service, Endpoint &endpoint, const QString &admin);

void sendDemoApplication(Service &service, Endpoint &endpoint, const QString &nif, int year);

} // namespace kzq
