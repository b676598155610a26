#include "entry/FirstFrameMark.h"

#ifdef VORNAK_TEST_BUILD

#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <memory>

namespace vornak {
namespace {

bool shows(const QQuickItem* under, const QString& name) {
    for (const QQuickItem* child : under->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name || shows(child, name)) return true;
    }
    return false;
}

struct Mark {
    QString name;
    QByteArray line;
    std::atomic<int> phase{0};  // 0 looking, 1 in the frame being rendered, 2 told
};

}  // namespace

void watchFirstFrameFromEnvironment(QQuickWindow* window) {
    const QString name = qEnvironmentVariable("VORNAK_STANDIN_FIRST_FRAME").trimmed();
    if (!window || name.isEmpty()) return;
    auto mark = std::make_shared<Mark>();
    mark->name = name;
    mark->line = "first frame: " + name.toUtf8() + '\n';
    // The item tree is read while the interface thread waits for the synchronisation, so the
    // frame rendered next is the one that shows it.
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [window, mark] {
            if (mark->phase.load() == 0 && shows(window->contentItem(), mark->name)) mark->phase.store(1);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [mark] {
            int rendered = 1;
            if (!mark->phase.compare_exchange_strong(rendered, 2)) return;
            std::fputs(mark->line.constData(), stdout);
            std::fflush(stdout);
        },
        Qt::DirectConnection);
}

}  // namespace vornak

#endif
