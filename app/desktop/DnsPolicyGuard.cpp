#include "desktop/DnsPolicyGuard.h"

#include "common/Json.h"
#include "common/Text.h"
#include "desktop/GuardRecords.h"
#include "desktop/NetworkCleanupWait.h"
#include "desktop/RunFolder.h"
#include "desktop/SystemTools.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vornak {
namespace {

constexpr qint64 kPowerShellLimitMs = 10000;
constexpr int kShownOutputLength = 160;
const QString kRecordName = QStringLiteral("dns-guard.json");
const QString kPolicyKey = QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows NT\\DNSClient");
const QString kDnscacheKey = QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Dnscache\\Parameters");
const QString kSmartName = QStringLiteral("DisableSmartNameResolution");
const QString kParallelName = QStringLiteral("DisableParallelAandAAAA");

// The content of a PowerShell single-quoted string. PowerShell ends such a string also at the
// typographic single quotes, so every quote-like character is doubled, not only the plain one.
QString singleQuotedContent(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) ||
            c == QChar(0x201B))
            out += c;
    }
    return out;
}

QString restoreValueStatement(const QString& key, const QString& name, const std::optional<qint64>& value) {
    if (!value)
        return QStringLiteral("Remove-ItemProperty -Path '") + key + QStringLiteral("' -Name ") + name +
               QStringLiteral(" -EA SilentlyContinue;");
    return QStringLiteral("Set-ItemProperty -Path '") + key + QStringLiteral("' -Name ") + name +
           QStringLiteral(" -Value ") + QString::number(*value) + QStringLiteral(" -Type DWord -EA SilentlyContinue;");
}

// A printed value: none when empty; not a value at all when it is no 32-bit unsigned number.
std::optional<std::optional<qint64>> printedValue(const QString& digits) {
    if (digits.isEmpty()) return std::optional<qint64>();
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value > kGuardRecordUnsignedMax) return std::nullopt;
    return std::optional<qint64>(value);
}

QString shownValue(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

Json recordValue(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

QString failureText() { return describeHostError(std::current_exception()); }

}  // namespace

QString dnsPolicyScript(const QString& recordPath) {
    QString script = QStringLiteral("$ErrorActionPreference='Stop';$k1='") + kPolicyKey + QStringLiteral("';$k2='") +
                     kDnscacheKey + QStringLiteral("';$c=0;if(-not (Test-Path $k1)){ $c=1 };");
    script += QStringLiteral(
        "$p1=(Get-ItemProperty -Path $k1 -Name DisableSmartNameResolution -EA SilentlyContinue).DisableSmartNameResolution;"
        "$p2=(Get-ItemProperty -Path $k2 -Name DisableParallelAandAAAA -EA SilentlyContinue).DisableParallelAandAAAA;");
    if (!recordPath.isEmpty()) {
        // The record is on disk before anything changes, so even a script that dies halfway leaves it.
        script += QStringLiteral(
                      "$q=[char]34;$j='{'+$q+'smart'+$q+':'+$(if($null -eq $p1){'null'}else{[int]$p1})+','+$q+"
                      "'parallel'+$q+':'+$(if($null -eq $p2){'null'}else{[int]$p2})+','+$q+'created'+$q+':'+"
                      "$(if($c -eq 1){'true'}else{'false'})+'}';[IO.File]::WriteAllText('") +
                  singleQuotedContent(recordPath) + QStringLiteral("',$j);");
    }
    script += QStringLiteral(
        "if($c -eq 1){ New-Item -Path $k1 -Force | Out-Null };"
        "Set-ItemProperty -Path $k1 -Name DisableSmartNameResolution -Value 1 -Type DWord;"
        "Set-ItemProperty -Path $k2 -Name DisableParallelAandAAAA -Value 1 -Type DWord;"
        "Clear-DnsClientCache -EA SilentlyContinue;");
    script += QStringLiteral("'prev='+[string]$p1+'|'+[string]$p2+'|'+[string]$c");
    return script;
}

QString dnsRestoreScript(const DnsPolicySnapshot& snapshot) {
    QString script = QStringLiteral("$ErrorActionPreference='SilentlyContinue';");
    script += restoreValueStatement(kPolicyKey, kSmartName, snapshot.smart);
    script += restoreValueStatement(kDnscacheKey, kParallelName, snapshot.parallel);
    if (snapshot.created) {
        // Only when nothing else was put there meanwhile.
        script += QStringLiteral("$k=Get-Item -Path '") + kPolicyKey +
                  QStringLiteral("' -EA SilentlyContinue;if($k -and $k.ValueCount -eq 0 -and $k.SubKeyCount -eq 0){ "
                                 "Remove-Item -Path '") +
                  kPolicyKey + QStringLiteral("' -EA SilentlyContinue };");
    }
    script += QStringLiteral("Clear-DnsClientCache -EA SilentlyContinue;'restored'");
    return script;
}

std::optional<DnsPolicySnapshot> parseDnsPolicyAnswer(const QString& output) {
    static const QRegularExpression pattern(QStringLiteral("prev=(\\d*)\\|(\\d*)\\|([01])"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch()) return std::nullopt;
    const auto smart = printedValue(match.captured(1));
    const auto parallel = printedValue(match.captured(2));
    if (!smart || !parallel) return std::nullopt;
    return DnsPolicySnapshot{*smart, *parallel, match.captured(3) == QLatin1String("1")};
}

QCoro::Task<std::optional<QString>> runPowerShell(QString script) {
    try {
        auto run = runPowerShellCommand(std::move(script), kPowerShellLimitMs);
        const ProcessResult result = co_await run;
        if (!result.started) co_return std::nullopt;
        co_return QString::fromUtf8(result.standardOutput) + QLatin1Char('\n') + QString::fromUtf8(result.standardError);
    } catch (...) {
        co_return std::nullopt;
    }
}

DnsPolicyGuard& DnsPolicyGuard::instance() {
    static DnsPolicyGuard guard;
    return guard;
}

std::optional<QString> DnsPolicyGuard::file() { return RunFolder::filePath(kRecordName); }

Status DnsPolicyGuard::save(const std::optional<DnsPolicySnapshot>& snapshot) {
    if (!snapshot) return saveGuardRecord(kRecordName, std::nullopt);
    return saveGuardRecord(kRecordName, Json{{"smart", recordValue(snapshot->smart)},
                                             {"parallel", recordValue(snapshot->parallel)},
                                             {"created", snapshot->created}});
}

std::optional<DnsPolicySnapshot> DnsPolicyGuard::readSaved() {
    const auto record = readGuardRecord(kRecordName);
    if (!record) return std::nullopt;
    DnsPolicySnapshot snapshot;
    const auto value = [&record](const char* key, std::optional<qint64>& out) {
        const auto found = record->find(key);
        if (found == record->end() || found->is_null()) return true;
        out = guardRecordUnsigned32(*found);
        return out.has_value();
    };
    if (!value("smart", snapshot.smart) || !value("parallel", snapshot.parallel)) {
        logSkippedGuardEntry(kRecordName, *record, QStringLiteral("a value is not a 32-bit unsigned integer"));
        return std::nullopt;
    }
    if (const auto created = record->find("created"); created != record->end()) {
        if (!created->is_boolean()) {
            logSkippedGuardEntry(kRecordName, *record, QStringLiteral("\"created\" is not a boolean"));
            return std::nullopt;
        }
        snapshot.created = created->get<bool>();
    }
    return snapshot;
}

QCoro::Task<> DnsPolicyGuard::restore() {
    auto shared = restoring_.run([this] { return restoreNow(); });
    co_await shared;
}

QCoro::Task<> DnsPolicyGuard::restoreNow() {
    try {
        const auto snapshot = readSaved();
        if (!snapshot) co_return;
        auto run = runPowerShell(dnsRestoreScript(*snapshot));
        const auto output = co_await run;
        if (!output || !output->contains(QLatin1String("restored"))) {
            appLog(QStringLiteral("Windows: DNS-политика не возвращена — скрипт не подтвердил, повторим при следующей "
                                  "остановке или запуске"));
            co_return;
        }
        if (const Status removed = save(std::nullopt); !removed) {
            appLog(QStringLiteral("Windows: DNS-политика не возвращена: ") + removed.error());
            co_return;
        }
        appLog(QStringLiteral("Windows: DNS-политика возвращена"));
    } catch (...) {
        appLog(QStringLiteral("Windows: DNS-политика не возвращена: ") + failureText());
    }
}

QCoro::Task<> DnsPolicyGuard::apply() {
    try {
        auto applying = applyNow();
        co_await applying;
    } catch (...) {
        appLog(QStringLiteral("Windows: DNS-политика не выставлена: ") + failureText());
    }
}

QCoro::Task<> DnsPolicyGuard::applyNow() {
    auto cleanup = waitForNetworkCleanupRun();
    co_await cleanup;
    auto undo = restore();
    co_await undo;

    const auto path = file();
    if (!path) {
        appLog(QStringLiteral("Windows: DNS-политика не выставлена: the application support folder is not known"));
        co_return;
    }
    // A record that is still there after the restore holds the values from before this app's
    // first change; recording now could capture this app's own values in its place.
    const bool recording = !QFileInfo::exists(*path);
    if (recording) {
        if (const auto folder = RunFolder::prepare(); !folder) {
            appLog(QStringLiteral("Windows: DNS-политика не выставлена: ") + folder.error());
            co_return;
        }
    }
    auto run = runPowerShell(dnsPolicyScript(recording ? *path : QString()));
    const auto output = co_await run;
    const auto snapshot = output ? parseDnsPolicyAnswer(*output) : std::nullopt;
    if (!snapshot) {
        QString line = QStringLiteral("Windows: DNS-политика (мультихоуминг) не выставлена — PowerShell не отработал");
        const QString shown = output ? collapseAndCut(*output, kShownOutputLength) : QString();
        if (!shown.isEmpty()) line += QStringLiteral(": ") + shown;
        appLog(line);
        co_return;
    }
    if (recording) {
        if (const Status saved = save(*snapshot); !saved) {
            appLog(QStringLiteral("Windows: DNS-политика не выставлена: ") + saved.error());
            co_return;
        }
    }
    appLog(QStringLiteral("Windows: DNS-политика на сессию: мультихоуминг выключен (было smart=%1 parallel=%2%3)")
               .arg(shownValue(snapshot->smart), shownValue(snapshot->parallel),
                    snapshot->created ? QStringLiteral(", ветка политики заведена") : QString()));
}

}  // namespace vornak
