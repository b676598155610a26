#pragma once
// The global error hooks: every error that reaches them becomes one app-log line, the same text at
// most once per 60 s and at most 20 lines per 60 s.
//
// How the two hooks map onto Qt:
//  - framework hook ("qt"): a Qt message handler. Warnings, critical and fatal messages (QML
//    binding and type errors arrive this way) are logged; every message is then passed on to the
//    handler that was installed before (Qt's default console output when there was none).
//  - asynchronous hook ("async"): errors that escape a coroutine started with `detachGuarded`,
//    and exceptions that escape an event handler and end in std::terminate. After logging, the
//    previous hook still runs (for terminate: the previous terminate handler, which aborts).
#include "common/Async.h"

#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vornak {

inline constexpr int kErrorDescriptionMax = 480;
inline constexpr int kStackHeadMax = 600;

class ErrorLogLimiter {
public:
    // Whether an error line with this text is written now (clock time); records it when it is.
    bool admit(const QString& lineText);

private:
    QHash<QString, qint64> lastLogged_;
    std::optional<qint64> windowStart_;
    int windowCount_ = 0;
};

// "ошибка app (<tag>): <description>"; the description is redacted, collapsed and cut to 480.
QString errorLineText(const QString& sourceTag, const QString& rawDescription);

// The text of one error line, or nothing when the limiter suppresses it. The error is described
// with describeHostError; a stack head is appended after " @ " when there is one.
std::optional<QString> formatUncaughtErrorForLog(ErrorLogLimiter& limiter, const QString& sourceTag,
                                                 const std::exception_ptr& error, const QString& stack);
// The same for an error that arrives as text (a Qt message): `kind` plays the part of the type.
std::optional<QString> formatUncaughtErrorForLog(ErrorLogLimiter& limiter, const QString& sourceTag,
                                                 const QString& kind, const QString& message, const QString& stack);

// First three non-empty trimmed stack lines joined with " | ", redacted, collapsed, cut to 600.
QString stackHeadForLog(const QString& stack);

// Installs both hooks once for the process (later calls do nothing).
void installErrorHandlers();
bool errorHandlersInstalled();

// The asynchronous hook: logs an error that escaped asynchronous work, then runs the hook that was
// there before. Usable before installErrorHandlers (then only the previous hook runs).
using AsyncErrorHook = std::function<void(const std::exception_ptr&, const QString& stack)>;
void reportAsyncError(const std::exception_ptr& error, const QString& stack = {});
// Replaces the hook that reportAsyncError chains to; gives the one that was there.
AsyncErrorHook setAsyncErrorHook(AsyncErrorHook hook);

// Starts a task that nobody awaits; an error escaping it goes to reportAsyncError.
template <typename T>
void detachGuarded(QCoro::Task<T>&& task) {
    auto guard = [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            reportAsyncError(std::current_exception());
        }
    };
    detach(guard(std::move(task)));
}

}  // namespace vornak
