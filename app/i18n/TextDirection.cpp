#include "i18n/TextDirection.h"

namespace vornak::i18n {

namespace {

bool opensIsolate(QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; }

}  // namespace

StrongDirection firstStrongDirection(QStringView paragraph) {
    int isolates = 0;
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        const QChar c = paragraph[i];
        if (opensIsolate(c)) {
            ++isolates;
            continue;
        }
        if (c == kPopDirectionalIsolate) {
            if (isolates > 0) --isolates;
            continue;
        }
        if (isolates > 0) continue;
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < paragraph.size() && paragraph[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, paragraph[++i]);
        switch (QChar::direction(code)) {
        case QChar::DirL: return StrongDirection::leftToRight;
        case QChar::DirR:
        case QChar::DirAL: return StrongDirection::rightToLeft;
        default: break;
        }
    }
    return StrongDirection::none;
}

TextFlow textFlowFor(bool rightToLeftLocale) { return rightToLeftLocale ? TextFlow::rightToLeft : TextFlow::asWritten; }

QString isolatedValue(const QString& value) {
    if (value.isEmpty()) return value;
    return kFirstStrongIsolate + value + kPopDirectionalIsolate;
}

QString withRightToLeftParagraphs(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        const QStringView paragraph = QStringView(text).mid(start, end - start);
        // A paragraph with no strong character at all would fall back to left to right too.
        if (!paragraph.isEmpty() && firstStrongDirection(paragraph) != StrongDirection::rightToLeft) out += kRightToLeftMark;
        out += paragraph;
        if (end < text.size()) out += QLatin1Char('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace vornak::i18n
