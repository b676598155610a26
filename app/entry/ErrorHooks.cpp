#include "entry/ErrorHooks.h"

#include "common/Clock.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"
#include "log/LogRedactor.h"

#include <QCoreApplication>
#include <QThread>

namespace vornak {
namespace {

constexpr qint64 kMinuteMicros = 60'000'000;
constexpr int kLinesPerWindow = 20;
constexpr int kMaxRemembered = 200;
// The fixed word naming the application code layer in error lines.
const QString kLayerWord = QStringLiteral("app");

struct HookState {
    bool installed = false;
    ErrorLogLimiter* limiter = nullptr;
    QtMessageHandler previousMessageHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    AsyncErrorHook previousAsync;
};
HookState& hooks() {
    static HookState s;
    return s;
}

thread_local bool t_inHook = false;

void logIfAdmitted(const std::optional<QString>& line) {
    if (line) appLog(*line);
}

const char* messageKind(QtMsgType type) {
    switch (type) {
        case QtWarningMsg:
            return "QtWarning";
        case QtCriticalMsg:
            return "QtCritical";
        case QtFatalMsg:
            return "QtFatal";
        default:
            return "QtMessage";
    }
}

void logQtMessage(QtMsgType type, const QString& message, const QString& stack) {
    try {
        auto& s = hooks();
        if (!s.limiter) return;
        logIfAdmitted(formatUncaughtErrorForLog(*s.limiter, QStringLiteral("qt"),
                                                QString::fromLatin1(messageKind(type)), message, stack));
    } catch (...) {
    }
}

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !t_inHook) {
        t_inHook = true;
        QString stack;
        if (context.function) stack = QString::fromUtf8(context.function);
        if (context.file) {
            stack += QStringLiteral("\n%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        }
        auto* app = QCoreApplication::instance();
        if (!app) {
            // Before the application object exists or after it is gone: console only.
        } else if (QThread::currentThread() == app->thread()) {
            logQtMessage(type, message, stack);
        } else {
            // The limiter and the log queue belong to the UI thread.
            QMetaObject::invokeMethod(
                app, [type, message, stack]() { logQtMessage(type, message, stack); }, Qt::QueuedConnection);
        }
        t_inHook = false;
    }
    if (auto previous = hooks().previousMessageHandler) previous(type, context, message);
}

void terminateHook() {
    if (auto error = std::current_exception()) {
        try {
            auto& s = hooks();
            if (s.limiter) logIfAdmitted(formatUncaughtErrorForLog(*s.limiter, QStringLiteral("async"), error, {}));
        } catch (...) {
        }
    }
    if (auto previous = hooks().previousTerminate) previous();
    std::abort();
}

std::optional<QString> finishLine(ErrorLogLimiter& limiter, const QString& lineText, const QString& stack) {
    if (!limiter.admit(lineText)) return std::nullopt;
    const QString head = stackHeadForLog(stack);
    if (head.isEmpty()) return lineText;
    return lineText + QStringLiteral(" @ ") + head;
}

}  // namespace

bool ErrorLogLimiter::admit(const QString& lineText) {
    const qint64 now = clock().epochMicros();
    if (auto it = lastLogged_.constFind(lineText); it != lastLogged_.constEnd() && now - *it < kMinuteMicros) {
        return false;
    }
    if (!windowStart_ || now - *windowStart_ >= kMinuteMicros) {
        windowStart_ = now;
        windowCount_ = 0;
    }
    if (windowCount_ >= kLinesPerWindow) return false;
    ++windowCount_;
    if (lastLogged_.size() > kMaxRemembered) lastLogged_.clear();
    lastLogged_.insert(lineText, now);
    return true;
}

QString errorLineText(const QString& sourceTag, const QString& description) {
    return QStringLiteral("ошибка ") + kLayerWord + QStringLiteral(" (") + sourceTag + QStringLiteral("): ") +
           description;
}

std::optional<QString> formatUncaughtErrorForLog(ErrorLogLimiter& limiter, const QString& sourceTag,
                                                 const std::exception_ptr& error, const QString& stack) {
    return finishLine(limiter, errorLineText(sourceTag, describeHostError(error, kErrorDescriptionMax)), stack);
}

std::optional<QString> formatUncaughtErrorForLog(ErrorLogLimiter& limiter, const QString& sourceTag,
                                                 const QString& kind, const QString& message, const QString& stack) {
    LogRedactor redactor;
    const QString description =
        collapseAndTruncate(redactor.redact(kind + QStringLiteral(": ") + message), kErrorDescriptionMax);
    return finishLine(limiter, errorLineText(sourceTag, description), stack);
}

QString stackHeadForLog(const QString& stack) {
    if (stack.isEmpty()) return {};
    QStringList lines;
    for (const QString& line : stack.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty()) continue;
        lines << t;
        if (lines.size() == 3) break;
    }
    LogRedactor redactor;
    return collapseAndTruncate(redactor.redact(lines.join(QStringLiteral(" | "))), kStackHeadMax);
}

void installErrorHandlers() {
    auto& s = hooks();
    if (s.installed) return;
    s.installed = true;
    s.limiter = new ErrorLogLimiter();  // lives for the process, like the hooks
    s.previousMessageHandler = qInstallMessageHandler(messageHook);
    s.previousTerminate = std::set_terminate(terminateHook);
}

bool errorHandlersInstalled() { return hooks().installed; }

AsyncErrorHook setAsyncErrorHook(AsyncErrorHook hook) {
    auto previous = std::move(hooks().previousAsync);
    hooks().previousAsync = std::move(hook);
    return previous;
}

void reportAsyncError(const std::exception_ptr& error, const QString& stack) {
    auto& s = hooks();
    try {
        if (s.limiter) logIfAdmitted(formatUncaughtErrorForLog(*s.limiter, QStringLiteral("async"), error, stack));
    } catch (...) {
    }
    if (s.previousAsync) {
        try {
            s.previousAsync(error, stack);
        } catch (...) {
        }
    }
}

}  // namespace vornak
