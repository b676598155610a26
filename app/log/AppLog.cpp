#include "log/AppLog.h"

#include "common/AppPaths.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "log/FileInPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

namespace vornak {
namespace {

const QString kLogFileName = QStringLiteral("vornak-diag.log");
constexpr qint64 kHourMicros = 3'600'000'000LL;

SerialQueue& logQueue() {
    static SerialQueue queue;
    return queue;
}

// The file is resolved once; while the support folder is unknown nothing is kept and every line
// tries again.
std::optional<QString>& cachedLogFile() {
    static std::optional<QString> file;
    return file;
}

std::optional<QString> diagLogFile() {
    auto& cached = cachedLogFile();
    if (!cached) cached = AppPaths::supportFile(kLogFileName);
    return cached;
}

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLink(const QString& path) { return isLinkOrReparsePoint(QFile::encodeName(path).toStdString()); }

// A save file writes through a link into whatever it points to: a link is left alone.
bool rewriteFile(const QString& path, const QByteArray& bytes) {
    if (isLink(path)) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QCoro::Task<> writeDiagLogLine(QString line) {
    try {
        const auto path = diagLogFile();
        if (!path) co_return;
        QDir().mkpath(QFileInfo(*path).absolutePath());
        QFile f(*path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) co_return;
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        const bool written = f.write(bytes) == bytes.size() && f.flush();
        f.close();
        if (written) trimFileTail(*path, kAppLogLimitBytes);
    } catch (...) {
        // The line is lost; the queue goes on.
    }
}

}  // namespace

void resetAppLogFileForTests() { cachedLogFile().reset(); }

QString formatLogTime(const QDateTime& t, int subMillisecondMicros) {
    const QDate d = t.date();
    const QTime tm = t.time();
    const int year = d.year();
    QString out;
    if (year >= 0 && year <= 9999) {
        out = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    } else {
        out = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
              QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
    }
    out += QStringLiteral("-%1-%2T%3:%4:%5.%6")
               .arg(d.month(), 2, 10, QLatin1Char('0'))
               .arg(d.day(), 2, 10, QLatin1Char('0'))
               .arg(tm.hour(), 2, 10, QLatin1Char('0'))
               .arg(tm.minute(), 2, 10, QLatin1Char('0'))
               .arg(tm.second(), 2, 10, QLatin1Char('0'))
               .arg(tm.msec(), 3, 10, QLatin1Char('0'));
    if (subMillisecondMicros != 0) out += QStringLiteral("%1").arg(subMillisecondMicros, 3, 10, QLatin1Char('0'));
    return out;
}

QString formatLogLine(qint64 epochMicros, const QString& text) {
    const qint64 ms = floorDiv(epochMicros, 1000);
    const int micros = static_cast<int>(epochMicros - ms * 1000);
    return formatLogTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), micros) + QStringLiteral("  ") + text;
}

std::optional<qint64> parseIsoDateTimeMicros(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)? ?([zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!time.isValid()) return std::nullopt;
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const qint64 fractionMicros = fraction.toLongLong();
    const QString zone = m.captured(8);
    qint64 ms = 0;
    if (zone.isEmpty()) {
        ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    } else {
        ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
        if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
            const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
            const QString digits = zone.mid(1).remove(QLatin1Char(':'));
            const int offsetMinutes = digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt();
            ms -= sign * static_cast<qint64>(offsetMinutes) * 60'000;
        }
    }
    return ms * 1000 + fractionMicros;
}

std::optional<qint64> logLineTime(const QString& line) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space <= 0) return std::nullopt;
    return parseIsoDateTimeMicros(line.left(space));
}

QStringList logLinesOfLastHour(const QStringList& lines, const LineTimeFn& timeOf) {
    std::optional<qint64> newest;
    for (qsizetype i = lines.size() - 1; i >= 0 && !newest; --i) newest = timeOf(lines[i]);
    if (!newest) return lines;
    const qint64 cutOff = *newest - kHourMicros;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto t = timeOf(lines[i]);
        if (t && *t >= cutOff) return lines.mid(i);
    }
    return {};
}

QString recentLogLines(const QStringList& lines, int max, const LineTimeFn& timeOf) {
    const QStringList recent = logLinesOfLastHour(lines, timeOf);
    const qsizetype from = std::max<qsizetype>(0, recent.size() - std::max(max, 0));
    return recent.mid(from).join(QLatin1Char('\n'));
}

QByteArray keptTailOf(const QByteArray& whole, qint64 limitBytes) {
    const QString text = QString::fromUtf8(whole);  // malformed sequences become U+FFFD
    const qsizetype n = text.size();
    const qsizetype keep = static_cast<qsizetype>(limitBytes / 2);
    const qsizetype cut = n < keep ? 0 : n - keep;
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), cut);
    const qsizetype start = (lineBreak >= 0 && lineBreak + 1 < n) ? lineBreak + 1 : cut;
    return QStringView(text).mid(start).toUtf8();
}

void trimFileTail(const QString& filePath, qint64 limitBytes) {
    if (isLink(filePath)) return;
    QFile f(filePath);
    if (!f.exists() || f.size() <= limitBytes) return;
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray whole = f.readAll();
    f.close();
    rewriteFile(filePath, keptTailOf(whole, limitBytes));
}

bool trimFileTailInPlace(const QString& filePath, qint64 limitBytes) {
    const InPlaceCut outcome =
        cutFileInPlace(QFile::encodeName(filePath).toStdString(), limitBytes, [limitBytes](const std::string& whole) {
            return keptTailOf(QByteArray::fromRawData(whole.data(), static_cast<qsizetype>(whole.size())), limitBytes)
                .toStdString();
        });
    return outcome == InPlaceCut::cut;
}

QStringList readTextLines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.isEmpty()) return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QCoro::Task<> enqueueLogWrite(std::function<QCoro::Task<>()> task) { return logQueue().enqueue<void>(std::move(task)); }

QCoro::Task<> appendLogLine(const QString& line) {
    return enqueueLogWrite([line]() { return writeDiagLogLine(line); });
}

void appLog(const QString& text) {
    QString line = formatLogLine(clock().epochMicros(), text);
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The queue belongs to the UI thread; a line from another thread is handed over to it.
        QMetaObject::invokeMethod(
            app, [line = std::move(line)]() { detach(appendLogLine(line)); }, Qt::QueuedConnection);
        return;
    }
    detach(appendLogLine(line));
}

QCoro::Task<QStringList> readDiagLogLines() {
    return logQueue().enqueue<QStringList>([]() -> QCoro::Task<QStringList> {
        try {
            const auto path = diagLogFile();
            if (!path) co_return QStringList{};
            QFile f(*path);
            if (!f.exists() || !f.open(QIODevice::ReadOnly)) co_return QStringList{};
            co_return readTextLines(f.readAll());
        } catch (...) {
            co_return QStringList{};
        }
    });
}

QCoro::Task<> pruneAppLog() {
    return enqueueLogWrite([]() -> QCoro::Task<> {
        try {
            const auto path = diagLogFile();
            if (!path) co_return;
            QFile f(*path);
            if (!f.exists() || !f.open(QIODevice::ReadOnly)) co_return;
            const QStringList lines = readTextLines(f.readAll());
            f.close();
            const QStringList kept = logLinesOfLastHour(lines);
            if (kept.size() == lines.size()) co_return;
            const QString text = kept.isEmpty() ? QString() : kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
            rewriteFile(*path, text.toUtf8());
        } catch (...) {
        }
    });
}

}  // namespace vornak
