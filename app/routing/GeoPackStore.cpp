#include "routing/GeoPackStore.h"

#include "common/Clock.h"
#include "common/Crypto.h"
#include "routing/GeoErrors.h"
#include "routing/GeoRecordJson.h"
#include "routing/GeoStoredNames.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vornak {
namespace {

bool isSha256Hex(const QString& text) {
    if (text.size() != 64) return false;
    for (QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) return false;
    }
    return true;
}

void writeWhole(const fs::path& path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.constData(), bytes.size());
    if (out) out.flush();
    if (!out)
        throw fs::filesystem_error("temporary file not written", path, std::error_code(errno, std::generic_category()));
}

}  // namespace

fs::path geoFsPath(const QString& path) { return fs::path(path.toStdU16String()); }

// --- Stored file record ---

Json GeoStoredFile::toJson() const {
    return Json{{"name", toStd(name)},
                {"sha256", toStd(sha256)},
                {"bytes", bytes},
                {"source", toStd(source)},
                {"at", toStd(geoIsoTime(at))}};
}

std::optional<GeoStoredFile> GeoStoredFile::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return qstr(*it);
    };
    GeoStoredFile out;
    const auto name = text("name");
    const auto sha = text("sha256");
    const auto atText = text("at");
    const auto at = atText ? parseGeoTime(*atText) : std::nullopt;
    if (!name || !isPackFileName(*name) || !sha || !isSha256Hex(*sha) || !at) return std::nullopt;
    out.name = *name;
    out.sha256 = sha->toLower();
    out.at = *at;
    out.source = text("source").value_or(QString());
    if (const auto bytes = json.find("bytes"); bytes != json.end()) out.bytes = geoCount(*bytes).value_or(0);
    return out;
}

QString GeoStoredFile::toText() const {
    return QStringLiteral("GeoStoredFile(%1, %2 Б, %3)").arg(name).arg(bytes).arg(source);
}

// --- Store ---

GeoPackStore::GeoPackStore(QString storeDir, QString cacheDir, ConfigFiles configFiles, Rename rename)
    : storeDir_(std::move(storeDir)),
      cacheDir_(std::move(cacheDir)),
      configFiles_(std::move(configFiles)),
      rename_(std::move(rename)) {
    if (!rename_) rename_ = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    if (!configFiles_) configFiles_ = [] { return QSet<QString>(); };
}

QString GeoPackStore::workDir() const { return cacheDir_ + QStringLiteral("/geo"); }

QString GeoPackStore::pathOf(const QString& name) const { return storeDir_ + QLatin1Char('/') + name; }

GeoStoredFile GeoPackStore::write(const QString& base, const QByteArray& bytes, const QString& source) {
    if (!isGeoBaseName(base))
        throw GeoArgumentError(QStringLiteral("prefix"), QStringLiteral("ожидается vn-<пакет>-<вид>"), base);
    const QString hash = crypto::sha256Hex(bytes);
    const GeoStoredFile record{storedFileName(base, hash), hash, bytes.size(), source, clock().epochMicros()};
    fs::create_directories(geoFsPath(storeDir_));
    const fs::path target = geoFsPath(pathOf(record.name));

    std::error_code ec;
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == static_cast<std::uintmax_t>(bytes.size()) &&
        !ec && verify(record))
        return record;

    hashes_.remove(record.name);
    fs::create_directories(geoFsPath(workDir()));
    const fs::path temp =
        geoFsPath(workDir() + QLatin1Char('/') + base + QLatin1Char('-') + randomHex8() + QStringLiteral(".tmp"));
    try {
        writeWhole(temp, bytes);
        moveIntoPlace(temp, target);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    fs::remove(temp, ec);

    const bool regular = fs::is_regular_file(target, ec);
    const std::uintmax_t actual = regular ? fs::file_size(target, ec) : 0;
    if (regular && !ec && actual == static_cast<std::uintmax_t>(bytes.size())) return record;
    fs::remove(target, ec);
    const QString message = QStringLiteral("файл записан не целиком: %1 из %2 Б").arg(actual).arg(bytes.size());
    throw fs::filesystem_error(message.toStdString(), target, std::make_error_code(std::errc::io_error));
}

void GeoPackStore::moveIntoPlace(const fs::path& source, const fs::path& target) {
    if (fs::exists(target)) fs::remove(target);
    try {
        rename_(source, target);
        return;
    } catch (const fs::filesystem_error&) {
        // Most often the cache and the store lie on different volumes; a copy beside the target
        // can then be renamed in one step.
    }
    fs::path copy = target;
    copy += geoFsPath(QLatin1Char('.') + randomHex8() + QStringLiteral(".tmp"));
    try {
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        if (fs::exists(target)) fs::remove(target);
        rename_(copy, target);
    } catch (...) {
        std::error_code ec;
        fs::remove(copy, ec);
        throw;
    }
}

std::optional<GeoStoredFile> GeoPackStore::describeFile(const QString& name) {
    if (!isPackFileName(name)) return std::nullopt;
    const fs::path path = geoFsPath(pathOf(name));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    QFile f(pathOf(name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    const QString hash = crypto::sha256Hex(bytes);
    hashes_.insert(name, CachedHash{modified, hash, bytes.size()});
    return GeoStoredFile{name, hash, bytes.size(), QStringLiteral("migrated"), clock().epochMicros()};
}

QStringList GeoPackStore::listPackFiles() const {
    QStringList names;
    std::error_code ec;
    for (fs::directory_iterator it(geoFsPath(storeDir_), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const QString name = QString::fromStdU16String(it->path().filename().u16string());
        if (isPackFileName(name)) names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool GeoPackStore::verify(const GeoStoredFile& file) {
    const fs::path path = geoFsPath(pathOf(file.name));
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    const fs::file_time_type modified = ec ? fs::file_time_type{} : fs::last_write_time(path, ec);
    if (ec || (file.bytes >= 1 && size != static_cast<std::uintmax_t>(file.bytes))) {
        hashes_.remove(file.name);
        return false;
    }
    QString hash;
    const auto cached = hashes_.constFind(file.name);
    if (cached != hashes_.constEnd() && cached->modified == modified && cached->size == static_cast<qint64>(size)) {
        hash = cached->sha256;
    } else {
        QFile f(pathOf(file.name));
        if (!f.open(QIODevice::ReadOnly)) {
            hashes_.remove(file.name);
            return false;
        }
        hash = crypto::sha256Hex(f.readAll());
        hashes_.insert(file.name, CachedHash{modified, hash, static_cast<qint64>(size)});
    }
    return hash == file.sha256.toLower();
}

std::optional<QByteArray> GeoPackStore::readVerified(const GeoStoredFile& file) {
    QFile f(pathOf(file.name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if ((file.bytes >= 1 && bytes.size() != file.bytes) || !crypto::sha256Matches(bytes, file.sha256))
        return std::nullopt;
    return bytes;
}

void GeoPackStore::deleteWhere(const std::function<bool(const QString&)>& test) {
    std::error_code ec;
    const fs::path dir = geoFsPath(storeDir_);
    if (!fs::is_directory(dir, ec)) return;
    QList<std::pair<QString, fs::path>> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const QString name = QString::fromStdU16String(it->path().filename().u16string());
        if (test(name)) doomed.append({name, it->path()});
    }
    for (const auto& [name, path] : doomed) {
        hashes_.remove(name);
        fs::remove(path, ec);
    }
}

void GeoPackStore::deleteUnreferenced(const QSet<QString>& keepNames) {
    const QSet<QString> keep = keepNames + configFiles_();
    deleteWhere([&](const QString& name) { return isDisposableGeoFile(name, keep); });
}

}  // namespace vornak
