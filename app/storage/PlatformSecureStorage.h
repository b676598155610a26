#pragma once
// The operating system's per-user secret storage, reduced to the three operations the secure
// store needs. Failures carry a kind, so callers can tell a storage that can no longer decrypt
// its entry (which will never recover) from one that is merely slow or missing.
#include "common/Expected.h"

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class SecureStorageErrorKind {
    Timeout,      // the storage did not answer in time
    Corrupted,    // the stored entry cannot be decrypted any more (changed profile, damaged file)
    Unavailable,  // no storage service answers on this machine
    Other,
};

struct SecureStorageError {
    SecureStorageErrorKind kind = SecureStorageErrorKind::Other;
    QString text;

    QString toString() const { return text; }
    bool operator==(const SecureStorageError&) const = default;
};

using SecureReadResult = Expected<std::optional<QString>, SecureStorageError>;
using SecureStatus = Expected<void, SecureStorageError>;

inline Unexpected<SecureStorageError> secureFailure(SecureStorageErrorKind kind, QString text) {
    return {SecureStorageError{kind, std::move(text)}};
}

class PlatformSecureStorage {
public:
    virtual ~PlatformSecureStorage() = default;
    // Nothing when the key has no entry.
    virtual QCoro::Task<SecureReadResult> read(QString key) = 0;
    virtual QCoro::Task<SecureStatus> write(QString key, QString value) = 0;
    // A missing entry counts as removed.
    virtual QCoro::Task<SecureStatus> remove(QString key) = 0;
};

// The storage of this platform: the DPAPI-protected file on Windows, the desktop secret service
// (through qtkeychain) on Linux, else one that always reports itself unavailable.
std::unique_ptr<PlatformSecureStorage> createPlatformSecureStorage();

// A storage with no backend: every call fails as unavailable, so the secure store keeps values in
// its own encrypted container.
class UnavailableSecureStorage final : public PlatformSecureStorage {
public:
    explicit UnavailableSecureStorage(QString reason) : reason_(std::move(reason)) {}
    QCoro::Task<SecureReadResult> read(QString key) override;
    QCoro::Task<SecureStatus> write(QString key, QString value) override;
    QCoro::Task<SecureStatus> remove(QString key) override;

private:
    QString reason_;
};

}  // namespace vornak
