#include "WindowsSide.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace vornak::standin {
namespace {

const QString kPolicyKey = QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows NT\\DNSClient");
const QString kDnscacheKey = QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Dnscache\\Parameters");

// The policy script: head, optionally the record statement around the record path, tail.
const QString kPolicyHead =
    QStringLiteral("$ErrorActionPreference='Stop';$k1='") + kPolicyKey + QStringLiteral("';$k2='") + kDnscacheKey +
    QStringLiteral("';$c=0;if(-not (Test-Path $k1)){ $c=1 };"
                   "$p1=(Get-ItemProperty -Path $k1 -Name DisableSmartNameResolution -EA "
                   "SilentlyContinue).DisableSmartNameResolution;"
                   "$p2=(Get-ItemProperty -Path $k2 -Name DisableParallelAandAAAA -EA "
                   "SilentlyContinue).DisableParallelAandAAAA;");
const QString kRecordHead = QStringLiteral(
    "$q=[char]34;$j='{'+$q+'smart'+$q+':'+$(if($null -eq $p1){'null'}else{[int]$p1})+','+$q+'parallel'+$q+':'+"
    "$(if($null -eq $p2){'null'}else{[int]$p2})+','+$q+'created'+$q+':'+$(if($c -eq 1){'true'}else{'false'})+'}';"
    "[IO.File]::WriteAllText('");
const QString kRecordTail = QStringLiteral("',$j);");
const QString kPolicyTail = QStringLiteral(
    "if($c -eq 1){ New-Item -Path $k1 -Force | Out-Null };"
    "Set-ItemProperty -Path $k1 -Name DisableSmartNameResolution -Value 1 -Type DWord;"
    "Set-ItemProperty -Path $k2 -Name DisableParallelAandAAAA -Value 1 -Type DWord;"
    "Clear-DnsClientCache -EA SilentlyContinue;'prev='+[string]$p1+'|'+[string]$p2+'|'+[string]$c");

QString valueStatements(const QString& key, const QString& name) {
    const QString removal = QStringLiteral("Remove-ItemProperty -Path '%1' -Name %2 -EA SilentlyContinue;").arg(key, name);
    const QString setting = QStringLiteral("Set-ItemProperty -Path '%1' -Name %2 -Value ").arg(key, name);
    return QStringLiteral("(?:%1|%2(\\d+)%3)")
        .arg(QRegularExpression::escape(removal), QRegularExpression::escape(setting),
             QRegularExpression::escape(QStringLiteral(" -Type DWord -EA SilentlyContinue;")));
}

const QRegularExpression& restorePattern() {
    static const QRegularExpression pattern(
        QLatin1Char('^') + QRegularExpression::escape(QStringLiteral("$ErrorActionPreference='SilentlyContinue';")) +
        valueStatements(kPolicyKey, QStringLiteral("DisableSmartNameResolution")) +
        valueStatements(kDnscacheKey, QStringLiteral("DisableParallelAandAAAA")) + QStringLiteral("(") +
        QRegularExpression::escape(QStringLiteral("$k=Get-Item -Path '") + kPolicyKey +
                                   QStringLiteral("' -EA SilentlyContinue;if($k -and $k.ValueCount -eq 0 -and "
                                                  "$k.SubKeyCount -eq 0){ Remove-Item -Path '") +
                                   kPolicyKey + QStringLiteral("' -EA SilentlyContinue };")) +
        QStringLiteral(")?") +
        QRegularExpression::escape(QStringLiteral("Clear-DnsClientCache -EA SilentlyContinue;'restored'")) +
        QLatin1Char('$'));
    return pattern;
}

bool isQuoteLike(QChar c) {
    return c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) ||
           c == QChar(0x201B);
}

// The text of a single-quoted PowerShell string's content, or nothing when a lone quote would have
// ended the string early (the rest would run as code).
std::optional<QString> unquoted(const QString& content) {
    QString out;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content[i];
        if (isQuoteLike(c)) {
            if (i + 1 >= content.size() || !isQuoteLike(content[i + 1])) return std::nullopt;
            ++i;
        }
        out += c;
    }
    return out;
}

ToolAnswer failed(const QByteArray& error, const QByteArray& output = {}) { return {1, output, error, false}; }
ToolAnswer succeeded(const QByteArray& output) { return {0, output, {}, false}; }

// Gives the answer the fault asks for, or nothing when the tool works normally.
std::optional<ToolAnswer> faultAnswer(ToolFault fault) {
    switch (fault) {
        case ToolFault::none: return std::nullopt;
        case ToolFault::fail: return failed("Access is denied.\r\n");
        case ToolFault::silent: return ToolAnswer{};
        case ToolFault::hang: return ToolAnswer{0, {}, {}, true};
    }
    return std::nullopt;
}

QJsonValue optionalValue(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
std::optional<qint64> optionalOf(const QJsonValue& v) {
    if (v.isDouble()) return static_cast<qint64>(v.toDouble());
    return std::nullopt;
}

QString faultName(ToolFault fault) {
    switch (fault) {
        case ToolFault::none: return QStringLiteral("none");
        case ToolFault::fail: return QStringLiteral("fail");
        case ToolFault::silent: return QStringLiteral("silent");
        case ToolFault::hang: return QStringLiteral("hang");
    }
    return QString();
}
ToolFault faultOf(const QJsonValue& v) {
    for (ToolFault f : {ToolFault::fail, ToolFault::silent, ToolFault::hang})
        if (v.toString() == faultName(f)) return f;
    return ToolFault::none;
}

QJsonArray arrayOf(const QSet<QString>& set) {
    QStringList sorted(set.begin(), set.end());
    sorted.sort();
    return QJsonArray::fromStringList(sorted);
}
QSet<QString> setOf(const QJsonValue& v) {
    QSet<QString> out;
    for (const QJsonValue& item : v.toArray()) out.insert(item.toString());
    return out;
}

QByteArray printed(const std::optional<qint64>& v) { return v ? QByteArray::number(*v) : QByteArray(); }

ToolAnswer runPolicyScript(WindowsSideState& state, const std::optional<QString>& recordPath) {
    const bool created = !state.policyKeyExists;
    // As PowerShell prints them: an absent value (or one of a missing key) as nothing.
    const QByteArray p1 = state.policyKeyExists ? printed(state.smart) : QByteArray();
    const QByteArray p2 = printed(state.parallel);
    if (state.policyFault == ToolFault::silent || state.policyFault == ToolFault::hang)
        return *faultAnswer(state.policyFault);
    if (recordPath) {
        const auto recorded = [](const QByteArray& v) { return v.isEmpty() ? QByteArray("null") : v; };
        const QByteArray record = "{\"smart\":" + recorded(p1) + ",\"parallel\":" + recorded(p2) +
                                  ",\"created\":" + (created ? "true" : "false") + "}";
        QFile file(*recordPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(record) != record.size())
            return failed("Exception calling \"WriteAllText\" with \"2\" argument(s): \"Could not find a part of the "
                          "path.\"\r\n");
    }
    if (const auto fault = faultAnswer(state.policyFault)) return *fault;
    if (created) state.policyKeyExists = true;
    state.smart = 1;
    state.parallel = 1;
    return succeeded("prev=" + p1 + "|" + p2 + "|" + (created ? "1" : "0") + "\r\n");
}

ToolAnswer runRestoreScript(WindowsSideState& state, const QRegularExpressionMatch& match) {
    if (const auto fault = faultAnswer(state.restoreFault)) return *fault;
    // Set-ItemProperty does not create a missing key; with SilentlyContinue that passes unnoticed.
    if (match.captured(1).isEmpty())
        state.smart.reset();
    else if (state.policyKeyExists)
        state.smart = match.captured(1).toLongLong();
    if (match.captured(2).isEmpty())
        state.parallel.reset();
    else
        state.parallel = match.captured(2).toLongLong();
    if (!match.captured(3).isEmpty() && state.policyKeyExists && !state.smart && state.policyKeyOtherEntries == 0)
        state.policyKeyExists = false;
    return succeeded("restored\r\n");
}

// The one line of the network snapshot script of the diagnostics after a connect: this emulated
// machine's wired adapter and default route, and the host routes and DNS values of the state.
ToolAnswer runSnapshotScript(const WindowsSideState& state, const QString& script) {
    static const QRegularExpression pidPattern(QStringLiteral("\\$corePid = (-?\\d+);"));
    const QString pid = pidPattern.match(script).captured(1);
    QStringList host32;
    for (const EmulatedRoute& r : state.routes)
        if (r.mask == QLatin1String("255.255.255.255") && r.metric == 1)
            host32 << QStringLiteral("%1/32>%2#%3").arg(r.ip, r.gateway).arg(r.ifIndex);
    const QString line = QStringLiteral("profiles=[Ethernet=Internet/Private] ifs=[Ethernet#4=25] vornak(idx=,metric=,dns=) "
                                        "defRoute(idx=4,ifMetric=25,routeMetric=0,lan=192.168.*) tunRoutes=[] host32=[%1] "
                                        "core(pid=%2 tcp=[] udp=[]) dns(all=[Ethernet#4=192.168.1.1] smartOff=%3 "
                                        "parallelOff=%4)")
                             .arg(host32.join(QLatin1Char(',')), pid, QString::fromLatin1(printed(state.smart)),
                                  QString::fromLatin1(printed(state.parallel)));
    return succeeded(line.toUtf8() + "\r\n");
}

ToolAnswer answerPowerShell(WindowsSideState& state, const QStringList& arguments) {
    const QStringList expected{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                               QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command")};
    const QString script = arguments.value(expected.size());
    if (arguments.size() != expected.size() + 1 || arguments.mid(0, expected.size()) != expected) {
        state.calls << QStringLiteral("powershell.exe unexpected arguments");
        return failed("powershell.exe: unexpected arguments\r\n");
    }
    if (script.startsWith(kPolicyHead) && script.endsWith(kPolicyTail) &&
        script.size() >= kPolicyHead.size() + kPolicyTail.size()) {
        const QString middle = script.mid(kPolicyHead.size(), script.size() - kPolicyHead.size() - kPolicyTail.size());
        if (middle.isEmpty()) {
            state.calls << QStringLiteral("powershell.exe policy without record");
            return runPolicyScript(state, std::nullopt);
        }
        if (middle.startsWith(kRecordHead) && middle.endsWith(kRecordTail)) {
            const auto path = unquoted(
                middle.mid(kRecordHead.size(), middle.size() - kRecordHead.size() - kRecordTail.size()));
            if (path) {
                state.calls << QStringLiteral("powershell.exe policy ") + *path;
                return runPolicyScript(state, path);
            }
        }
    }
    const QRegularExpressionMatch restore = restorePattern().match(script);
    if (restore.hasMatch()) {
        state.calls << QStringLiteral("powershell.exe restore");
        return runRestoreScript(state, restore);
    }
    if (script.startsWith(QLatin1String("[Console]::OutputEncoding")) &&
        script.contains(QLatin1String("Write-Output ('profiles=["))) {
        state.calls << QStringLiteral("powershell.exe snapshot");
        return runSnapshotScript(state, script);
    }
    state.calls << QStringLiteral("powershell.exe unknown script");
    return failed("ParserError: the stand-in knows no such script\r\n");
}

bool isAddress(const QString& text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// "route print -4" as Windows lays it out, with the loopback routes every machine has.
ToolAnswer printRoutes(const WindowsSideState& state) {
    const QString rule(75, QLatin1Char('='));
    QString text = rule + QStringLiteral("\r\nInterface List\r\n  4...00 15 5d 01 02 03 ......Ethernet\r\n") + rule +
                   QStringLiteral("\r\n\r\nIPv4 Route Table\r\n") + rule +
                   QStringLiteral("\r\nActive Routes:\r\nNetwork Destination        Netmask          Gateway       "
                                  "Interface  Metric\r\n");
    const auto row = [](const QString& ip, const QString& mask, const QString& gateway, const QString& local, int metric) {
        return QStringLiteral("%1 %2 %3 %4 %5\r\n")
            .arg(ip, 17)
            .arg(mask, 16)
            .arg(gateway, 16)
            .arg(local, 15)
            .arg(metric, 6);
    };
    text += row(QStringLiteral("127.0.0.0"), QStringLiteral("255.0.0.0"), QStringLiteral("On-link"),
                QStringLiteral("127.0.0.1"), 331);
    for (const EmulatedRoute& r : state.routes)
        text += row(r.ip, r.mask, r.gateway, QStringLiteral("192.168.1.20"), r.metric + 25);
    text += rule + QStringLiteral("\r\nPersistent Routes:\r\n  None\r\n");
    return succeeded(text.toUtf8());
}

ToolAnswer answerRoute(WindowsSideState& state, const QStringList& a) {
    state.calls << QStringLiteral("route.exe ") + a.join(QLatin1Char(' '));
    if (const auto fault = faultAnswer(state.routeFault)) return *fault;
    const QString verb = a.value(0);
    if (verb == QLatin1String("add") && a.size() == 9 && a[2] == QLatin1String("mask") &&
        a[5] == QLatin1String("metric") && a[7] == QLatin1String("if") && isAddress(a[1]) && isAddress(a[3]) &&
        isAddress(a[4])) {
        if (state.refusedAdds.contains(a[1])) return failed({}, "The route addition failed: The parameter is incorrect.\r\n");
        const EmulatedRoute route{a[1], a[3], a[4], a[6].toInt(), a[8].toLongLong()};
        for (const EmulatedRoute& r : state.routes)
            if (r.ip == route.ip && r.mask == route.mask && r.gateway == route.gateway && r.ifIndex == route.ifIndex)
                return failed({}, "The route addition failed: The object already exists.\r\n");
        state.routes.push_back(route);
        return succeeded(" OK!\r\n");
    }
    const bool withGateway = a.size() >= 5;
    const bool withIndex = a.size() == 7 && a[5] == QLatin1String("if");
    if (verb == QLatin1String("delete") && (a.size() == 4 || a.size() == 5 || withIndex) &&
        a[2] == QLatin1String("mask") && isAddress(a[1]) && isAddress(a[3]) && (!withGateway || isAddress(a[4]))) {
        if (state.refusedDeletes.contains(a[1])) return failed({}, "The route deletion failed: Access is denied.\r\n");
        const auto matches = [&](const EmulatedRoute& r) {
            return r.ip == a[1] && r.mask == a[3] && (!withGateway || r.gateway == a[4]) &&
                   (!withIndex || r.ifIndex == a[6].toLongLong());
        };
        if (state.failingDeletes > 0 && std::any_of(state.routes.begin(), state.routes.end(), matches)) {
            --state.failingDeletes;
            return failed({}, "The route deletion failed: Access is denied.\r\n");
        }
        const auto before = state.routes.size();
        std::erase_if(state.routes, matches);
        if (state.routes.size() == before) return failed({}, "The route deletion failed: Element not found.\r\n");
        return succeeded(" OK!\r\n");
    }
    if (verb == QLatin1String("print") && a.size() == 2 && a[1] == QLatin1String("-4")) return printRoutes(state);
    return failed({}, "Manipulates network routing tables. (the stand-in knows no such command)\r\n");
}

}  // namespace

QJsonObject WindowsSideState::toJson() const {
    QJsonArray table;
    for (const EmulatedRoute& r : routes)
        table.append(QJsonObject{{"ip", r.ip}, {"mask", r.mask}, {"gw", r.gateway}, {"metric", r.metric},
                                 {"if", r.ifIndex}});
    return QJsonObject{
        {"policyKey", policyKeyExists},
        {"policyKeyOthers", policyKeyOtherEntries},
        {"DisableSmartNameResolution", optionalValue(smart)},
        {"DisableParallelAandAAAA", optionalValue(parallel)},
        {"routes", table},
        {"faults", QJsonObject{{"policy", faultName(policyFault)},
                               {"restore", faultName(restoreFault)},
                               {"route", faultName(routeFault)}}},
        {"refusedAdds", arrayOf(refusedAdds)},
        {"refusedDeletes", arrayOf(refusedDeletes)},
        {"failingDeletes", failingDeletes},
        {"delayMs", delayMs},
        {"killCallerAt", killCallerAt},
        {"killAfterChange", killAfterChange},
        {"calls", QJsonArray::fromStringList(calls)},
    };
}

WindowsSideState WindowsSideState::fromJson(const QJsonObject& json) {
    WindowsSideState s;
    s.policyKeyExists = json.value("policyKey").toBool();
    s.policyKeyOtherEntries = json.value("policyKeyOthers").toInt();
    s.smart = optionalOf(json.value("DisableSmartNameResolution"));
    s.parallel = optionalOf(json.value("DisableParallelAandAAAA"));
    for (const QJsonValue& item : json.value("routes").toArray()) {
        const QJsonObject r = item.toObject();
        s.routes.push_back({r.value("ip").toString(), r.value("mask").toString(), r.value("gw").toString(),
                            r.value("metric").toInt(), static_cast<qint64>(r.value("if").toDouble())});
    }
    const QJsonObject faults = json.value("faults").toObject();
    s.policyFault = faultOf(faults.value("policy"));
    s.restoreFault = faultOf(faults.value("restore"));
    s.routeFault = faultOf(faults.value("route"));
    s.refusedAdds = setOf(json.value("refusedAdds"));
    s.refusedDeletes = setOf(json.value("refusedDeletes"));
    s.failingDeletes = json.value("failingDeletes").toInt();
    s.delayMs = static_cast<qint64>(json.value("delayMs").toDouble());
    s.killCallerAt = json.value("killCallerAt").toInt();
    s.killAfterChange = json.value("killAfterChange").toBool();
    for (const QJsonValue& call : json.value("calls").toArray()) s.calls << call.toString();
    return s;
}

QString emulatedToolName(const QString& program) {
    const QString name = program.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1).toLower();
    if (name == QLatin1String("powershell.exe") || name == QLatin1String("route.exe")) return name;
    return QString();
}

ToolAnswer answerToolCall(WindowsSideState& state, const QString& tool, const QStringList& arguments) {
    if (tool == QLatin1String("powershell.exe")) return answerPowerShell(state, arguments);
    return answerRoute(state, arguments);
}

bool makeStandInToolsFolder(const QString& folder, const QString& program, const WindowsSideState& state) {
    const QString powershellFolder = folder + QStringLiteral("/WindowsPowerShell/v1.0");
    if (!QDir().mkpath(powershellFolder)) return false;
    for (const QString& link : {folder + QStringLiteral("/route.exe"), powershellFolder + QStringLiteral("/powershell.exe")}) {
        QFile::remove(link);
        if (!QFile::link(program, link)) return false;
    }
    return writeStandInState(folder, state);
}

WindowsSideState readStandInState(const QString& folder) {
    QFile file(folder + QLatin1Char('/') + QLatin1String(kStateFileName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return WindowsSideState::fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

bool writeStandInState(const QString& folder, const WindowsSideState& state) {
    QSaveFile file(folder + QLatin1Char('/') + QLatin1String(kStateFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(state.toJson()).toJson());
    return file.commit();
}

}  // namespace vornak::standin
