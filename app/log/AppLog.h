#pragma once
// The app log "vornak-diag.log" in the application support folder: one line per entry, local time,
// two blanks, the text. Every file operation (append, read, prune) runs on one serial queue, so
// lines keep the order of the calls, a read never sees half a write and a prune never loses a line
// queued before it. Nothing here reports a failure or throws towards a caller.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

inline constexpr qint64 kAppLogLimitBytes = 262'144;

// Writes one line: the current local time (`formatLogTime`), two blanks, `text`. Returns at once.
void appLog(const QString& text);

// Queues one already formatted line. The returned task is the write's completion.
QCoro::Task<> appendLogLine(const QString& line);

// The log queue: `task` starts once every task queued before it has finished (well or not); its
// own result or failure comes back to this caller only.
QCoro::Task<> enqueueLogWrite(std::function<QCoro::Task<>()> task);

// The file's lines, read in queue order (empty when the file is missing or unreadable).
QCoro::Task<QStringList> readDiagLogLines();
// Keeps only the last hour before the newest stamped line.
QCoro::Task<> pruneAppLog();

// "yyyy-MM-ddTHH:mm:ss.mmm" plus three microsecond digits when the sub-millisecond part is not
// zero; no zone. Years outside 0..9999 get a sign and six digits.
QString formatLogTime(const QDateTime& localTime, int subMillisecondMicros);
// The log line for `text` at `epochMicros` (local time).
QString formatLogLine(qint64 epochMicros, const QString& text);

// Time of a physical log line, in microseconds since the epoch: the text before the first blank
// read as an ISO-8601 date-time; nothing when there is no such prefix.
std::optional<qint64> logLineTime(const QString& line);
// Parses an ISO-8601 date-time (date, optional "T" or blank and time with up to six fraction
// digits, optional "Z" or offset); local time when no zone is given.
std::optional<qint64> parseIsoDateTimeMicros(const QString& text);

using LineTimeFn = std::function<std::optional<qint64>(const QString&)>;
// From the first line within one hour of the newest stamped line, to the end.
QStringList logLinesOfLastHour(const QStringList& lines, const LineTimeFn& timeOf = logLineTime);
// logLinesOfLastHour, then at most the last `max` lines, joined with "\n".
QString recentLogLines(const QStringList& lines, int max, const LineTimeFn& timeOf = logLineTime);

// Cuts a text file back to its last limit/2 characters (UTF-16 units) when it is longer than
// `limitBytes` bytes, starting after the first line break at or after the cut when there is one.
// The kept part replaces the file through a new file; a path that is a link is left alone.
void trimFileTail(const QString& filePath, qint64 limitBytes);
// The same cut made in place (truncate, then write the kept part), for a file that another process
// keeps open for appending and lets nobody replace (see FileInPlace.h). True when it was cut.
bool trimFileTailInPlace(const QString& filePath, qint64 limitBytes);
// The part of a file's content that a cut keeps.
QByteArray keptTailOf(const QByteArray& whole, qint64 limitBytes);

// Reads a file as lines: UTF-8 with bad sequences replaced, split at "\n", "\r\n" or "\r"; a final
// break does not make an empty last line.
QStringList readTextLines(const QByteArray& bytes);

// Forgets the resolved file, so the next line resolves it again (tests change the support folder).
void resetAppLogFileForTests();

}  // namespace vornak
