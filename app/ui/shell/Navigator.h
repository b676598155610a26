#pragma once
// A stack of named pages over one base page: what the router pushes and pops, and where sheets and
// dialogs open. Each pushed entry completes with the value of the pop that removes it, or none when
// it goes without one (dismissed, or its navigator went away). The QML host (NavigatorHost.qml)
// shows the entries; only the top one takes input, and it holds the keyboard focus while it is on
// top, which goes back to where it was when the entry leaves.
#include "common/LibraryExport.h"
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vornak {

// Tells of every change of any navigator's stack.
class VORNAK_UI_EXPORT NavigatorStacks : public QObject {
    Q_OBJECT
signals:
    void changed();
};

class VORNAK_UI_EXPORT Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(QString topName READ topName NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)

public:
    using Result = std::optional<QVariant>;

    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    // The item the entries are shown in (the QML host sets itself).
    QQuickItem* host() const { return host_; }
    void setHost(QQuickItem* host);

    // The page at the bottom, never popped (the routed content).
    Q_INVOKABLE void setBase(const QString& name, QQuickItem* item);
    // Puts `item` on top as `name`, shown in the host and holding the focus.
    QCoro::Task<Result> push(QString name, QQuickItem* item);
    // Removes the top entry and completes it with `result` (an undefined value counts as none).
    // False when only the base is left.
    Q_INVOKABLE bool pop(const QVariant& result = QVariant());

    // True only while a pushed entry is above the base.
    bool canPop() const { return !entries_.empty(); }
    // The name of the top entry, or of the base.
    QString topName() const;
    QQuickItem* topItem() const;
    // Pushed entries (the base not counted).
    int depth() const { return static_cast<int>(entries_.size()); }

    // The nearest navigator whose host holds `context`, and the outermost one.
    Q_INVOKABLE static vornak::Navigator* of(QQuickItem* context);
    static Navigator* rootOf(QQuickItem* context);
    // Pops the entry that holds `inside` (a sheet closing itself) when it is its navigator's top one.
    static bool closeEntry(QQuickItem* inside, const QVariant& result = QVariant());
    // Takes away the entry that holds `inside`: popped when it is on top, else removed from under
    // the entries above it (which stay). False when no entry holds it.
    static bool closeOrRemoveEntry(QQuickItem* inside);
    // Whether `inside` lies on a pushed entry of some navigator (not on a base page), on top or not.
    static bool onPushedEntry(const QQuickItem* inside);
    // For what depends on where an item lies.
    static NavigatorStacks* anyStack();

signals:
    void hostChanged();
    void changed();
    // The QML host places a new entry's item and lets a leaving one go.
    void entryPushed(QQuickItem* item);
    void entryPopped(QQuickItem* item);

private:
    struct Slot;
    struct Entry {
        QString name;
        QPointer<QQuickItem> item;
        QPointer<QQuickItem> focusBefore;
        std::shared_ptr<Slot> slot;
    };
    void updateInput();
    void removeAt(size_t index);

    QPointer<QQuickItem> host_;
    QString baseName_;
    QPointer<QQuickItem> base_;
    std::vector<Entry> entries_;
};

}  // namespace vornak
