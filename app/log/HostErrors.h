#pragma once
// One-line descriptions of failed host calls for the app log: the error's kind and text, redacted,
// whitespace collapsed and cut. Host-interface methods never raise; each failure becomes one line
// "мост: <method> — <description>".
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <stdexcept>

namespace vornak {

// A host-channel error: a code and an optional message.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message = {});
    QString code;
    QString message;
};

// A file system error, with the operating system's error when there is one (the path is never
// part of the description).
class FileSystemError : public std::runtime_error {
public:
    struct OsError {
        QString message;
        int code = 0;
    };
    explicit FileSystemError(QString message, std::optional<OsError> os = std::nullopt);
    QString message;
    std::optional<OsError> os;
};

// A process that could not be started (program and arguments are never part of the description).
class ProcessStartError : public std::runtime_error {
public:
    ProcessStartError(QString message, int code);
    QString message;
    int code;
};

inline constexpr int kHostErrorMaxLength = 160;

// Collapses whitespace runs to one blank, trims, and cuts to `max` characters plus "…".
QString collapseAndTruncate(const QString& text, int max = kHostErrorMaxLength);

// The error's kind and text: "PlatformException(<code>): <message>", "FileSystemException: ...",
// "ProcessException: ...", otherwise "<type name>: <text>"; redacted and cut to `max`.
QString describeHostError(const std::exception& error, int max = kHostErrorMaxLength);
QString describeHostError(const std::exception_ptr& error, int max = kHostErrorMaxLength);

// The 13 host-interface methods whose failures are logged.
const QStringList& loggedHostMethodNames();

// "мост: " + method + " — " + describeHostError(error).
QString hostCallFailureLine(const QString& method, const std::exception_ptr& error);
// The same line for a failure that is already a "<kind>: <text>" description (redacted and cut
// here, like describeHostError).
QString hostCallFailureLine(const QString& method, const QString& kindAndText);
// Writes that line when `method` is a logged host method. Never throws.
void logHostCallFailure(const QString& method, const QString& kindAndText);
// Writes hostCallFailureLine to the app log when `method` is a logged host method. Never throws.
void logHostCallFailure(const QString& method, const std::exception_ptr& error, const QString& stack = {});

// A readable type name of an exception object ("std::runtime_error").
QString errorTypeName(const std::exception& error);

// C++ errors carry no call stack: the trace line of a failed step names the step and the error's
// type ("    at start step GeoPacks (std::runtime_error)").
QString errorTraceLine(const QString& where, const std::exception_ptr& error);

}  // namespace vornak
