#include "storage/KeyValueStore.h"

#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vornak {

KeyValueStore& KeyValueStore::instance() {
    static KeyValueStore store;
    return store;
}

KeyValueStore::KeyValueStore(std::optional<QString> filePath) : explicitPath_(std::move(filePath)) {}

KeyValueStore KeyValueStore::inMemory() {
    KeyValueStore store;
    store.inMemory_ = true;
    return store;
}

std::optional<QString> KeyValueStore::filePath() const {
    if (inMemory_) return std::nullopt;
    if (explicitPath_) return explicitPath_;
    return AppPaths::supportFile(QStringLiteral("vornak-prefs.json"));
}

void KeyValueStore::reload() {
    data_.reset();
    inFile_ = false;
}

Status KeyValueStore::ensureLoaded() {
    if (data_) return {};
    const auto path = filePath();
    if (!path) {
        data_ = Json::object();
        return {};
    }
    QFile f(*path);
    if (!f.exists()) {
        data_ = Json::object();
        inFile_ = true;
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return failure(QStringLiteral("preferences: cannot read ") + *path);
    }
    unreadable_ = false;
    const QByteArray bytes = f.readAll();
    if (bytes.trimmed().isEmpty()) {
        data_ = Json::object();
        inFile_ = true;
        return {};
    }
    auto parsed = parseJson(bytes);
    if (!parsed) return failure(QStringLiteral("preferences: invalid JSON: ") + parsed.error());
    data_ = parsed->is_object() ? std::move(*parsed) : Json::object();
    inFile_ = true;
    return {};
}

Status KeyValueStore::persist() {
    inFile_ = false;
    const auto path = filePath();
    if (!path) return failure(QStringLiteral("preferences: no application folder"));
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QSaveFile f(*path);
    if (!f.open(QIODevice::WriteOnly)) return failure(QStringLiteral("preferences: cannot write ") + *path);
#ifdef Q_OS_UNIX
    // Fallback secrets are kept here: readable by the owner only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    f.write(dumpJsonBytes(*data_, 2));
    inFile_ = f.commit();
    if (!inFile_) return failure(QStringLiteral("preferences: cannot write ") + *path);
    return {};
}

Expected<const Json*> KeyValueStore::lookup(const QString& key) {
    if (auto s = ensureLoaded(); !s) return unexpected(s.error());
    auto it = data_->find(key.toStdString());
    if (it == data_->end()) return static_cast<const Json*>(nullptr);
    return &*it;
}

namespace {
QString kindError(const QString& key, const char* kind) {
    return QStringLiteral("preferences: %1 does not hold a %2").arg(key, QString::fromLatin1(kind));
}
}  // namespace

Expected<std::optional<bool>> KeyValueStore::readBool(const QString& key) {
    auto v = lookup(key);
    if (!v) return unexpected(v.error());
    if (!*v) return std::optional<bool>{};
    if (!(*v)->is_boolean()) return failure(kindError(key, "boolean"));
    return std::optional<bool>{(*v)->get<bool>()};
}

Expected<std::optional<qint64>> KeyValueStore::readInt(const QString& key) {
    auto v = lookup(key);
    if (!v) return unexpected(v.error());
    if (!*v) return std::optional<qint64>{};
    auto n = json::toInt(**v);
    if (!n) return failure(kindError(key, "integer"));
    return std::optional<qint64>{*n};
}

Expected<std::optional<QString>> KeyValueStore::readText(const QString& key) {
    auto v = lookup(key);
    if (!v) return unexpected(v.error());
    if (!*v) return std::optional<QString>{};
    if (!(*v)->is_string()) return failure(kindError(key, "text"));
    return std::optional<QString>{qstr(**v)};
}

Expected<std::optional<QStringList>> KeyValueStore::readTextList(const QString& key) {
    auto v = lookup(key);
    if (!v) return unexpected(v.error());
    if (!*v) return std::optional<QStringList>{};
    if (!(*v)->is_array()) return failure(kindError(key, "list of texts"));
    QStringList out;
    for (const auto& item : **v) {
        if (!item.is_string()) return failure(kindError(key, "list of texts"));
        out << qstr(item);
    }
    return std::optional<QStringList>{out};
}

Expected<bool> KeyValueStore::contains(const QString& key) {
    auto v = lookup(key);
    if (!v) return unexpected(v.error());
    return *v != nullptr;
}

namespace {
Json toJson(const QStringList& list) {
    Json a = Json::array();
    for (const QString& s : list) a.push_back(s.toStdString());
    return a;
}
}  // namespace

// A write to a file that is not valid JSON starts a fresh object: the start-up repair moves such a
// file aside, and a write must not be lost because of what it replaces. A file that exists but
// cannot be read (locked by another program) is different: its values are still good, and a fresh
// object written over it would lose them all, so the change fails and the next call reads again.
Status KeyValueStore::loadForChange() {
    if (auto s = ensureLoaded(); !s) {
        if (unreadable_) return s;
        data_ = Json::object();
    }
    return {};
}

// A value the file already holds is not written again: the start of a tunnel alone sets several
// preferences to what they were, and each rewrite waits for the disk.
Status KeyValueStore::writeValue(const QString& key, Json value) {
    if (auto s = loadForChange(); !s) return s;
    const std::string name = key.toStdString();
    if (const auto held = data_->find(name); inFile_ && held != data_->end() && *held == value) return {};
    (*data_)[name] = std::move(value);
    return persist();
}

Status KeyValueStore::writeBool(const QString& key, bool value) { return writeValue(key, value); }
Status KeyValueStore::writeInt(const QString& key, qint64 value) { return writeValue(key, value); }
Status KeyValueStore::writeText(const QString& key, const QString& value) { return writeValue(key, value.toStdString()); }
Status KeyValueStore::writeTextList(const QString& key, const QStringList& value) { return writeValue(key, toJson(value)); }

Status KeyValueStore::remove(const QString& key) {
    if (auto s = loadForChange(); !s) return s;
    if (data_->erase(key.toStdString()) == 0) return {};
    return persist();
}

Status KeyValueStore::removeKeys(const QStringList& keys) {
    if (auto s = loadForChange(); !s) return s;
    bool changed = false;
    for (const QString& key : keys) changed = data_->erase(key.toStdString()) > 0 || changed;
    if (!changed) return {};
    return persist();
}

}  // namespace vornak
