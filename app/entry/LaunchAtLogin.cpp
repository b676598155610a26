/*
 * Reads and switches start at login through a logon task that schtasks.exe queries, creates and
 * deletes. A query's XML is decoded, parsed into a TaskDefinition and compared with what this
 * installation expects; the outcome is enabled, disabled with a stale message, or an error. A
 * switch changes the user's own task first, then clears this user's legacy task, and ends with a
 * fresh read. Failures travel as text in optional values up to the result. The service keeps only
 * a reference to the registry, which must outlive it.
 */
#include "entry/LaunchAtLogin.h"

#include "common/ProcessRunner.h"
#include "desktop/RunFolder.h"
#include "entry/LogonTaskXml.h"
#include "entry/win32/LaunchAtLoginApi.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace vornak {

QString toString(LaunchAtLoginState state) {
    switch (state) {
    case LaunchAtLoginState::disabled:
        return QStringLiteral("LaunchAtLoginState.disabled");
    case LaunchAtLoginState::enabled:
        return QStringLiteral("LaunchAtLoginState.enabled");
    case LaunchAtLoginState::error:
        return QStringLiteral("LaunchAtLoginState.error");
    case LaunchAtLoginState::requiresApproval:
        return QStringLiteral("LaunchAtLoginState.requiresApproval");
    case LaunchAtLoginState::unavailable:
        return QStringLiteral("LaunchAtLoginState.unavailable");
    }
    return {};
}

QString LaunchAtLoginResult::toString() const {
    // The qualified name is needed: inside this member, plain toString would find the member and
    // not the free function.
    return QStringLiteral("LaunchAtLoginResult(state: ") + vornak::toString(state) + QStringLiteral(", message: ") +
           message.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

LaunchAtLoginService& LaunchAtLoginService::instance() {
    // Declared before the service so that it is built first and destroyed last, since the service
    // holds a reference to it.
    static std::unique_ptr<RunKeyRegistry> registry = createRunKeyRegistry();
    static LaunchAtLoginService service(runningLogonProcess(), *registry);
    return service;
}

LaunchAtLoginService::LaunchAtLoginService(QString programPath, QString systemDirectory, QString userAccount,
                                           RunKeyRegistry& registry, QString userSid)
    : programPath_(std::move(programPath)),
      userAccount_(std::move(userAccount)),
      userSid_(std::move(userSid)),
      registry_(registry) {
    // Trailing separators are cut so that the join below adds exactly one: "C:\Windows\System32\"
    // gives "C:\Windows\System32\schtasks.exe". The tool is thus started by its full path, not
    // searched for.
    QString dir = systemDirectory;
    while (dir.endsWith(QLatin1Char('\\')) || dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    schtasksPath_ = dir + QStringLiteral("\\schtasks.exe");
}

LaunchAtLoginService::LaunchAtLoginService(const win32::LogonProcess& process, RunKeyRegistry& registry)
    : LaunchAtLoginService(QString::fromStdWString(process.programPath), QString::fromStdWString(process.systemDirectory),
                           QString::fromStdWString(process.userAccount), registry,
                           QString::fromStdWString(process.userSid)) {}

// An empty SID would leave the name ending in the bare hyphen; reading and switching both turn
// that case away before they ask for the name.
QString LaunchAtLoginService::taskName() const { return kTaskName + QLatin1Char('-') + userSid_; }

// A folder at that path does not count as the program, nor does an empty path.
bool LaunchAtLoginService::programExists() const {
    const QFileInfo info(QDir::fromNativeSeparators(programPath_));
    return !programPath_.isEmpty() && info.exists() && info.isFile();
}

namespace {

// Tells the encoding from the bytes. UTF-16 shows itself by its byte order mark or by a zero
// second byte, as in "<" stored as 3C 00. Other output is tried as UTF-8 and, when that is
// invalid, read in the system's local encoding.
QString decodeToolOutput(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || (bytes.size() > 1 && bytes[1] == '\0')) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The decoder converts only when its result becomes a QString, so the error flag means
    // something only after the assignment above.
    if (utf8.hasError()) return QString::fromLocal8Bit(bytes);
    return text;
}

// An XML Schema boolean ("true", "false", "1", "0"); anything else counts as `byDefault`.
bool xmlBool(const QString& value, bool byDefault) {
    if (value == QLatin1String("true") || value == QLatin1String("1")) return true;
    if (value == QLatin1String("false") || value == QLatin1String("0")) return false;
    return byDefault;
}

// The exit code says something only for a run that started and finished, so the other two cases
// come first. The tool's error output is preferred and its standard output is the fallback: code 1
// with "Denied" gives "... failed with exit code 1: Denied".
QString describeRun(const QString& what, const ProcessResult& r) {
    if (!r.started) return what + QStringLiteral(" could not be started: ") + r.errorText;
    if (r.timedOut) return what + QStringLiteral(" did not finish in time");
    QString detail = decodeToolOutput(r.standardError).trimmed();
    if (detail.isEmpty()) detail = decodeToolOutput(r.standardOutput).trimmed();
    QString text = what + QStringLiteral(" failed with exit code %1").arg(r.exitCode);
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return text;
}

}  // namespace

// Walks the XML with the names of the open elements as a path, such as Task/Settings/Enabled.
// Gives nothing for malformed XML, a root other than Task, or a definition without a command;
// other absent elements keep the defaults of TaskDefinition.
std::optional<LaunchAtLoginService::TaskDefinition> LaunchAtLoginService::parseTaskXml(const QByteArray& output) {
    QString text = decodeToolOutput(output);
    // The declaration names the encoding of the bytes, which are already decoded here.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.startsWith(QStringLiteral("<?xml"))) {
        const auto end = text.indexOf(QStringLiteral("?>"));
        if (end > 0) text.remove(0, end + 2);
    }
    // The leaf elements that matter, by their path. Logon triggers are counted as they end, since a
    // task may have several.
    using Setter = void (*)(TaskDefinition&, const QString&);
    static const QHash<QString, Setter> kLeaves = {
        {QStringLiteral("Task/Actions/Exec/Command"), [](TaskDefinition& d, const QString& v) { d.command = v; }},
        {QStringLiteral("Task/Actions/Exec/Arguments"), [](TaskDefinition& d, const QString& v) { d.arguments = v; }},
        {QStringLiteral("Task/Principals/Principal/RunLevel"), [](TaskDefinition& d, const QString& v) { d.runLevel = v; }},
        {QStringLiteral("Task/Settings/Enabled"), [](TaskDefinition& d, const QString& v) { d.enabled = xmlBool(v, d.enabled); }},
        {QStringLiteral("Task/Settings/DisallowStartIfOnBatteries"),
         [](TaskDefinition& d, const QString& v) { d.disallowStartIfOnBatteries = xmlBool(v, d.disallowStartIfOnBatteries); }},
        {QStringLiteral("Task/Settings/StopIfGoingOnBatteries"),
         [](TaskDefinition& d, const QString& v) { d.stopIfGoingOnBatteries = xmlBool(v, d.stopIfGoingOnBatteries); }},
        {QStringLiteral("Task/Settings/ExecutionTimeLimit"), [](TaskDefinition& d, const QString& v) { d.executionTimeLimit = v; }},
        {QStringLiteral("Task/Settings/Priority"),
         [](TaskDefinition& d, const QString& v) {
             bool numeric = false;
             // toInt gives 0 for text that is no number, and 0 could be a real priority; -1 keeps
             // the two apart.
             d.priority = v.toInt(&numeric);
             if (!numeric) d.priority = -1;
         }},
        {QStringLiteral("Task/Settings/MultipleInstancesPolicy"),
         [](TaskDefinition& d, const QString& v) { d.multipleInstancesPolicy = v; }},
    };
    const QString trigger = QStringLiteral("Task/Triggers/LogonTrigger");
    const QString triggerEnabled = trigger + QStringLiteral("/Enabled");
    const QString triggerUser = trigger + QStringLiteral("/UserId");
    const QString principalUser = QStringLiteral("Task/Principals/Principal/UserId");
    QXmlStreamReader xml(text);
    TaskDefinition def;
    bool sawTask = false, sawCommand = false, enabledTrigger = true;
    QString triggerUserId;
    QStringList path;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // name() leaves out any namespace prefix, so the paths hold whatever prefix the
            // document uses.
            path << xml.name().toString();
            const QString where = path.join(QLatin1Char('/'));
            if (path.size() == 1 && path.first() == QStringLiteral("Task")) sawTask = true;
            if (where == trigger) {
                // Each trigger starts as enabled and without a user, so nothing carries over from
                // the one before it when its own elements are missing.
                enabledTrigger = true;
                triggerUserId.clear();
            }
            const Setter set = kLeaves.value(where);
            // An element of no interest stays on the path, and its own end element takes it off
            // later.
            if (!set && where != triggerEnabled && where != triggerUser && where != principalUser) continue;
            // The end element is consumed here and never reaches the branch below, so the path is
            // shortened at once. A child element inside such a leaf is an XML error and makes the
            // whole parse fail.
            const QString value = xml.readElementText().trimmed();  // ends the element
            path.removeLast();
            if (set) {
                set(def, value);
            } else if (where == triggerEnabled) {
                enabledTrigger = xmlBool(value, true);
            } else if (where == triggerUser) {
                triggerUserId = value;
            } else {
                def.principalUser = value;
            }
            sawCommand = sawCommand || where == QStringLiteral("Task/Actions/Exec/Command");
        } else if (token == QXmlStreamReader::EndElement) {
            // A trigger is judged at its end, when its Enabled and UserId have been read in
            // whatever order. Of two triggers with one disabled, only the other's user is added.
            // The path must still contain the trigger here, so it is shortened afterwards.
            if (path.join(QLatin1Char('/')) == trigger && enabledTrigger) {
                def.logonTrigger = true;
                def.logonTriggerUsers << triggerUserId;
            }
            if (!path.isEmpty()) path.removeLast();
        }
    }
    if (xml.hasError() || !sawTask || !sawCommand) return std::nullopt;
    return def;
}

// An unknown SID or account matches nothing; otherwise an empty UserId would pass for this user
// whenever one of them is empty.
bool LaunchAtLoginService::isThisUser(const QString& userId) const {
    const auto same = [&userId](const QString& known) {
        return !known.isEmpty() && userId.compare(known, Qt::CaseInsensitive) == 0;
    };
    return same(userSid_) || same(userAccount_);
}

// Every enabled trigger must be this user's: one for this user and one for another is not current.
// The list is tested for emptiness as well, because all_of answers true for an empty one.
bool LaunchAtLoginService::isCurrent(const TaskDefinition& task) const {
    // A trigger without a user fires at every user's logon; one of another user at theirs.
    const bool thisUsersLogon =
        !task.logonTriggerUsers.isEmpty() &&
        std::all_of(task.logonTriggerUsers.begin(), task.logonTriggerUsers.end(),
                    [this](const QString& user) { return isThisUser(user); }) &&
        isThisUser(task.principalUser);
    if (!thisUsersLogon) return false;
    // The scheduler keeps the program in a field of its own, so the path counts with or without the
    // quotes of a command line; anything after it does not belong to this installation.
    QString command = task.command;
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (command.size() >= 2 && command.startsWith(QLatin1Char('"')) && command.endsWith(QLatin1Char('"'))) {
        command = command.mid(1, command.size() - 2);
    }
    // One differing setting is enough to make the task stale. The path is compared with its case,
    // unlike the user names.
    return command == programPath_ && task.arguments.isEmpty() && task.enabled && task.logonTrigger &&
           task.runLevel == QLatin1String(logon_task::kRunLevel) && !task.disallowStartIfOnBatteries &&
           !task.stopIfGoingOnBatteries && task.executionTimeLimit == QLatin1String(logon_task::kExecutionTimeLimit) &&
           task.priority == logon_task::kPriority &&
           task.multipleInstancesPolicy == QLatin1String(logon_task::kMultipleInstancesPolicy);
}

QCoro::Task<std::optional<QString>> LaunchAtLoginService::runSchtasks(QStringList arguments) {
    // Taken before the arguments are moved into the request, and limited to the verb, so a failure
    // reads "schtasks.exe /Create ...".
    const QString what = QStringLiteral("schtasks.exe ") + arguments.value(0);
    const ProcessResult r = co_await processRunner().run(ProcessRequest(schtasksPath_, std::move(arguments), kToolTimeoutMs));
    if (r.succeeded()) co_return std::nullopt;
    co_return describeRun(what, r);
}

// Keeps three outcomes apart: a definition, no such task (both fields empty), and a failure with
// its text. The name is taken by value so that the coroutine owns it across the wait.
QCoro::Task<LaunchAtLoginService::Query> LaunchAtLoginService::queryTask(QString name) {
    const QStringList arguments{QStringLiteral("/Query"), QStringLiteral("/TN"), name, QStringLiteral("/XML")};
    const ProcessResult r = co_await processRunner().run(ProcessRequest(schtasksPath_, arguments, kToolTimeoutMs));
    const QString what = QStringLiteral("schtasks.exe /Query");
    if (!r.started || r.timedOut) co_return Query{std::nullopt, describeRun(what, r)};
    // schtasks answers a missing task with exit code 1 and a text in the system's language.
    if (r.exitCode != 0) co_return Query{};
    auto def = parseTaskXml(r.standardOutput);
    // An unreadable definition is a failure and not a missing task; otherwise switching off would
    // find nothing to delete and leave the task in place.
    if (!def) co_return Query{std::nullopt, what + QStringLiteral(": the task definition is unreadable")};
    co_return Query{def, std::nullopt};
}

QCoro::Task<LaunchAtLoginService::Query> LaunchAtLoginService::queryOwnLegacyTask() {
    auto querying = queryTask(kTaskName);
    Query legacy = co_await querying;
    // Only the task is dropped. A failure of the query stays in the answer, since the owner is
    // then unknown.
    if (legacy.task && !isThisUser(legacy.task->principalUser)) legacy.task.reset();
    co_return legacy;
}

QCoro::Task<std::optional<QString>> LaunchAtLoginService::registerTask() {
    // schtasks.exe reads the definition from a file, and registers what it reads there at the
    // highest run level: the file lives only for the call, in the folder only administrators can
    // change (the user's temporary folder would let the user rewrite it in between).
    const Expected<QString> folder = RunFolder::prepare();
    if (!folder) co_return QStringLiteral("the task definition could not be written: ") + folder.error();
    // The file is removed when this object is destroyed, which happens only after the awaited
    // schtasks run at the end has finished.
    QTemporaryFile file(QDir::fromNativeSeparators(*folder) + QStringLiteral("/vn-logon-task-XXXXXX.xml"));
    const QString xml = QString::fromStdString(logon_task::definition(programPath_.toStdString(), userAccount_.toStdString()));
    // The byte order mark of little-endian UTF-16 comes first, then two bytes for each code unit:
    // 1000 units make 2002 bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    // A short write or a failed flush is caught here, before schtasks could read a truncated
    // definition.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        co_return QStringLiteral("the task definition could not be written: ") + file.errorString();
    }
    // Closing lets another process open the file; it stays on disk under its name as long as the
    // object lives.
    file.close();
    // /F replaces an existing task of that name without a question, which nobody could answer
    // here. A stale task is renewed in the same way.
    const QStringList create{QStringLiteral("/Create"), QStringLiteral("/TN"), taskName(), QStringLiteral("/XML"),
                             QDir::toNativeSeparators(file.fileName()), QStringLiteral("/F")};
    co_return co_await runSchtasks(create);
}

// Disabled with the stale message means that a task exists but would not start this program as
// intended; disabled without a message means that nothing was found.
LaunchAtLoginResult LaunchAtLoginService::judge(const TaskDefinition& task) const {
    if (isCurrent(task) && programExists()) return LaunchAtLoginResult{LaunchAtLoginState::enabled, std::nullopt};
    return LaunchAtLoginResult{LaunchAtLoginState::disabled, kStaleMessage};
}

// Looks in order at the user's own task, the legacy task and the Run value, and the first one
// found decides. A stale task of the user's own therefore hides a legacy task that is still good.
QCoro::Task<LaunchAtLoginResult> LaunchAtLoginService::readLaunchAtLogin() {
    if (userSid_.isEmpty()) co_return LaunchAtLoginResult{LaunchAtLoginState::error, kNoUserMessage};
    auto querying = queryTask(taskName());
    const Query query = co_await querying;
    if (query.failure) co_return LaunchAtLoginResult{LaunchAtLoginState::error, query.failure};
    if (query.task) co_return judge(*query.task);
    auto legacyQuerying = queryOwnLegacyTask();
    const Query legacy = co_await legacyQuerying;
    if (legacy.failure) co_return LaunchAtLoginResult{LaunchAtLoginState::error, legacy.failure};
    if (legacy.task) co_return judge(*legacy.task);
    // A Run value of an earlier installation never starts this program: report it as stale.
    auto leftover = registry_.readRunValue(kTaskName);
    // Two layers: the outer one fails when the registry could not be read, the inner one is empty
    // when there is no such value.
    if (!leftover) co_return LaunchAtLoginResult{LaunchAtLoginState::error, leftover.error()};
    if (leftover->has_value()) co_return LaunchAtLoginResult{LaunchAtLoginState::disabled, kStaleMessage};
    co_return LaunchAtLoginResult{LaunchAtLoginState::disabled, std::nullopt};
}

QCoro::Task<LaunchAtLoginResult> LaunchAtLoginService::setLaunchAtLogin(bool enabled) {
    // Only switching on needs the program file. Switching off must still work after the program
    // was moved or deleted.
    if (enabled && !programExists()) co_return LaunchAtLoginResult{LaunchAtLoginState::error, kMissingProgramMessage};
    // A logon trigger without a user would start the program at every user's logon, and without
    // the SID the user's task has no name.
    if (userSid_.isEmpty() || (enabled && userAccount_.isEmpty()))
        co_return LaunchAtLoginResult{LaunchAtLoginState::error, kNoUserMessage};
    // The Run value of an earlier installation cannot start an elevated program; it goes either way,
    // and a failure to remove it changes nothing that matters.
    (void)registry_.deleteRunValue(kTaskName);
    // A plain function that returns the task of runSchtasks, so the running deletion does not
    // depend on this closure.
    const auto remove = [this](QString name) {
        return runSchtasks({QStringLiteral("/Delete"), QStringLiteral("/TN"), name, QStringLiteral("/F")});
    };
    if (enabled) {
        auto registering = registerTask();
        auto failed = co_await registering;
        // Returns before the legacy task is touched, so a failed registration does not cost the
        // user a start at login that still works.
        if (failed) co_return LaunchAtLoginResult{LaunchAtLoginState::error, failed};
    } else {
        // Deleting a missing task is an error for schtasks, so the query comes first and switching
        // off twice succeeds both times.
        auto querying = queryTask(taskName());
        const Query query = co_await querying;
        if (query.failure) co_return LaunchAtLoginResult{LaunchAtLoginState::error, query.failure};
        if (query.task) {
            auto removing = remove(taskName());
            auto failed = co_await removing;
            if (failed) co_return LaunchAtLoginResult{LaunchAtLoginState::error, failed};
        }
    }
    // The earlier versions' task of this user is replaced by (or goes with) the user's own; another
    // user's stays as it is.
    auto legacyQuerying = queryOwnLegacyTask();
    // Runs for both directions. When switching on, the user's own task is already registered by
    // now, so there is no moment without either task.
    const Query legacy = co_await legacyQuerying;
    if (legacy.failure) co_return LaunchAtLoginResult{LaunchAtLoginState::error, legacy.failure};
    if (legacy.task) {
        auto removing = remove(kTaskName);
        auto failed = co_await removing;
        if (failed) co_return LaunchAtLoginResult{LaunchAtLoginState::error, failed};
    }
    // The answer comes from what the scheduler now holds, not from the request: after switching
    // on, it is enabled only if the definition read back passes isCurrent.
    co_return co_await readLaunchAtLogin();
}

QCoro::Task<bool> LaunchAtLoginService::openLaunchAtLoginSettings() { co_return false; }

}  // namespace vornak
