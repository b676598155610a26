#include "ui/shell/Navigator.h"

#include "common/Async.h"

#include <QQuickWindow>
#include <QSet>

namespace vornak {

struct Navigator::Slot {
    AsyncEvent done;
    Result value;
};

namespace {
QSet<Navigator*>& allNavigators() {
    static QSet<Navigator*> set;
    return set;
}

NavigatorStacks& stackNotice() {
    static NavigatorStacks* notice = new NavigatorStacks();
    return *notice;
}

// A route that can leave (sheets and dialogs: `leave()` plays its exit and then signals `gone()`)
// goes after its exit; anything else at once.
void release(QQuickItem* item) {
    if (!item) return;
    const QMetaObject* meta = item->metaObject();
    if (meta->indexOfSignal("gone()") >= 0 && meta->indexOfMethod("leave()") >= 0) {
        QObject::connect(item, SIGNAL(gone()), item, SLOT(deleteLater()));
        QMetaObject::invokeMethod(item, "leave");
    } else {
        item->deleteLater();
    }
}
}  // namespace

Navigator::Navigator(QObject* parent) : QObject(parent) { allNavigators().insert(this); }

Navigator::~Navigator() {
    allNavigators().remove(this);
    // Whoever waits for an entry learns that it went without a value.
    auto entries = std::move(entries_);
    entries_.clear();
    for (Entry& e : entries) {
        if (e.item) e.item->deleteLater();
        e.slot->done.set();
    }
}

void Navigator::setHost(QQuickItem* host) {
    if (host == host_) return;
    host_ = host;
    emit hostChanged();
}

void Navigator::setBase(const QString& name, QQuickItem* item) {
    baseName_ = name;
    base_ = item;
    updateInput();
    emit changed();
    emit stackNotice().changed();
}

QCoro::Task<Navigator::Result> Navigator::push(QString name, QQuickItem* item) {
    auto slot = std::make_shared<Slot>();
    Entry entry{name, item, nullptr, slot};
    if (QQuickWindow* window = host_ ? host_->window() : nullptr) entry.focusBefore = window->activeFocusItem();
    entries_.push_back(entry);
    updateInput();
    emit entryPushed(item);
    emit changed();
    emit stackNotice().changed();
    if (item) item->forceActiveFocus(Qt::PopupFocusReason);
    co_await slot->done.wait();
    co_return slot->value;
}

bool Navigator::pop(const QVariant& result) {
    if (entries_.empty()) return false;
    Entry entry = entries_.back();
    entries_.pop_back();
    updateInput();
    if (entry.focusBefore && entry.focusBefore->isEnabled()) entry.focusBefore->forceActiveFocus(Qt::PopupFocusReason);
    emit entryPopped(entry.item);
    release(entry.item);
    emit changed();
    emit stackNotice().changed();
    if (result.isValid()) entry.slot->value = result;
    entry.slot->done.set();
    return true;
}

QString Navigator::topName() const { return entries_.empty() ? baseName_ : entries_.back().name; }

QQuickItem* Navigator::topItem() const { return entries_.empty() ? base_.data() : entries_.back().item.data(); }

void Navigator::updateInput() {
    // Only the top entry takes input; what lies below a sheet or dialog is out of the Tab order.
    const QQuickItem* top = topItem();
    if (base_) base_->setEnabled(base_ == top);
    for (const Entry& e : entries_)
        if (e.item) e.item->setEnabled(e.item == top);
}

Navigator* Navigator::of(QQuickItem* context) {
    for (QQuickItem* item = context; item; item = item->parentItem())
        for (Navigator* n : allNavigators())
            if (n->host_ == item) return n;
    return nullptr;
}

bool Navigator::closeEntry(QQuickItem* inside, const QVariant& result) {
    for (QQuickItem* item = inside; item; item = item->parentItem())
        for (Navigator* n : allNavigators())
            for (const Entry& e : n->entries_)
                if (e.item == item) return n->topItem() == item && n->pop(result);
    return false;
}

bool Navigator::closeOrRemoveEntry(QQuickItem* inside) {
    for (QQuickItem* item = inside; item; item = item->parentItem())
        for (Navigator* n : allNavigators())
            for (size_t i = 0; i < n->entries_.size(); ++i) {
                if (n->entries_[i].item != item) continue;
                if (i + 1 == n->entries_.size()) return n->pop();
                n->removeAt(i);
                return true;
            }
    return false;
}

void Navigator::removeAt(size_t index) {
    Entry entry = entries_[index];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // Focus that would go back into the removed entry goes back to where that entry took it from.
    if (index < entries_.size()) {
        QPointer<QQuickItem>& above = entries_[index].focusBefore;
        if (!above || (entry.item && (above == entry.item || entry.item->isAncestorOf(above))))
            above = entry.focusBefore;
    }
    updateInput();
    emit entryPopped(entry.item);
    release(entry.item);
    emit changed();
    emit stackNotice().changed();
    entry.slot->done.set();
}

bool Navigator::onPushedEntry(const QQuickItem* inside) {
    for (const QQuickItem* item = inside; item; item = item->parentItem())
        for (Navigator* n : allNavigators())
            for (const Entry& e : n->entries_)
                if (e.item == item) return true;
    return false;
}

NavigatorStacks* Navigator::anyStack() { return &stackNotice(); }

Navigator* Navigator::rootOf(QQuickItem* context) {
    Navigator* outermost = nullptr;
    for (QQuickItem* item = context; item; item = item->parentItem())
        for (Navigator* n : allNavigators())
            if (n->host_ == item) outermost = n;
    return outermost;
}

}  // namespace vornak
