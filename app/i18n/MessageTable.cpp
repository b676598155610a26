#include "i18n/MessageTable.h"

#include "i18n/LocaleRules.h"
#include "i18n/TextDirection.h"
#include "i18n/TextSettings.h"

#include <QStringList>
#include <cstring>

namespace vornak::i18n {

namespace {

constexpr int kEnglishColumn = 1;

const Arg* findArg(std::initializer_list<Arg> args, QStringView name) {
    for (const Arg& a : args)
        if (name == QLatin1String(a.name)) return &a;
    return nullptr;
}

const Arg* findArg(std::initializer_list<Arg> args, const char* name) {
    for (const Arg& a : args)
        if (QLatin1String(name) == QLatin1String(a.name)) return &a;
    return nullptr;
}

const WordForms* findWord(const MessageInfo& info, QStringView name) {
    for (int i = 0; i < info.wordCount; ++i)
        if (name == QLatin1String(info.words[i].name)) return &info.words[i];
    return nullptr;
}

}  // namespace

int partIndex(const MessageInfo& info, const char* part) {
    for (int i = 0; i < info.partCount; ++i)
        if (std::strcmp(info.parts[i].name, part) == 0) return i;
    return -1;
}

const char16_t* partText(const MessageInfo& info, int part, int column) {
    if (part < 0 || part >= info.partCount || column < 0 || column >= kTableLocales) return nullptr;
    return info.parts[part].text[column];
}

QString pickForm(QStringView forms, qint64 n, bool exactOne) {
    const auto list = forms.split(QLatin1Char('|'));
    if (list.size() >= 3) return pluralSlavic(n, list[0].toString(), list[1].toString(), list[2].toString());
    if (list.size() == 2) {
        if (exactOne) return (n == 1 ? list[0] : list[1]).toString();
        return pluralSpanish(n, list[0].toString(), list[1].toString());
    }
    return forms.toString();
}

bool hasColumnText(const MessageInfo& info, int column) {
    for (int p = 0; p < info.partCount; ++p)
        if (partText(info, p, column)) return true;
    return false;
}

const char* pluralPartName(const MessageInfo& info, int column, qint64 n) {
    // The forms must come from the same column as the text: a locale with one form of its own must
    // not pick up the English "other" part.
    if (!hasColumnText(info, column)) column = kEnglishColumn;
    auto has = [&](const char* name) { return partText(info, partIndex(info, name), column) != nullptr; };
    if (has("few")) {
        const QString form = pluralSlavic(n, QStringLiteral("one"), QStringLiteral("few"), QStringLiteral("many"));
        return form == QLatin1String("one") ? "one" : form == QLatin1String("few") ? "few" : "many";
    }
    if (has("other")) {
        const bool one = info.exactOne ? n == 1 : n == 1 || n == -1;
        return one ? "one" : "other";
    }
    return "one";
}

QString fillTemplate(QStringView tmpl, const MessageInfo& info, int column, std::initializer_list<Arg> args) {
    return fillTemplate(tmpl, info, column, args, TextFlow::asWritten);
}

QString fillTemplate(QStringView tmpl, const MessageInfo& info, int column, std::initializer_list<Arg> args,
                     TextFlow flow) {
    const bool rightToLeft = flow == TextFlow::rightToLeft;
    auto inserted = [rightToLeft](const QString& value) { return rightToLeft ? isolatedValue(value) : value; };
    QString out;
    out.reserve(tmpl.size() + 32);
    const Arg* pluralArg = info.plural ? findArg(args, info.plural) : nullptr;
    qsizetype i = 0;
    while (i < tmpl.size()) {
        const QChar c = tmpl[i];
        const qsizetype close = c == QLatin1Char('{') ? tmpl.indexOf(QLatin1Char('}'), i + 1) : -1;
        if (close < 0) {
            out += c;
            ++i;
            continue;
        }
        const QStringView inner = tmpl.mid(i + 1, close - i - 1);
        i = close + 1;
        if (inner.contains(QLatin1Char('|'))) {
            out += pickForm(inner, pluralArg && pluralArg->numeric ? *pluralArg->numeric : 0, info.exactOne);
        } else if (const Arg* a = findArg(args, inner)) {
            out += inserted(a->value);
        } else if (const WordForms* w = findWord(info, inner)) {
            const char16_t* forms = w->forms[column] ? w->forms[column] : w->forms[kEnglishColumn];
            const Arg* by = findArg(args, w->by);
            out += pickForm(forms ? QStringView(forms) : QStringView(), by && by->numeric ? *by->numeric : 0, info.exactOne);
        } else {
            const QString fixed = fixedValue(inner);
            out += fixed.isNull() ? QLatin1Char('{') + inner.toString() + QLatin1Char('}') : inserted(fixed);
        }
    }
    return rightToLeft ? withRightToLeftParagraphs(out) : out;
}

QString fixedValue(QStringView name) {
    const TextSettings& s = textSettings();
    if (name == QLatin1String("checkSite")) return s.checkSite;
    if (name == QLatin1String("exampleDomain")) return s.exampleDomain;
    if (name == QLatin1String("siteAddress")) return s.siteAddress;
    return QString();
}

QStringList placeholdersOf(QStringView tmpl) {
    QStringList out;
    qsizetype i = 0;
    while ((i = tmpl.indexOf(QLatin1Char('{'), i)) >= 0) {
        const qsizetype close = tmpl.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) break;
        const QStringView inner = tmpl.mid(i + 1, close - i - 1);
        if (!inner.contains(QLatin1Char('|'))) out << inner.toString();
        i = close + 1;
    }
    return out;
}

}  // namespace vornak::i18n
