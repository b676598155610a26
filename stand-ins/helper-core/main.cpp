// The stand-in helper core: "VornakCore run -config <path>". It serves the configuration's HTTP
// inbounds and metrics until it is ended. The environment variable VORNAK_STANDIN_CORE scripts
// its misbehaviour for tests, as a comma-separated list:
//   exit              end with code 1 at once (after one error line)
//   exit-after:S      end with code 1 after S seconds of serving (fractions allowed)
//   last-stop:REASON  before that end, write REASON to "vpn.last_stop" beside the configuration
//   kill-parent       end the process that started it with SIGKILL once the inbounds are open
// Its metrics document takes "memstats" and "observatory" from "standin-metrics.json" beside the
// configuration when that file holds them (read for every request), so tests script the core's
// memory and its observatory's probes.
#include "CoreConfig.h"
#include "CoreLog.h"
#include "MetricsServer.h"
#include "ProxyInbound.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

struct Switches {
    bool exitAtOnce = false;
    double exitAfterSeconds = -1;
    std::string lastStop;
    bool killParent = false;
};

Switches readSwitches() {
    Switches s;
    const char* env = std::getenv("VORNAK_STANDIN_CORE");
    std::stringstream list(env ? env : "");
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == "exit") s.exitAtOnce = true;
        if (item == "kill-parent") s.killParent = true;
        if (item.rfind("exit-after:", 0) == 0) s.exitAfterSeconds = std::atof(item.c_str() + 11);
        if (item.rfind("last-stop:", 0) == 0) s.lastStop = item.substr(10);
    }
    return s;
}

int failWith(const std::string& text) {
    standin::coreLog().error(text);
    std::fprintf(stderr, "VornakCore: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-config") {
        std::fprintf(stderr, "usage: VornakCore run -config <path>\n");
        return 1;
    }
    const std::string configPath = argv[3];
    const auto slash = configPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : configPath.substr(0, slash);
    const Switches switches = readSwitches();

    // Until the configuration names its own error log, failures go beside it.
    standin::coreLog().setPaths(folder + "/error.log", "");
    std::ifstream in(configPath, std::ios::binary);
    if (!in) return failWith("stand-in: cannot read config " + configPath);
    std::stringstream text;
    text << in.rdbuf();
    standin::CoreConfig config;
    std::string error;
    const bool readable = standin::readCoreConfig(text.str(), config, error);
    if (!config.errorLog.empty()) standin::coreLog().setPaths(config.errorLog, config.accessLog);
    config.metricsScript = folder + "/standin-metrics.json";
    if (!readable) return failWith("stand-in: bad config: " + error);
    if (switches.exitAtOnce) return failWith("stand-in: asked to exit at once");

    for (const auto& tag : config.skippedInbounds)
        standin::coreLog().warning("stand-in: inbound " + tag + " is not served (no virtual adapter here)");
    if (!standin::serveMetrics(config, error)) return failWith("stand-in: metrics: " + error);
    for (const auto& inbound : config.httpInbounds)
        if (!standin::serveProxyInbound(inbound, config, error)) return failWith("stand-in: " + error);
    if (switches.killParent) ::kill(::getppid(), SIGKILL);

    if (switches.exitAfterSeconds >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(switches.exitAfterSeconds));
        if (!switches.lastStop.empty()) std::ofstream(folder + "/vpn.last_stop") << switches.lastStop;
        return failWith("stand-in: asked to exit after its time");
    }
    for (;;) ::pause();
}
