#pragma once
// The Qt warnings written while the object lives (the app logs them as errors), kept for a test to
// look at; they are still passed on to the handler that was in place before.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vornak::test {

class QtWarnings {
public:
    QtWarnings() {
        caught().clear();
        previous() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg) caught() << text;
            if (previous()) previous()(type, context, text);
        });
    }
    ~QtWarnings() { qInstallMessageHandler(previous()); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    // The warnings that contain `part`.
    QStringList containing(const QString& part) const { return caught().filter(part); }
    QStringList all() const { return caught(); }

private:
    static QStringList& caught() {
        static QStringList list;
        return list;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

}  // namespace vornak::test
