/*
 * Turns failures into single redacted lines for the app log. A failure arrives as an exception, an
 * exception pointer or ready text; the first two get a prefix naming their kind, then all three
 * pass through `finish`, which redacts before it shortens. The line builders put the method name
 * in front, and the logging functions hand the line to the app log only for a listed method.
 */
#include "log/HostErrors.h"

#include "common/Text.h"
#include "log/AppLog.h"
#include "log/LogRedactor.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vornak {

PlatformError::PlatformError(QString c, QString m)
    : std::runtime_error(("PlatformException(" + c + ")").toStdString()), code(std::move(c)), message(std::move(m)) {}

FileSystemError::FileSystemError(QString m, std::optional<OsError> o)
    : std::runtime_error(m.toStdString()), message(std::move(m)), os(std::move(o)) {}

ProcessStartError::ProcessStartError(QString m, int c)
    : std::runtime_error(m.toStdString()), message(std::move(m)), code(c) {}

// The reference is to a polymorphic type, so typeid gives the thrown class and not std::exception.
// The demangled text is allocated with malloc, hence std::free; if demangling fails, the raw name
// is returned.
QString errorTypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

QString errorTraceLine(const QString& where, const std::exception_ptr& error) {
    QString type = QStringLiteral("unknown exception");
    try {
        // Rethrowing a null pointer is undefined, so it is skipped and the type stays "unknown
        // exception", as it does for a thrown object that is not a std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        type = errorTypeName(e);
    } catch (...) {
    }
    return QStringLiteral("    at ") + where + QStringLiteral(" (") + type + QLatin1Char(')');
}

QString collapseAndTruncate(const QString& text, int max) { return cutWithEllipsis(collapseWhitespace(text), max); }

namespace {
// The three own error types are recognised first, because the general form at the end would show
// what(), which lacks the platform message and the system error. Example: "Cannot open" with
// system error "Access denied", 5 gives "FileSystemException: Cannot open (Access denied, 5)".
QString rawDescription(const std::exception& error) {
    if (const auto* e = dynamic_cast<const PlatformError*>(&error)) {
        QString s = QStringLiteral("PlatformException(") + e->code + QLatin1Char(')');
        if (!e->message.isEmpty()) s += QStringLiteral(": ") + e->message;
        return s;
    }
    if (const auto* e = dynamic_cast<const FileSystemError*>(&error)) {
        QString s = QStringLiteral("FileSystemException: ") + e->message;
        if (e->os) s += QStringLiteral(" (%1, %2)").arg(e->os->message).arg(e->os->code);
        return s;
    }
    if (const auto* e = dynamic_cast<const ProcessStartError*>(&error)) {
        return QStringLiteral("ProcessException: %1 (%2)").arg(e->message).arg(e->code);
    }
    return errorTypeName(error) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

// Redacts first: a cut could leave half an address or token that its pattern no longer recognises.
// The redactor is new for each call, so numbering restarts and "[ip-1]" in two lines need not mean
// the same address.
QString finish(const QString& raw, int max) {
    LogRedactor redactor;
    return collapseAndTruncate(redactor.redact(raw), max);
}
}  // namespace

QString describeHostError(const std::exception& error, int max) { return finish(rawDescription(error), max); }

QString describeHostError(const std::exception_ptr& error, int max) {
    if (!error) return finish(QStringLiteral("unknown error"), max);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeHostError(e, max);
    } catch (const QString& text) {
        return finish(QStringLiteral("QString: ") + text, max);
    } catch (const char* text) {
        return finish(QStringLiteral("const char*: ") + QString::fromUtf8(text), max);
    } catch (...) {
        return finish(QStringLiteral("unknown error"), max);
    }
}

const QStringList& loggedHostMethodNames() {
    // Names are compared exactly, including case; a method that is not listed here leaves no line.
    static const QStringList names = {"cleanupStaleDesktopCore",
                                      "readVpnStatus",
                                      "startVpn",
                                      "stopVpn",
                                      "getFreePorts",
                                      "stopXray",
                                      "getXrayState",
                                      "pingBatch",
                                      "runXray",
                                      "runDesktopProxyCore",
                                      "xrayVersion",
                                      "queryPlatformPermission",
                                      "requestPlatformPermission"};
    return names;
}

QString hostCallFailureLine(const QString& method, const std::exception_ptr& error) {
    return QStringLiteral("мост: ") + method + QStringLiteral(" — ") + describeHostError(error);
}

QString hostCallFailureLine(const QString& method, const QString& kindAndText) {
    // The length limit covers the description only; the prefix and the method name come on top of
    // it.
    return QStringLiteral("мост: ") + method + QStringLiteral(" — ") + finish(kindAndText, kHostErrorMaxLength);
}

void logHostCallFailure(const QString& method, const QString& kindAndText) {
    // Building the line can throw as well, for instance when memory runs out, so the whole step is
    // inside the try and a lost line is accepted.
    try {
        if (loggedHostMethodNames().contains(method)) appLog(hostCallFailureLine(method, kindAndText));
    } catch (...) {
    }
}

void logHostCallFailure(const QString& method, const std::exception_ptr& error, const QString& stack) {
    Q_UNUSED(stack);
    try {
        if (loggedHostMethodNames().contains(method)) appLog(hostCallFailureLine(method, error));
    } catch (...) {
    }
}

}  // namespace vornak
