#include "DemoWorld.h"

#include "backend/BuildSettingsData.h"
#include "support/StoredOutbound.h"

namespace vornak::demo {
namespace {

// The domain whose TXT records carry the endpoint document (through the fake resolver).
const QString kBootstrapDomain = QStringLiteral("demo.vornak.test");

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

QList<DemoEntry> DemoWorld::entries() {
    using Node = DemoEntry::Node;
    return {
        {QStringLiteral("de-fra"), QStringLiteral("Frankfurt"), QStringLiteral("Germany"), QStringLiteral("DE"),
         QStringLiteral("🇩🇪"), Node::fast},
        {QStringLiteral("de-ber"), QStringLiteral("Berlin"), QStringLiteral("Germany"), QStringLiteral("DE"),
         QStringLiteral("🇩🇪"), Node::slow},
        {QStringLiteral("nl-ams"), QStringLiteral("Amsterdam"), QStringLiteral("Netherlands"), QStringLiteral("NL"),
         QStringLiteral("🇳🇱"), Node::dead},
        {QStringLiteral("fi-hel"), QStringLiteral("Helsinki"), QStringLiteral("Finland"), QStringLiteral("FI"),
         QStringLiteral("🇫🇮"), Node::fast},
    };
}

DemoWorld::DemoWorld() : web_([this] { return relayed(); }) {}
DemoWorld::~DemoWorld() = default;

bool DemoWorld::start() {
    service_ = std::make_unique<fake::FakeService>(pki_, fake::FakeBackend::Options{});
    if (!service_->start(0, {kBootstrapDomain}) || !web_.start()) return false;
    fake::FakeBackend& backend = service_->backend;
    // The tunnel checks and the load probe, answered by the backend behind the nodes.
    backend.serveGenerate204(fake::FakeBackend::Generate204::noContent);
    backend.routeStream("GET", QStringLiteral("/load.bin"), [](const fake::FakeRequest&) {
        fake::FakeStream s;
        s.body = fake::FakeStream::filler(4 * 1024 * 1024);
        return s;
    });

    Json servers = Json::array();
    Json outbounds = Json::array();
    for (const DemoEntry& entry : entries()) {
        quint16 port = 0;
        std::shared_ptr<test::LoopbackNode> node;
        switch (entry.node) {
            case DemoEntry::Node::fast: node = std::make_shared<test::LoopbackNode>(); break;
            case DemoEntry::Node::slow:
                node = std::make_shared<test::LoopbackNode>(test::LoopbackNode::Script::slow(kSlowNodeMs));
                break;
            case DemoEntry::Node::dead:
                if (!deadPort_) deadPort_ = test::LoopbackNode::deadPort();
                port = deadPort_;
                break;
        }
        if (node) {
            if (!node->port()) return false;
            port = node->port();
        }
        nodes_ << node;
        servers.push_back(Json{{"tag", text(entry.tag)},
                               {"title", text(entry.city)},
                               {"country", text(entry.country)},
                               {"country_code", text(entry.countryCode)},
                               {"city", text(entry.city)},
                               {"flag", text(entry.flag)}});
        outbounds.push_back(test::vlessOutbound(entry.tag.toUtf8().constData(), "127.0.0.1", port));
    }
    if (!deadPort_) return false;
    service_->account.session = Json{{"servers", servers}, {"xray", {{"config", {{"outbounds", outbounds}}}}}};
    return true;
}

QByteArray DemoWorld::buildSettings() const {
    Json settings = parseJson(QByteArray(detail::kBuildSettingsJson)).valueOr(Json::object());
    const fake::FakeService& s = *service_;
    const QString origin = s.backend.origin();
    const std::string https = text(origin);
    const std::string http = text(web_.url(QString()));
    settings["apiHost"] = text(origin.mid(QStringLiteral("https://").size()));
    settings["mirrorHosts"] = Json::array();
    settings["thirdDomainMirrorHosts"] = Json::array();
    settings["spkiPins"] = Json::array({text(s.backend.pin())});
    settings["endpointListKey"] = text(s.signer.publicKey());
    // The fake service signs no routing manifest.
    settings["routingManifestKey"] = text(s.signer.publicKey());
    settings["envelopeKeys"] = Json{{"1", text(s.edge.publicKey(1))}, {"2", text(s.edge.publicKey(2))}};
    settings["bootstrapDomains"] = Json::array({text(kBootstrapDomain)});
    settings["dohResolvers"] = Json::array({Json{{"name", "demo"}, {"address", text(s.resolver.address())}, {"form", "json"}}});
    // Nothing the program checks or measures leaves the machine.
    settings["observatoryProbeUrl"] = http + "/generate_204";
    settings["connectivityCheckUrls"] = Json::array({http + "/generate_204"});
    settings["generate204Urls"] = Json::array({https + "/generate_204"});
    settings["pingUrls"] = Json::array({https + "/generate_204", http + "/generate_204"});
    settings["loadProbeFallbackUrl"] = https + "/load.bin";
    settings["loadProbeTargets"] = Json::array({https + "/load.bin"});
    settings["speedTestUrls"] = Json::array({https + "/load.bin"});
    settings["ipInfoUrl"] = https + "/ip";
    settings["netCheckOpenHosts"] = Json::array({"127.0.0.1"});
    return QByteArray::fromStdString(settings.dump(2)) + '\n';
}

QByteArray DemoWorld::facts() const {
    Json list = Json::array();
    const QList<DemoEntry> all = entries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char* kind = all[i].node == DemoEntry::Node::fast ? "fast"
                           : all[i].node == DemoEntry::Node::slow ? "slow"
                                                                  : "dead";
        list.push_back(Json{{"tag", text(all[i].tag)},
                            {"city", text(all[i].city)},
                            {"country", text(all[i].country)},
                            {"node", kind},
                            {"port", nodes_[i] ? nodes_[i]->port() : deadPort_}});
    }
    const fake::FakeService& s = *service_;
    return QByteArray::fromStdString(Json{{"backend", text(s.backend.origin())},
                                          {"email", text(s.account.email)},
                                          {"password", text(s.account.password)},
                                          {"page", text(web_.url())},
                                          {"pageMark", text(DemoWebServer::pageMark())},
                                          {"relayed", text(web_.url(QStringLiteral("/nodes")))},
                                          {"entries", list}}
                                         .dump(2)) +
           '\n';
}

QByteArray DemoWorld::relayed() const {
    Json out = Json::object();
    const QList<DemoEntry> all = entries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto& node = nodes_.value(i);
        out[text(all[i].tag)] = Json{{"connections", node ? node->connections() : 0},
                                     {"bytesUp", node ? node->bytesUp() : 0},
                                     {"bytesDown", node ? node->bytesDown() : 0}};
    }
    return QByteArray::fromStdString(out.dump());
}

}  // namespace vornak::demo
