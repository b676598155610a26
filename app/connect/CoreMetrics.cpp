#include "connect/CoreMetrics.h"

#include "common/Text.h"
#include "connect/NetClient.h"

#include <cmath>

namespace vornak {

namespace {

// Numbers are taken whole; a missing member reads as 0, a member of another type is a fault.
std::optional<qint64> numberOf(const Json& obj, const char* key, bool& bad) {
    auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (!it->is_number()) {
        bad = true;
        return std::nullopt;
    }
    if (it->is_number_float()) return static_cast<qint64>(std::trunc(it->get<double>()));
    if (it->is_number_unsigned()) return static_cast<qint64>(it->get<quint64>());
    return it->get<qint64>();
}

std::optional<CoreCounter> inboundCounter(const Json& in, const char* tag, bool& bad) {
    auto it = in.find(tag);
    if (it == in.end()) return std::nullopt;
    if (!it->is_object()) {
        bad = true;
        return std::nullopt;
    }
    const auto up = numberOf(*it, "uplink", bad);
    const auto down = numberOf(*it, "downlink", bad);
    if (bad) return std::nullopt;
    if (!it->contains("uplink") || !it->contains("downlink")) return std::nullopt;
    return CoreCounter{*up, *down};
}

// A number read leniently: missing or of another type reads as 0; fractions are cut.
qint64 lenientNumber(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return 0;
    bool ignored = false;
    return *numberOf(obj, key, ignored);
}

QList<QPair<QString, ObservatoryEntry>> readObservatory(const Json& document) {
    QList<QPair<QString, ObservatoryEntry>> out;
    auto obs = document.find("observatory");
    if (obs == document.end() || !obs->is_object()) return out;
    for (auto it = obs->begin(); it != obs->end(); ++it) {
        const Json& v = it.value();
        if (!v.is_object()) continue;
        ObservatoryEntry entry;
        auto alive = v.find("alive");
        entry.alive = alive != v.end() && alive->is_boolean() && alive->get<bool>();
        entry.delayMs = lenientNumber(v, "delay");
        if (auto ping = v.find("health_ping"); ping != v.end() && ping->is_object()) {
            entry.probes = lenientNumber(*ping, "all");
            entry.failures = lenientNumber(*ping, "fail");
        }
        out.append({fromStd(it.key()), entry});
    }
    return out;
}

}  // namespace

std::optional<CoreMemoryFigures> CoreMetricsDocument::readMemory(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    auto mem = document.find("memstats");
    if (mem == document.end() || !mem->is_object()) return std::nullopt;
    const qint64 sys = lenientNumber(*mem, "Sys");
    if (sys <= 0) return std::nullopt;
    return CoreMemoryFigures{sys - lenientNumber(*mem, "HeapReleased"), lenientNumber(*mem, "HeapInuse"),
                             lenientNumber(*mem, "NumGC")};
}

Json CoreInboundCounters::toJson() const {
    Json out = Json::object();
    const auto put = [&](const char* key, const std::optional<CoreCounter>& c) {
        if (c) out[key] = Json{{"uplink", c->uplink}, {"downlink", c->downlink}};
    };
    put("tunIn", tunIn);
    put("pingIn", pingIn);
    return out;
}

std::optional<CoreMetricsDocument> CoreMetricsDocument::read(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    CoreMetricsDocument doc;
    doc.memory = readMemory(document);
    doc.observatory = readObservatory(document);
    auto stats = document.find("stats");
    if (stats == document.end()) return doc;
    if (!stats->is_object()) return std::nullopt;
    bool bad = false;
    if (auto in = stats->find("inbound"); in != stats->end()) {
        if (!in->is_object()) return std::nullopt;
        doc.inbound.tunIn = inboundCounter(*in, "tunIn", bad);
        doc.inbound.pingIn = inboundCounter(*in, "pingIn", bad);
        if (bad) return std::nullopt;
    }
    if (auto out = stats->find("outbound"); out != stats->end() && out->is_object()) {
        for (auto it = out->begin(); it != out->end(); ++it) {
            const Json& v = it.value();
            if (!v.is_object()) continue;
            auto up = v.find("uplink");
            auto down = v.find("downlink");
            if (up == v.end() || down == v.end() || !up->is_number() || !down->is_number()) continue;
            bool ignored = false;
            doc.outbound.append(
                {fromStd(it.key()), CoreCounter{*numberOf(v, "uplink", ignored), *numberOf(v, "downlink", ignored)}});
        }
    }
    return doc;
}

QString coreMetricsUrl(const QString& port) {
    return QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/debug/vars");
}

QCoro::Task<std::optional<Json>> fetchLocalJson(QString url) { return NetClient::instance().getJson(std::move(url)); }

}  // namespace vornak
