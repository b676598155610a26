// xray-config-echo [FILE]: reads a core configuration (FILE, or standard input when absent or "-"),
// reads it through the configuration model and prints what the model writes back (two-space
// indent). Exit codes: 0 written, 1 the text or the model rejected it, 2 wrong use or unreadable file.
#include "core/config/XrayConfig.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>

namespace {
int usage() {
    std::cerr << "usage: xray-config-echo [FILE|-]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return usage();
    const std::string path = argc == 2 ? argv[1] : "-";
    if (path == "--help" || path == "-h") {
        usage();
        return 0;
    }
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "xray-config-echo: cannot open " << path << "\n";
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto parsed = vornak::parseJson(std::string_view(text));
    if (!parsed) {
        std::cerr << "xray-config-echo: not JSON: " << parsed.error().toStdString() << "\n";
        return 1;
    }
    auto config = vornak::XrayConfig::fromJson(*parsed);
    if (!config) {
        std::cerr << "xray-config-echo: " << config.error().toStdString() << "\n";
        return 1;
    }
    std::cout << vornak::dumpJson(config->toJson()) << "\n";
    return 0;
}
