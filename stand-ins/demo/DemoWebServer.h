#pragma once
// The demo's plain HTTP server on loopback: the small web page a person fetches through the
// tunnel ("/"), the connectivity check the core and the app's checks ask ("/generate_204"), and
// what each node relayed so far ("/nodes", JSON), so a fetch can be seen to have gone through one.
#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <functional>

namespace vornak::demo {

class DemoWebServer {
public:
    // `nodes` gives the "/nodes" document when asked.
    explicit DemoWebServer(std::function<QByteArray()> nodes);

    bool start();
    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = QStringLiteral("/")) const;
    // The line the page carries, by which a fetch shows it got the page.
    static QString pageMark();
    int pageFetches() const { return pageFetches_; }

private:
    void answer(class QTcpSocket* socket, const QByteArray& head);

    QTcpServer server_;
    std::function<QByteArray()> nodes_;
    int pageFetches_ = 0;
};

}  // namespace vornak::demo
