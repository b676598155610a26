#pragma once
// The folder of finished rule files that the core reads ("dat" of the support folder), and the
// work folder of temporary files ("geo" of the cache folder). A file is written to the work folder
// first and moved into place, so the store never holds half a file under a good name; a stored
// file is checked again by size and SHA-256 before it is reused, and deleted only when nothing
// names it any more. File system failures are std::filesystem::filesystem_error.
#include "common/Json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

namespace vornak {

struct GeoStoredFile {
    QString name;    // the stored file name
    QString sha256;  // 64 lower-case hexadecimal digits
    qint64 bytes = 0;
    QString source;  // "builtin", "panel", "rules" or the list source that supplied it
    qint64 at = 0;   // when it was stored, microseconds since the epoch

    // The first 8 characters of the hash in lower case: what status and log lines show.
    QString shortHash() const { return sha256.left(8).toLower(); }
    // {"name", "sha256", "bytes", "source", "at"}.
    Json toJson() const;
    // None unless "name" is a stored-file name, "sha256" 64 hex digits and "at" a time; a bad
    // "bytes" reads as 0, a missing "source" as "". The name is checked because the record lives
    // in a preference file that programs without rights can edit, and it becomes a path.
    static std::optional<GeoStoredFile> fromJson(const Json& json);
    // "GeoStoredFile(<name>, <bytes> Б, <source>)".
    QString toText() const;
    bool operator==(const GeoStoredFile&) const = default;
};

class GeoPackStore {
public:
    // Moves a file; throws std::filesystem::filesystem_error.
    using Rename = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
    // The names the running core configuration uses (never deleted).
    using ConfigFiles = std::function<QSet<QString>()>;

    // `rename` empty: std::filesystem::rename.
    GeoPackStore(QString storeDir, QString cacheDir, ConfigFiles configFiles, Rename rename = {});

    const QString& storeDir() const { return storeDir_; }
    // The "geo" folder of the cache folder.
    QString workDir() const;
    QString pathOf(const QString& name) const;

    // Stores the bytes as "<base>-<hash>.dat" and returns its record; an identical stored file is
    // reused without writing. Fails with the argument error "prefix" for a bad base, and with a
    // file system error, the file removed again, when it ends up shorter or longer than the bytes.
    GeoStoredFile write(const QString& base, const QByteArray& bytes, const QString& source);
    // The file exists and its content hashes to the record's SHA-256. Re-hashes only when the
    // file's modification time or size changed since the last check.
    bool verify(const GeoStoredFile& file);
    // The file's bytes when they are what the record says (size and SHA-256), read once.
    std::optional<QByteArray> readVerified(const GeoStoredFile& file);
    // The record of a stored file found on disk (source "migrated", stored now); none when the
    // name is not a stored-file name, the file is missing or cannot be read.
    std::optional<GeoStoredFile> describeFile(const QString& name);
    // The stored-file names of the folder's regular files, sorted; empty for a missing folder.
    QStringList listPackFiles() const;
    // Deletes the store's regular files whose names pass the test; failures are skipped.
    void deleteWhere(const std::function<bool(const QString&)>& test);
    // Deletes every stored file that neither `keepNames` nor the running configuration names, and
    // every leftover.
    void deleteUnreferenced(const QSet<QString>& keepNames);
    // Replaces `target` by `source`; where the rename fails (another volume), copies next to the
    // target and renames the copy.
    void moveIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target);

private:
    struct CachedHash {
        std::filesystem::file_time_type modified;
        QString sha256;
        qint64 size = 0;
    };

    QString storeDir_;
    QString cacheDir_;
    ConfigFiles configFiles_;
    Rename rename_;
    QHash<QString, CachedHash> hashes_;
};

// A QString as a file system path (UTF-16 on Windows, UTF-8 elsewhere).
std::filesystem::path geoFsPath(const QString& path);

}  // namespace vornak
