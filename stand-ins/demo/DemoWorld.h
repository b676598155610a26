#pragma once
// Everything the demo runs on loopback besides the program: the fake service with one account whose
// session lists a few entries in three countries, a scripted node behind each entry (one slow, one
// dead, so the automatic choice and the watchdog have something to do), and the small web page
// that a fetch through the tunnel reaches. It also writes what the program needs to use them: its
// build settings and the CA its backend's certificate comes from.
#include "DemoWebServer.h"
#include "fake-backend/FakeService.h"
#include "fake-backend/TestPki.h"
#include "support/LoopbackNode.h"

#include <QList>
#include <memory>

namespace vornak::demo {

struct DemoEntry {
    enum class Node { fast, slow, dead };
    QString tag;
    QString city;
    QString country;      // the country's name as the backend sends it
    QString countryCode;  // ISO 3166, upper case
    QString flag;
    Node node = Node::fast;
};

class DemoWorld {
public:
    // The session's entries, in the order the backend lists them.
    static QList<DemoEntry> entries();
    // How long the slow node holds each request before it relays it.
    static constexpr int kSlowNodeMs = 700;

    DemoWorld();
    ~DemoWorld();
    // Starts the backend, the nodes and the web page; false when a listener cannot be had.
    bool start();

    // The program's build settings for this world: the embedded ones with every address of the
    // service and of the outside checks moved to loopback, and the backend's pin and keys.
    QByteArray buildSettings() const;
    QByteArray caPem() const { return pki_.caPem(); }
    // What a script driving the demo needs (JSON): the account, the page and its mark, the
    // entries with their nodes.
    QByteArray facts() const;
    // What each entry's node relayed so far (JSON by tag).
    QByteArray relayed() const;

    const fake::FakeService& service() const { return *service_; }
    const DemoWebServer& web() const { return web_; }

private:
    fake::TestPki pki_;
    std::unique_ptr<fake::FakeService> service_;
    QList<std::shared_ptr<test::LoopbackNode>> nodes_;  // by entry; none for the dead one
    quint16 deadPort_ = 0;
    DemoWebServer web_;
};

}  // namespace vornak::demo
