#pragma once
// A URL launcher that opens nothing: it keeps the addresses it was asked to open, or fails like a
// system without a browser when told to.
#include "ui/shell/UrlLauncher.h"

#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace vornak::test {

class RecordingLauncher final : public UrlLauncher {
public:
    QStringList opened;
    bool fails = false;

protected:
    bool launch(const QUrl& url) override {
        if (fails) throw std::runtime_error("no browser");
        opened << url.toString();
        return true;
    }
};

}  // namespace vornak::test
