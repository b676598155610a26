#include "entry/RunKeyRegistry.h"

#ifdef _WIN32
#include "entry/win32/Win32Registry.h"
#endif

namespace vornak {

qint64 hresultFromWindowsError(qint64 code) {
    if (code > 0) return (code & 0xFFFF) | 0x80070000LL;
    return code;
}

QString windowsFailureText(qint64 code, const QString& systemMessage) {
    const quint32 hr = static_cast<quint32>(hresultFromWindowsError(code));
    QString text = QStringLiteral("HRESULT 0x%1").arg(hr, 8, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"));
    if (!systemMessage.isEmpty()) text += QStringLiteral(": ") + systemMessage;
    return text;
}

namespace {

#ifdef _WIN32
class Win32RunKeyRegistry final : public RunKeyRegistry {
public:
    Expected<std::optional<QString>> readRunValue(const QString& name) override {
        std::optional<std::wstring> value;
        const long code = win32::readRunValue(name.toStdWString(), value);
        if (code != 0) return failure(windowsFailureText(code, QString::fromStdWString(win32::describeWindowsError(code))));
        if (!value) return std::optional<QString>{};
        return std::optional<QString>{QString::fromStdWString(*value)};
    }
    Status deleteRunValue(const QString& name) override {
        const long code = win32::deleteRunValue(name.toStdWString());
        if (code != 0) return failure(windowsFailureText(code, QString::fromStdWString(win32::describeWindowsError(code))));
        return {};
    }
};
#else
class EmptyRunKeyRegistry final : public RunKeyRegistry {
public:
    Expected<std::optional<QString>> readRunValue(const QString&) override { return std::optional<QString>{}; }
    Status deleteRunValue(const QString&) override { return {}; }
};
#endif

}  // namespace

std::unique_ptr<RunKeyRegistry> createRunKeyRegistry() {
#ifdef _WIN32
    return std::make_unique<Win32RunKeyRegistry>();
#else
    return std::make_unique<EmptyRunKeyRegistry>();
#endif
}

}  // namespace vornak
