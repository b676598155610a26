#include "entry/EngineHost.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace vornak {
namespace {
EngineHost* g_current = nullptr;
}

EngineHost::EngineHost() {
    if (!g_current) g_current = this;
}

EngineHost::~EngineHost() {
    if (g_current == this) g_current = nullptr;
}

EngineHost* EngineHost::current() { return g_current; }

bool EngineHost::create(const QString& dataDir, const QStringList& arguments, QWindow* parent) {
    dataDir_ = dataDir;
    arguments_ = arguments;
    view_ = std::make_unique<QQuickView>(parent);
    if (!view_->engine()) return false;
    view_->engine()->setBaseUrl(QUrl::fromLocalFile(dataDir + QLatin1Char('/')));
    view_->engine()->addImportPath(dataDir);
    view_->setTitle(QStringLiteral("VORNAK"));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    // Logical pixels: Qt applies the screen's scale itself.
    view_->setGeometry(10, 10, 1280, 720);
    view_->create();
    return view_->handle() != nullptr;
}

void EngineHost::setFrame(HostFrame* frame) { frame_ = frame; }

QQuickWindow* EngineHost::window() const { return view_.get(); }

QQmlEngine* EngineHost::engine() const { return view_ ? view_->engine() : nullptr; }

void EngineHost::showAndRaise() {
    if (!view_) return;
    view_->setWindowStates(view_->windowStates() & ~Qt::WindowMinimized);
    view_->show();
    view_->raise();
    view_->requestActivate();
    emit handedOver();
}

}  // namespace vornak
