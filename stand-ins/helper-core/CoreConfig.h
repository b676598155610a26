#pragma once
// What the stand-in core takes from its configuration: the HTTP inbounds with their users, the
// proxy nodes it may relay through, the metrics address and the log paths.
#include "StandInOutbound.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct HttpInbound {
    std::string tag;
    std::string listen = "127.0.0.1";
    int port = 0;
    std::vector<std::pair<std::string, std::string>> users;  // user, password; none: open
};

struct RelayOutbound {
    std::string tag;
    Endpoint node;
};

struct CoreConfig {
    std::vector<HttpInbound> httpInbounds;
    std::vector<std::string> skippedInbounds;  // tags of inbounds the stand-in does not serve (tun)
    // In the order they are tried: "proxy"; or in balancer mode "proxy-0" … "proxy-n-1", then
    // "anchorProxy".
    std::vector<RelayOutbound> relays;
    bool statsEnabled = false;
    std::optional<std::pair<std::string, int>> metrics;  // host, port
    std::string errorLog;                                // empty or "none": not written
    std::string accessLog;
    // Not from the configuration: the file beside it whose "memstats" and "observatory" the
    // metrics document shows in place of its own (tests script the core's memory and probes).
    std::string metricsScript;
};

// Reads the configuration text into `config`; false and `error` when it cannot be served. The log
// paths are taken first, so even a configuration that fails can name its error log.
bool readCoreConfig(const std::string& text, CoreConfig& config, std::string& error);

}  // namespace standin
