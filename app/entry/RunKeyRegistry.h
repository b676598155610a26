#pragma once
// The current user's "Run" registry key, reduced to what start at login needs: read one value and
// delete it. Earlier installations registered start at login there.
#include "common/Expected.h"

#include <QString>
#include <memory>
#include <optional>

namespace vornak {

class RunKeyRegistry {
public:
    virtual ~RunKeyRegistry() = default;
    // The REG_SZ value `name` under HKCU\Software\Microsoft\Windows\CurrentVersion\Run, or nothing.
    virtual Expected<std::optional<QString>> readRunValue(const QString& name) = 0;
    // A missing value counts as deleted.
    virtual Status deleteRunValue(const QString& name) = 0;
};

// The Windows registry on Windows; elsewhere a key that is always empty.
std::unique_ptr<RunKeyRegistry> createRunKeyRegistry();

// A Windows error code as an HRESULT: codes above 0 become (code AND 0xFFFF) OR 0x80070000.
qint64 hresultFromWindowsError(qint64 code);
// "HRESULT 0x80070005: Access is denied."
QString windowsFailureText(qint64 code, const QString& systemMessage);

}  // namespace vornak
