// The in-process form of the emulated Windows side, on the app clock.
#include "WindowsSide.h"

#include "common/Clock.h"

namespace vornak::standin {

QCoro::Task<ProcessResult> WindowsSideEmulator::run(ProcessRequest request) {
    ProcessResult result;
    const QString tool = emulatedToolName(request.program);
    if (tool.isEmpty()) {
        result.errorText = QStringLiteral("not a tool of the emulated Windows side: ") + request.program;
        co_return result;
    }
    if (state.delayMs > 0) co_await sleepFor(state.delayMs);
    const ToolAnswer answer = answerToolCall(state, tool, request.arguments);
    result.started = true;
    if (answer.hangs) {
        co_await sleepFor(request.timeoutMs);
        result.timedOut = true;
        result.errorText = QStringLiteral("timed out");
        co_return result;
    }
    result.exitCode = answer.exitCode;
    result.standardOutput = answer.standardOutput;
    result.standardError = answer.standardError;
    co_return result;
}

}  // namespace vornak::standin
