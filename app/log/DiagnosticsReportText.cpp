/*
 * Lays out the diagnostics report as plain text, cuts long text into labelled parts, and prepares
 * two inputs: the last-hour tail of the core error log and the host names found in a JSON value.
 * The tail passes through the app log's own last-hour filter, which is handed a reader for the
 * core's different time stamp. Apart from the interface strings and the one file that is read,
 * results depend on the arguments alone.
 */
#include "log/DiagnosticsReportText.h"

#include "i18n/UiStrings.h"
#include "log/AppLog.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

namespace vornak {

DiagnosticsReportTexts DiagnosticsReportTexts::current() {
    const auto strings = currentStrings();
    // The callback keeps its own copy of `strings`, so it can still be called after this function
    // has returned.
    return {strings->diagMessageTitle(), strings->diagLogSeparator(), strings->diagLogEmpty(),
            [strings](int index, int total) { return strings->messagePartLabel(index, total); }};
}

QString composeDiagnosticsReport(const DiagnosticsReportInputs& in, const DiagnosticsReportTexts& texts) {
    QString out = texts.title;
    out += QStringLiteral("\nApp: ") + in.appVersion;
    out += QStringLiteral("\nXray: ") + in.xrayVersion;
    out += QStringLiteral("\nOS: windows\n");
    if (!in.summary.isEmpty()) out += in.summary + QLatin1Char('\n');
    out += QStringLiteral("--- app diag ---\n");
    out += in.appLogTail.isEmpty() ? QStringLiteral("(пусто)") : in.appLogTail;
    out += QLatin1Char('\n') + texts.logHeading + QLatin1Char('\n');
    out += in.coreErrorTail.isEmpty() ? texts.emptyLog : in.coreErrorTail;
    out += QStringLiteral("\n--- end ---");
    return out;
}

// The part limit is 24 below the single-part limit: a label of up to 23 characters plus its line
// break keeps a labelled part within 3800.
QStringList splitLongText(const QString& text, const std::function<QString(int, int)>& label) {
    if (text.size() <= kReportSinglePartLimit) return {text};
    QStringList parts;
    QString buffer;
    const auto close = [&] {
        if (!buffer.isEmpty()) parts << buffer;
        buffer.clear();
    };
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // A line of 8000 characters gives two pieces of 3776, and the remaining 448 go on into the
        // buffer. The buffer is closed first, so the earlier lines stay ahead of the pieces.
        while (line.size() > kReportPartLimit) {
            close();
            parts << line.left(kReportPartLimit).toString();
            line = line.mid(kReportPartLimit);
        }
        // The extra 1 counts the line break that would join this line to the buffer.
        if (buffer.size() + (buffer.isEmpty() ? 0 : 1) + line.size() > kReportPartLimit) close();
        if (!buffer.isEmpty()) buffer += QLatin1Char('\n');
        buffer += line;
    }
    close();
    if (parts.size() == 1) return parts;
    const int total = static_cast<int>(parts.size());
    for (int i = 0; i < total; ++i) parts[i] = label(i + 1, total) + QLatin1Char('\n') + parts[i];
    return parts;
}

std::optional<qint64> xrayLogLineTime(const QString& line) {
    static const QRegularExpression stamp(QStringLiteral(R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}))"));
    const auto m = stamp.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digit counts only: "2024/13/01 10:00:00" matches and is turned down here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

QString readCoreErrorTail(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
    return recentLogLines(readTextLines(file.readAll()), kReportCoreLogLines, xrayLogLineTime);
}

void collectUrlStrings(const Json& value, QSet<QString>& out) {
    static const QRegularExpression wholeName(
        QStringLiteral(R"(^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z][a-z0-9-]{0,22}[a-z0-9]$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (value.is_object()) {
        for (const auto& member : value.items()) collectUrlStrings(member.value(), out);
    } else if (value.is_array()) {
        for (const Json& item : value) collectUrlStrings(item, out);
    } else if (value.is_string()) {
        const QString text = qstr(value).trimmed();
        if (text.isEmpty()) return;
        // Both tests take the whole string, so a host name inside a longer URL is not collected.
        if (!QHostAddress(text).isNull() || wholeName.match(text).hasMatch()) out.insert(text.toLower());
    }
}

}  // namespace vornak
