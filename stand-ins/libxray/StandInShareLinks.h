#pragma once
// Share links (vless, vmess, trojan, ss, hysteria2/hy2, socks) to Xray outbound objects.
#include <nlohmann/json.hpp>

#include <string>

namespace standin {

using Json = nlohmann::ordered_json;

// One link to one outbound; nothing (null) when the link is not usable.
Json convertShareLink(const std::string& line);
// Every line of `text`; unusable lines are skipped and counted in `skipped`.
Json convertShareLinks(const std::string& text, int& skipped);

}  // namespace standin
