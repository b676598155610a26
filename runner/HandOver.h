#pragma once
// The hand-over between a second normal start and the running instance on Linux: the running
// instance listens on a local socket in the user's session folder; a second start sends "show"
// and the running instance shows and raises its main window.
#include <QObject>
#include <QString>

class QLocalServer;

namespace vornak {
class EngineHost;
}

namespace vornak::runner {

QString handOverSocketPath();

class HandOverServer : public QObject {
    Q_OBJECT
public:
    explicit HandOverServer(EngineHost& host, QObject* parent = nullptr);
    // Starts listening at `path`, replacing a socket file left by an ended instance (the caller
    // holds the single-instance lock, so no live instance owns it).
    bool listen(const QString& path = handOverSocketPath());

private:
    void onConnection();

    EngineHost& host_;
    QLocalServer* server_;
};

// Asks the running instance to show and raise its window. False when it could not be reached in
// `timeoutMs`; the second start ends with the same code either way.
bool requestShowAndRaise(const QString& path = handOverSocketPath(), int timeoutMs = 2000);

}  // namespace vornak::runner
