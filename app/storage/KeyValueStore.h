#pragma once
// The preference file: one JSON object in the application support folder, read once and held in
// memory; every change rewrites the whole file atomically (temporary file + rename), so a crash
// never leaves a half-written file. Values are booleans, integers, texts or lists of texts.
#include "common/Expected.h"
#include "common/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

class KeyValueStore {
public:
    // The store of the process, backed by "<support folder>/vornak-prefs.json".
    static KeyValueStore& instance();
    // A store on an explicit file (tests, tools).
    explicit KeyValueStore(std::optional<QString> filePath = std::nullopt);

    // Typed reads: nothing when the key is absent; an error when the key holds another kind or
    // the file is not valid JSON (the file is read again on the next call).
    Expected<std::optional<bool>> readBool(const QString& key);
    Expected<std::optional<qint64>> readInt(const QString& key);
    Expected<std::optional<QString>> readText(const QString& key);
    Expected<std::optional<QStringList>> readTextList(const QString& key);
    Expected<bool> contains(const QString& key);

    // Writes change the held values at once; the result says whether the file was written too.
    Status writeBool(const QString& key, bool value);
    Status writeInt(const QString& key, qint64 value);
    Status writeText(const QString& key, const QString& value);
    Status writeTextList(const QString& key, const QStringList& value);
    Status remove(const QString& key);
    // Removes several keys with one rewrite of the file.
    Status removeKeys(const QStringList& keys);

    // A store kept in memory only: writes change the held values and report that no file was
    // written (tests that write preferences thousands of times).
    static KeyValueStore inMemory();

    // The file this store uses (nothing while the support folder is unknown, or in memory).
    std::optional<QString> filePath() const;
    // Forgets the held object so the next call reads the file again (tests, start-up repair).
    void reload();

private:
    Status ensureLoaded();
    Status loadForChange();
    Status persist();
    Status writeValue(const QString& key, Json value);
    Expected<const Json*> lookup(const QString& key);

    std::optional<QString> explicitPath_;
    bool inMemory_ = false;
    std::optional<Json> data_;
    bool unreadable_ = false;  // the last load found the file but could not read it
    bool inFile_ = false;      // the held values are the file's (read from it, or the last write went in)
};

}  // namespace vornak
