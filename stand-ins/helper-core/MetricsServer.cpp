#include "MetricsServer.h"

#include "ServerSockets.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace standin {
namespace {

using Json = nlohmann::ordered_json;

struct Counter {
    long long up = 0;
    long long down = 0;
};

std::mutex mutex;
std::map<std::string, Counter> inbounds;
std::map<std::string, Counter> outbounds;

long long residentBytes() {
    long long pages = 0;
    long long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

Json counterJson(const std::map<std::string, Counter>& counters, const std::string& tag) {
    auto it = counters.find(tag);
    const Counter c = it == counters.end() ? Counter{} : it->second;
    return Json{{"uplink", c.up}, {"downlink", c.down}};
}

// The scripted members, read anew for every document, so a test can change them while the core runs.
Json scriptedMembers(const std::string& path) {
    if (path.empty()) return Json::object();
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json::object();
    std::stringstream text;
    text << in.rdbuf();
    Json script = Json::parse(text.str(), nullptr, false);
    return script.is_object() ? script : Json::object();
}

}  // namespace

void TrafficStats::add(const std::string& inbound, const std::string& outbound, size_t up, size_t down) {
    std::lock_guard lock(mutex);
    inbounds[inbound].up += static_cast<long long>(up);
    inbounds[inbound].down += static_cast<long long>(down);
    outbounds[outbound].up += static_cast<long long>(up);
    outbounds[outbound].down += static_cast<long long>(down);
}

Json TrafficStats::document(const CoreConfig& config) const {
    const long long resident = residentBytes();
    Json doc = Json::object();
    doc["memstats"] = Json{{"Sys", resident}, {"HeapReleased", 0}, {"HeapInuse", resident / 2}, {"NumGC", 0}};
    const Json script = scriptedMembers(config.metricsScript);
    for (const char* member : {"memstats", "observatory"})
        if (script.contains(member)) doc[member] = script[member];
    if (!config.statsEnabled) return doc;
    std::lock_guard lock(mutex);
    Json in = Json::object();
    for (const auto& tag : config.skippedInbounds)
        if (!tag.empty()) in[tag] = counterJson(inbounds, tag);
    for (const auto& inbound : config.httpInbounds) in[inbound.tag] = counterJson(inbounds, inbound.tag);
    Json out = Json::object();
    for (const auto& relay : config.relays) out[relay.tag] = counterJson(outbounds, relay.tag);
    doc["stats"] = Json{{"inbound", in}, {"outbound", out}};
    return doc;
}

TrafficStats& trafficStats() {
    static TrafficStats stats;
    return stats;
}

bool serveMetrics(const CoreConfig& config, std::string& error) {
    if (!config.metrics) return true;
    Connection listener = listenTcp(config.metrics->first, config.metrics->second, error);
    if (!listener.valid()) return false;
    serveForever(std::move(listener), [config](Connection c) {
        std::string head;
        std::string rest;
        if (!readHead(c, head, rest, Clock::now() + std::chrono::seconds(10))) return;
        std::string answer;
        if (head.compare(0, 16, "GET /debug/vars ") == 0) {
            const std::string body = trafficStats().document(config).dump();
            answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
        } else {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        std::string sendError;
        sendAll(c, answer, Clock::now() + std::chrono::seconds(10), sendError);
    });
    return true;
}

}  // namespace standin
