#include "CorePortSteps.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace vornak::test {
namespace {

// The first port the system hands out on its own.
int ephemeralRangeStart() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly)) return 32768;
    bool ok = false;
    const int start = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt(&ok);
    return ok && start > 2048 ? start : 32768;
}

}  // namespace

LocalPortSteps corePortStepsOutsideEphemeralRange() {
    LocalPortSteps steps = LocalPortSteps::system();
    steps.pickFreeLocalPort = []() -> Expected<int> {
        const int end = ephemeralRangeStart();
        const int start = std::max(1024, end / 2);
        for (int tries = 0; tries < 32; ++tries) {
            const int port = start + int(QRandomGenerator::global()->bounded(end - start));
            const auto free = isLocalPortFree(port);
            if (free && *free) return port;
        }
        return pickFreeLocalPort();
    };
    return steps;
}

}  // namespace vornak::test
