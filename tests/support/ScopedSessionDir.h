#pragma once
// Points the per-user session folder (locks, hand-over socket) at a fresh temporary folder, so tests
// never meet a real running instance, and restores it afterwards.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vornak::test {

class ScopedSessionDir {
public:
    ScopedSessionDir() : old_(qgetenv("XDG_RUNTIME_DIR")), hadOld_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    ~ScopedSessionDir() {
        if (hadOld_)
            qputenv("XDG_RUNTIME_DIR", old_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_;
};

}  // namespace vornak::test
