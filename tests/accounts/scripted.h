#pragma once
// Scripted answers per operation in place of the server, for the cases a sound server never answers.
#include "service/kzqdata.h"

#include <QStringList>
#include <functional>

namespace acctest {

struct ScriptedService
{
    std::function<QString(const tv::service::ServiceCall &)> answer;
    QStringList calls;
    QList<tv::service::ServiceCall> seen;
    ScriptedService()
    {
        tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
            calls << c.operation;
            seen << c;
            return tv::service::textAnswer(answer ? answer(c) : QString());
        });
    }
    ~ScriptedService() { tv::service::setCallHandler({}); }
    ScriptedService(const ScriptedService &) = delete;
    ScriptedService &operator=(const ScriptedService &) = delete;
};

} // namespace acctest
