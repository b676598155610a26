#pragma once
// The screenshot tool's stand-ins for the country lists, from the fixture's "countries":
// {"plan": "free" | "paid", "variant": "tab" | "sheet" | "panel", "entries": [{"id", "code",
// "place", "city", "delay", "protocol", "name", "reserve", "limit"}], "locked": [{"tag", "code",
// "country", "plan", "name", "protocol"}], "throttled": [entry ids], "selected", "autoPick",
// "countryMode", "recent": [keys], "query", "pinging", "details": {"key", "connected", "runningId",
// "ip", "delay", "uptime" (seconds), "metered"}, "servers": key, "limitOffer": {"quota": {...}}}.
// The models are the root context's "countryListModel", "countryDetailsModel",
// "serverListModel" and "limitOfferModel" (null when the fixture has none of them).
#include <QJsonObject>
#include <memory>

class QQmlEngine;

namespace vornak {

class CountriesFixture {
public:
    explicit CountriesFixture(const QJsonObject& fixture);
    ~CountriesFixture();
    void expose(QQmlEngine& engine);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vornak
