#pragma once
// The text of the diagnostics report that a user sends to support: its layout, the tails of the
// two logs it quotes, the host names it learns from stored entries, and its split into parts a
// support chat message can hold. The support chat recognises a report by its two markers
// ("--- app diag ---" and "\n--- end ---") or by a part label on the first line, so both are
// part of the format. Nothing here reads state of the app; the collector hands everything in.
#include "common/Json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vornak {

inline constexpr int kReportAppLogLines = 100;
inline constexpr int kReportCoreLogLines = 150;
// A report up to this long goes as one part without a label.
inline constexpr qsizetype kReportSinglePartLimit = 3800;
// Report text per part when it is split (its label line comes on top).
inline constexpr qsizetype kReportPartLimit = 3776;

// The report's texts in the current interface language.
struct DiagnosticsReportTexts {
    QString title;                                           // "📋 Diagnostics"
    QString logHeading;                                      // "--- log ---"
    QString emptyLog;                                        // "(log is empty)"
    std::function<QString(int index, int total)> partLabel;  // "[part 1/2]"

    static DiagnosticsReportTexts current();
};

struct DiagnosticsReportInputs {
    QString appVersion;     // version "+" build number; empty when unreadable
    QString xrayVersion;    // empty when unreadable
    QString summary;        // one line; empty: left out
    QString appLogTail;     // the app log's lines of the last hour, joined
    QString coreErrorTail;  // the same of the core's "error.log"
};

// The whole report, before redaction.
QString composeDiagnosticsReport(const DiagnosticsReportInputs& inputs, const DiagnosticsReportTexts& texts);

// One part without a label when the text fits; otherwise parts of at most kReportPartLimit
// characters, cut at line breaks where a line fits (a longer line is cut into pieces of its own),
// each preceded by its label and a line break.
QStringList splitLongText(const QString& text, const std::function<QString(int index, int total)>& label);

// The time at the start of a core log line ("2024/05/01 12:30:00 ..." in local time), in
// microseconds since the epoch like logLineTime; none for a line that does not begin so.
std::optional<qint64> xrayLogLineTime(const QString& line);
// The core log lines of the last hour before its newest stamped line, at most the last
// kReportCoreLogLines, joined; empty when the file is missing or unreadable.
QString readCoreErrorTail(const QString& path);

// Adds every string value of `value` (objects' values, lists' items, recursively; never keys) that
// is an IP address or a whole host name, trimmed and in lower case.
void collectUrlStrings(const Json& value, QSet<QString>& out);

}  // namespace vornak
