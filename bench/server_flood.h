#pragma once
// The spread flood of the server benchmarks: fifty senders of bogus sign-ins (a named account and unknown ones,
// wrong passwords), each from its own loopback address and moving to a new one every 19 calls, as a flood that
// keeps under the per-address throttles does.
#include "server/security/admission.h"
#include "server/security/hashing.h"
#include "tests/server/wire.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

struct SpreadFlood
{
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, accepted{0};
    std::vector<std::thread> senders;

    SpreadFlood(int port, const QString &named)
    {
        for (int t = 0; t < 50; ++t)
            senders.emplace_back([this, port, t, named] {
                // The flood's senders stand for other machines: they take this one's processors only when the
                // server leaves them idle.
                setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
                for (int generation = 0; !stop; ++generation) {
                    const srvtest::Wire w(port, QStringLiteral("127.%1.%2.%3")
                                                    .arg(100 + t)
                                                    .arg(generation / 250 % 250)
                                                    .arg(generation % 250 + 1));
                    for (int i = 0; i < 19 && !stop; ++i) {
                        const QString user = i % 2 ? named : QStringLiteral("ninguem%1x%2").arg(t).arg(i);
                        accepted += w.login(user, QStringLiteral("errada")) >= 0 ? 1 : 0;
                        ++calls;
                    }
                }
            });
        // Under way: the pool is full.
        QElapsedTimer wait;
        wait.start();
        while (kzq::hashesInPool() < kzq::HashAdmission::kHardCap && wait.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SpreadFlood()
    {
        stop = true;
        for (auto &t : senders)
            t.join();
        if (accepted)
            std::abort(); // a bogus sign-in accepted
    }
};
