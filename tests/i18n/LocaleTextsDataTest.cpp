// Checks over the texts of the six further locales as they stand in the data files: each message
// has its own text or says on purpose that it shows the English one, inserts exactly the values
// of the English text, agrees with counts by its locale's rule, and is written in its locale's
// script, quotation marks and punctuation, keeps no English words, and keeps controls (buttons,
// badges, chips) near the English width. Reading the files themselves (not the generated tables) keeps the
// "same as English" mark visible, which the tables drop.
#include "i18n/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The macro has to expand to a string literal, since it is joined to the path by the compiler. The
// tests therefore read the source tree at run time.
const QString kDataDir = QStringLiteral(VORNAK_SOURCE_DIR "/app/i18n/data");
// English and Russian are left out: English is the text the others are measured against, and
// Russian serves only to detect texts copied from it.
const QStringList kFurther = {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("uk"),
                              QStringLiteral("tr"),      QStringLiteral("fa"),      QStringLiteral("es")};

struct Message {
    QString file;
    QJsonObject data;
    QString key() const { return data.value(QLatin1String("key")).toString(); }
    // A message from app_localizations.json is the one kind that may lack a zh-Hant text without
    // being marked, so the file name is kept with each message.
    bool uiStrings() const { return !file.endsWith(QLatin1String("app_localizations.json")); }
};

QJsonObject readJson(const QString& path) {
    QFile f(path);
    // A file that cannot be opened, or does not parse as a JSON object, gives an empty object, so
    // it adds no messages instead of stopping the run.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

const QList<Message>& messages() {
    // Read once, on the first call, and shared by all tests; the returned reference stays valid
    // until the program ends. Files are taken in name order, so failures come in the same order on
    // each run. The glossary is skipped because it holds names, not messages.
    static const QList<Message> all = [] {
        QList<Message> out;
        for (const QString& name : QDir(kDataDir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            if (name == QLatin1String("glossary.json")) continue;
            for (const QJsonValue& m : readJson(kDataDir + QLatin1Char('/') + name).value(QLatin1String("messages")).toArray())
                out.append({name, m.toObject()});
        }
        return out;
    }();
    return all;
}

// Names and units written in Latin letters in every locale.
const QStringList& latinNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const QJsonValue& v : readJson(kDataDir + QStringLiteral("/glossary.json")).value(QLatin1String("same")).toArray())
            out << v.toString();
        // Longest first, so "IPv6" goes before "IP" when they are cut out.
        std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return out;
    }();
    return names;
}

// The parts of a locale's text by name ("" for a plain text); empty when the locale has none.
QMap<QString, QString> partsOf(const QJsonObject& m, const QString& locale) {
    // A text is either one string, stored under the empty name, or an object with one entry per
    // part; toObject() on a string is empty, so the two cases never mix. QMap keeps its keys
    // sorted, and the comparison of plural parts in CountsAgreeByEachLocalesRule relies on that
    // order.
    QMap<QString, QString> out;
    const QJsonValue v = m.value(locale);
    if (v.isString()) out.insert(QString(), v.toString());
    const QJsonObject parts = v.toObject();
    for (auto it = parts.begin(); it != parts.end(); ++it) out.insert(it.key(), it.value().toString());
    return out;
}

bool isPluralPart(const QString& name) {
    return name == QLatin1String("one") || name == QLatin1String("few") || name == QLatin1String("many") ||
           name == QLatin1String("other");
}

QStringList listOf(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& x : v.toArray()) out << x.toString();
    return out;
}

QStringList sameMarks(const QJsonObject& m) { return listOf(m.value(QLatin1String("sameAsEnglish"))); }

// Form counts of the inline groups {a|b|c} of a text.
QList<int> inlineGroups(const QString& t) {
    QList<int> out;
    // Matches braces that hold at least one bar and no inner braces. "{day|days}" counts as 2,
    // while "{days}" has no bar and adds nothing. Empty forms count too: "{|s}" is 2.
    static const QRegularExpression group(QStringLiteral("\\{([^{}]*\\|[^{}]*)\\}"));
    for (auto it = group.globalMatch(t); it.hasNext();) out << it.next().captured(1).split(QLatin1Char('|')).size();
    return out;
}

// Parameters and fixed values inserted by a text, each as often as it stands there, minus the
// values the locale leaves out on purpose.
QStringList insertedValues(const QJsonObject& m, const QString& text, const QString& locale) {
    QSet<QString> shared;
    // A parameter may carry more after a colon; only the part before the first colon is the name
    // that stands in the text.
    for (const QString& p : listOf(m.value(QLatin1String("params")))) shared.insert(p.section(QLatin1Char(':'), 0, 0));
    for (const QString& f : listOf(m.value(QLatin1String("fixed")))) shared.insert(f);
    const QStringList omitted = listOf(m.value(QLatin1String("omits")).toObject().value(locale));
    QStringList out;
    // Names that are neither parameters nor fixed values, such as named words, are passed over,
    // because this comparison is about values alone. Repeats are kept, so a value inserted twice
    // in one text and once in the other is a difference.
    for (const QString& name : vornak::i18n::placeholdersOf(text))
        if (shared.contains(name) && !omitted.contains(name)) out << name;
    // Sorted because word order differs between languages: the same values in another order must
    // compare equal.
    out.sort();
    return out;
}

// Every word a text shows: its own words, the forms of its inline groups and of its named words.
QString shownWords(const QJsonObject& m, const QString& text, const QString& locale) {
    static const QRegularExpression group(QStringLiteral("\\{([^{}]*\\|[^{}]*)\\}"));
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}|]*\\}"));
    QString out = text;
    // Unwraps a group but keeps its forms and bars, so "{n} {day|days}" becomes "{n} day|days"
    // and, once the placeholders are cut at the end, " day|days". The forms stay visible to the
    // script checks, while the names of placeholders, which are Latin letters, do not.
    out.replace(group, QStringLiteral("\\1"));
    const QJsonObject words = m.value(QLatin1String("words")).toObject();
    for (auto it = words.begin(); it != words.end(); ++it)
        if (text.contains(QLatin1Char('{') + it.key() + QLatin1Char('}')))
            out += QLatin1Char(' ') + it.value().toObject().value(locale).toString();
    // Comes after the named words are added, so placeholders inside their forms are cut out as
    // well.
    return out.remove(placeholder);
}

// Whether the text of a message changes with a count in this locale.
bool agreesWithCount(const QJsonObject& m, const QString& locale) {
    const auto parts = partsOf(m, locale);
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        // A part named "one" proves nothing by itself, since locales with a single form keep their
        // whole text under that name. It takes a second form: another part, an inline group, or a
        // named word with a bar.
        if (it.key() == QLatin1String("other") || it.key() == QLatin1String("few")) return true;
        if (!inlineGroups(it.value()).isEmpty()) return true;
    }
    const QJsonObject words = m.value(QLatin1String("words")).toObject();
    for (auto it = words.begin(); it != words.end(); ++it)
        if (it.value().toObject().value(locale).toString().contains(QLatin1Char('|'))) return true;
    return false;
}

std::string where(const Message& m, const QString& locale) { return (m.key() + QLatin1Char(' ') + locale).toStdString(); }

}  // namespace

TEST(LocaleTextsDataTest, EveryMessageHasItsOwnTextOrSaysItShowsTheEnglish) {
    // Without messages the loops in these tests would run zero times and pass, so an empty data
    // set stops the test here and shows the directory that was read.
    ASSERT_FALSE(messages().isEmpty()) << kDataDir.toStdString();
    for (const Message& m : messages()) {
        const QStringList same = sameMarks(m.data);
        for (const QString& mark : same) { EXPECT_TRUE(kFurther.contains(mark)) << where(m, mark) << " is no further locale"; }
        const auto en = partsOf(m.data, QStringLiteral("en"));
        for (const QString& locale : kFurther) {
            const auto own = partsOf(m.data, locale);
            // The tray's Traditional Chinese falls back to its Simplified texts, not to English.
            const bool inherits = !m.uiStrings() && locale == QLatin1String("zh-Hant");
            // Three states are told apart in this order: marked the same as English, which must
            // have no text; no text and no mark, which only an inheriting zh-Hant may have; and a
            // text of its own, which goes on to the checks below.
            if (same.contains(locale)) {
                EXPECT_TRUE(own.isEmpty()) << where(m, locale) << ": marked the same as English, yet has a text";
                continue;
            }
            if (own.isEmpty()) {
                EXPECT_TRUE(inherits) << where(m, locale) << ": no text";
                continue;
            }
            // Plural parts are left out, because a locale may rightly have others than English: a
            // Chinese text has only "one" where English has "one" and "other". All other parts of
            // the English message must be there.
            for (auto it = en.begin(); it != en.end(); ++it)
                if (!isPluralPart(it.key())) { EXPECT_TRUE(own.contains(it.key())) << where(m, locale) << " lacks " << it.key().toStdString(); }
            // A text made up mostly of placeholders can equal the English one and still read
            // differently, if the named words it inserts have forms for this locale. Such a text
            // is not taken for a copy, neither of the English nor of the Russian.
            const bool ownWords = [&] {
                const QJsonObject words = m.data.value(QLatin1String("words")).toObject();
                for (auto it = words.begin(); it != words.end(); ++it)
                    if (it.value().toObject().contains(locale)) return true;
                return false;
            }();
            EXPECT_FALSE(own == en && !ownWords) << where(m, locale) << ": a copy of the English text; mark it sameAsEnglish";
            // Ukrainian is not in the list, so a Ukrainian text that equals the Russian one is
            // accepted.
            static const QStringList otherScripts = {QStringLiteral("es"), QStringLiteral("tr"), QStringLiteral("zh-Hans"),
                                                     QStringLiteral("zh-Hant"), QStringLiteral("fa")};
            if (otherScripts.contains(locale)) {
                EXPECT_FALSE(own == partsOf(m.data, QStringLiteral("ru")) && !ownWords) << where(m, locale) << ": the Russian text";
            }
        }
    }
}

TEST(LocaleTextsDataTest, EachLocaleInsertsExactlyTheValuesOfTheEnglishText) {
    for (const Message& m : messages()) {
        const auto en = partsOf(m.data, QStringLiteral("en"));
        for (const QString& locale : kFurther) {
            const auto own = partsOf(m.data, locale);
            for (auto it = own.begin(); it != own.end(); ++it) {
                // Plural parts all insert what the English singular does.
                const QString enText = en.value(isPluralPart(it.key()) ? QStringLiteral("one") : it.key());
                // Both sides are filtered with the same locale, so a value it omits on purpose is
                // dropped from the English list as well. Joined into one string, the lists show up
                // readably when they differ.
                EXPECT_EQ(insertedValues(m.data, it.value(), locale).join(QLatin1Char(' ')).toStdString(),
                          insertedValues(m.data, enText, locale).join(QLatin1Char(' ')).toStdString())
                    << where(m, locale) << " part '" << it.key().toStdString() << "'";
            }
        }
    }
}

TEST(LocaleTextsDataTest, CountsAgreeByEachLocalesRule) {
    struct Rule {
        QString locale;
        int forms;            // forms of an inline group or a named word
        QStringList parts;    // plural parts a message split by count has
        bool followsEnglish;  // changes with a count wherever the English text does
    };
    // The part names have to stand in alphabetical order, because they are compared as a list with
    // names read from a sorted map: few, many, one.
    const Rule rules[] = {
        {QStringLiteral("uk"), 3, {QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("one")}, true},
        {QStringLiteral("es"), 2, {QStringLiteral("one"), QStringLiteral("other")}, true},
        {QStringLiteral("zh-Hans"), 1, {QStringLiteral("one")}, false},
        {QStringLiteral("zh-Hant"), 1, {QStringLiteral("one")}, false},
        {QStringLiteral("tr"), 1, {QStringLiteral("one")}, false},
        {QStringLiteral("fa"), 1, {QStringLiteral("one")}, false},
    };
    for (const Message& m : messages()) {
        for (const Rule& r : rules) {
            const auto own = partsOf(m.data, r.locale);
            if (own.isEmpty()) continue;
            QStringList pluralParts;
            for (auto it = own.begin(); it != own.end(); ++it) {
                if (isPluralPart(it.key())) pluralParts << it.key();
                // A group always has two forms or more, so expecting 0 makes any group fail in a
                // locale with a single form. For Ukrainian a group of two fails against the 3 its
                // rule asks for.
                for (int n : inlineGroups(it.value())) EXPECT_EQ(n, r.forms == 1 ? 0 : r.forms) << where(m, r.locale);
            }
            // Checked only when the message is split by count; a plain text has no plural parts.
            // The whole set must be there, so a Ukrainian message with "one" and "few" but no
            // "many" fails.
            if (!pluralParts.isEmpty()) { EXPECT_EQ(pluralParts, r.parts) << where(m, r.locale); }
            const QJsonObject words = m.data.value(QLatin1String("words")).toObject();
            for (auto it = words.begin(); it != words.end(); ++it) {
                const QJsonObject forms = it.value().toObject();
                // A word without a bar splits into one piece, which is what the single-form
                // locales need: one form in Turkish, two in Spanish, three in Ukrainian.
                if (forms.contains(r.locale)) { EXPECT_EQ(forms.value(r.locale).toString().split(QLatin1Char('|')).size(), r.forms) << where(m, r.locale); }
            }
            // This holds in one direction only: Ukrainian and Spanish may change with a count
            // where the English does not, but not the other way round.
            if (r.followsEnglish && agreesWithCount(m.data, QStringLiteral("en"))) {
                EXPECT_TRUE(agreesWithCount(m.data, r.locale)) << where(m, r.locale) << ": the English agrees with the count, this text does not";
            }
        }
    }
}

TEST(LocaleTextsDataTest, TextsUseTheirLocalesScriptDigitsAndQuotes) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // Covers the Arabic-Indic, the Persian and the full-width digits.
    static const QRegularExpression otherDigits(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}\\x{FF10}-\\x{FF19}]"));
    static const QRegularExpression russianOnly(QStringLiteral("[ыэъёЫЭЪЁ]"));
    // The Arabic yeh (U+064A) and kaf (U+0643) look much like the Persian letters U+06CC and
    // U+06A9 but are other characters, so the difference is hard to spot by eye.
    static const QRegularExpression arabicYehKaf(QStringLiteral("[\\x{064A}\\x{0643}]"));
    // Characters written differently in the two Chinese scripts that a conversion tends to miss.
    const QString simplifiedOnly = QStringLiteral("们这说设网连络动务选择开关户账码应时间载试题认证机个实线页钮让请显为发现无级变过还后从经数据统计区国对单护险号长买费订阅续结语图标隐删复样点击转换达导处带帮电视频录历记细节项终资总签");
    const QString traditionalOnly = QStringLiteral("們這說設網連絡動務選擇開關戶賬碼應時間載試題認證機個實線頁鈕讓請顯為發現無級變過還後從經數據統計區國對單護險號長買費訂閱續結語圖標隱刪複樣點擊轉換達導處帶幫電視頻錄歷記細節項終資總簽");
    struct Quotes {
        QString locale;
        QString own;
    };
    const Quotes quoteRules[] = {
        {QStringLiteral("uk"), QStringLiteral("«»")},      {QStringLiteral("tr"), QStringLiteral("«»")},
        {QStringLiteral("fa"), QStringLiteral("«»")},      {QStringLiteral("es"), QStringLiteral("“”")},
        {QStringLiteral("zh-Hans"), QStringLiteral("「」")}, {QStringLiteral("zh-Hant"), QStringLiteral("「」")},
    };
    const QString allQuotes = QStringLiteral("«»“”„「」\"");
    for (const Message& m : messages()) {
        for (const Quotes& q : quoteRules) {
            const QString& locale = q.locale;
            const auto own = partsOf(m.data, locale);
            for (const QString& text : own) {
                const QString words = shownWords(m.data, text, locale);
                EXPECT_FALSE(otherDigits.match(words).hasMatch()) << where(m, locale) << ": digits are ASCII in every locale";
                // Looks at the text itself, without the forms of its named words. The straight
                // quote and the low „ belong to no locale's own pair, so they fail everywhere.
                for (QChar c : allQuotes)
                    if (!q.own.contains(c)) { EXPECT_FALSE(text.contains(c)) << where(m, locale) << ": quote " << QString(c).toStdString(); }
                if (locale != QLatin1String("uk")) { EXPECT_FALSE(cyrillic.match(words).hasMatch()) << where(m, locale) << ": Cyrillic"; }
                // Spanish and Turkish are written in Latin letters, so the search for Latin
                // letters below would reject every text. English words left in them are looked for
                // in TextsHaveNoLeftoversOrForeignPunctuation.
                if (locale == QLatin1String("es") || locale == QLatin1String("tr")) continue;
                QString rest = words;
                // Relies on the names being sorted longest first: with "IP" cut before "IPv6", the
                // "v" would stay behind and be reported as a Latin word. The match is
                // case-sensitive, so a name spelled with other capitals is reported.
                for (const QString& name : latinNames()) rest.remove(name);
                EXPECT_FALSE(latin.match(rest).hasMatch()) << where(m, locale) << ": Latin words left: " << rest.toStdString();
                if (locale == QLatin1String("uk")) { EXPECT_FALSE(russianOnly.match(words).hasMatch()) << where(m, locale) << ": a Russian letter"; }
                if (locale == QLatin1String("fa")) { EXPECT_FALSE(arabicYehKaf.match(words).hasMatch()) << where(m, locale) << ": Arabic yeh or kaf"; }
                const QString& foreign = locale == QLatin1String("zh-Hans") ? traditionalOnly
                                         : locale == QLatin1String("zh-Hant") ? simplifiedOnly
                                                                              : QString();
                for (QChar c : words)
                    if (foreign.contains(c)) { ADD_FAILURE() << where(m, locale) << ": " << QString(c).toStdString() << " belongs to the other Chinese script"; }
            }
        }
    }
}

namespace {

// Display width in Latin letters: a Han or full-width character takes two, joiners and combining
// marks none, an inserted value two (a short number).
int displayWidth(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}|]*\\}"));
    QString t = text;
    // Each placeholder becomes two digits whatever its name, so "{days} d" is measured as "00 d"
    // and gives 4.
    t.replace(placeholder, QStringLiteral("00"));
    int width = 0;
    // Walks UTF-16 units, not whole characters: one outside the basic plane, such as an emoji,
    // comes as two units of width 1 and so also counts as 2.
    for (QChar c : t) {
        const ushort u = c.unicode();
        if (c.category() == QChar::Other_Format || c.category() == QChar::Mark_NonSpacing) continue;
        const bool wide = (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xFF00 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

// The widest a further locale's text of a control may be beside the English one: about 30 % more,
// and a few letters more for the shortest words (a button has more room than a badge).
int widestAllowed(const QString& kind, int englishWidth) {
    const int slack = kind == QLatin1String("button") ? 5 : 4;
    // The fixed slack decides for short words and the percentage for long ones. A button of width
    // 6 may grow to 11, since 6 + 5 is more than 7.8 rounded up to 8; at width 18 the limit is 24,
    // since 23.4 rounded up is more than 18 + 5.
    return std::max(static_cast<int>(std::ceil(englishWidth * 1.3)), englishWidth + slack);
}

// Letters of a text outside its placeholders.
QStringList wordsOf(const QString& text) {
    // Unlike the pattern in displayWidth, this one allows a bar, so an inline group is cut out
    // whole together with its forms.
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]*\\}"));
    // Both apostrophes, straight and curly, are part of a word, so "don't" stays in one piece and
    // can be found in the English list.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\x{2019}']+"));
    QString t = text;
    // A space takes the placeholder's place, so that the letters on its two sides do not run
    // together into one word.
    t.replace(placeholder, QStringLiteral(" "));
    QStringList out;
    for (auto it = word.globalMatch(t); it.hasNext();) out << it.next().captured(0);
    return out;
}

// English words that are no words of Spanish or Turkish: a text holding one kept part of the
// English sentence it was translated from.
QStringList englishLeftovers(const QString& text) {
    // Entries have to be in lower case with a straight apostrophe, because the lookup below brings
    // each word of the text into that shape first. They match whole words only, so "listeleri" is
    // not caught by "list".
    static const QSet<QString> english = [] {
        QSet<QString> out;
        for (const QString& w : QStringLiteral(
                 "the and of to your you with for please tap try again is are it this that will can on off not be we our "
                 "from by settings setting server servers download open check sign account update connect connected "
                 "connection failed loading retry cancel close save delete password country countries device devices "
                 "network data traffic subscription support payment here there now later only all any some when while "
                 "what which who how more less left days day hours minutes free trial top up purchase buy turn mode list "
                 "lists rule rules don't won't can't couldn't isn't it's we'll you're").split(QLatin1Char(' ')))
            out.insert(w);
        return out;
    }();
    QStringList out;
    for (const QString& w : wordsOf(text))
        if (english.contains(w.toLower().replace(QChar(0x2019), QLatin1Char('\'')))) out << w;
    return out;
}

// Each question of a Spanish text opens with ¿ in its own sentence.
bool spanishQuestionsOpen(const QString& text) {
    // The lookbehind leaves the closing mark with its sentence. "¿Listo? No carga?" splits into
    // "¿Listo?" and "No carga?", and the second is reported although the text does hold a ¿.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?\\x{2026}])\\s+|\\n"));
    for (const QString& sentence : text.split(sentenceEnd))
        if (sentence.contains(QLatin1Char('?')) && !sentence.contains(QChar(0x00BF))) return false;
    return true;
}

// A comma of the Latin alphabet in a Chinese text (a thousands separator between digits aside).
bool chineseHalfWidthComma(const QString& text) {
    // Either half is enough: a comma with no digit after it, or with none before it. Only a comma
    // between two digits passes, as in "1,000 GB".
    static const QRegularExpression comma(QStringLiteral(",(?!\\d)|(?<!\\d),"));
    return comma.match(text).hasMatch();
}

bool chineseSpacedSlash(const QString& text) { return text.contains(QLatin1String(" /")) || text.contains(QLatin1String("/ ")); }

bool persianLatinQuestionMark(const QString& text) { return text.contains(QLatin1Char('?')); }

bool threeDots(const QString& text) { return text.contains(QLatin1String("...")); }

// Turkish buttons speak in the plain imperative; the polite -in ending belongs to sentences.
bool turkishPoliteControl(const QString& text) {
    static const QRegularExpression polite(QStringLiteral("(in|\\x{0131}n|un|\\x{00FC}n)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the last word counts, since the verb closes a Turkish sentence. "Bize yazın" is caught,
    // while "Satın al" passes: its "Satın" has the ending but is not last. A text without words is
    // not reported.
    const QStringList words = wordsOf(text);
    return !words.isEmpty() && polite.match(words.last()).hasMatch();
}

// Spanish addressing the person with a gendered adjective ("estás protegido").
bool spanishGenderedAddress(const QString& text) {
    // Needs a verb in the second person with a word in -o, -a, -os or -as right after it. "tu
    // conexión está protegida" passes because "está" lacks the s, and "Estás en la lista" because
    // "en" has no such ending.
    static const QRegularExpression gendered(QStringLiteral("\\b(est\\x{00E1}s|eres|estabas)\\s+\\p{L}+(o|a|os|as)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return gendered.match(text).hasMatch();
}

// Every name a message's texts may insert: its parameters, word forms, fixed values and slots.
QSet<QString> knownInsertions(const QJsonObject& m) {
    // Wider than the set in insertedValues: slots and named words are accepted here as known
    // names, though they are not compared with the English text there.
    QSet<QString> out;
    for (const QString& p : listOf(m.value(QLatin1String("params")))) out.insert(p.section(QLatin1Char(':'), 0, 0));
    for (const QString& f : listOf(m.value(QLatin1String("fixed")))) out.insert(f);
    for (const QString& s : listOf(m.value(QLatin1String("slots")))) out.insert(s);
    const QJsonObject words = m.value(QLatin1String("words")).toObject();
    for (auto it = words.begin(); it != words.end(); ++it) out.insert(it.key());
    return out;
}

// Every text a locale shows for a message: its parts and its word forms.
QStringList allTextsOf(const QJsonObject& m, const QString& locale) {
    QStringList out = partsOf(m, locale).values();
    const QJsonObject words = m.value(QLatin1String("words")).toObject();
    // A named word comes as one text with its bars, such as "a|b", and only if it has an entry for
    // this locale.
    for (auto it = words.begin(); it != words.end(); ++it)
        if (it.value().toObject().contains(locale)) out << it.value().toObject().value(locale).toString();
    return out;
}

}  // namespace

// Runs the finders on texts with a known answer. The data tests expect them to find nothing, so a
// finder that never fires would pass there unnoticed; the bad examples rule that out, and the good
// ones guard against false alarms.
TEST(LocaleTextsDataTest, FaultFindersCatchTheFaultsTheyAreFor) {
    struct Case {
        const char* name;
        // True means a fault. Helpers that answer in another way, with a list of words or with
        // true for a correct text, are wrapped in a lambda that turns the answer round.
        std::function<bool(const QString&)> faulty;
        QStringList bad;
        QStringList good;
    };
    const Case cases[] = {
        {"English leftover", [](const QString& t) { return !englishLeftovers(t).isEmpty(); },
         {QStringLiteral("Abre los settings"), QStringLiteral("Sunucuya connect edilemedi"), QStringLiteral("Inténtalo again")},
         {QStringLiteral("Abre los ajustes de VPN"), QStringLiteral("Site listeleri elle indirilir"), QStringLiteral("Geçit veriyor")}},
        {"Spanish question without ¿", [](const QString& t) { return !spanishQuestionsOpen(t); },
         {QStringLiteral("No carga?"), QStringLiteral("Listo. No carga?"), QStringLiteral("¿Listo? No carga?")},
         {QStringLiteral("¿No carga?"), QStringLiteral("Listo. ¿No carga?"), QStringLiteral("Sin preguntas.")}},
        {"half-width comma in Chinese", chineseHalfWidthComma,
         {QStringLiteral("移动网络,限额"), QStringLiteral("移动网络, 限额")}, {QStringLiteral("移动网络，限额"), QStringLiteral("1,000 GB")}},
        {"spaced slash in Chinese", chineseSpacedSlash,
         {QStringLiteral("{used} / {total}"), QStringLiteral("{used}/ {total}")}, {QStringLiteral("{used}/{total}台设备")}},
        {"Latin question mark in Persian", persianLatinQuestionMark,
         {QStringLiteral("باز نمی‌شود?")}, {QStringLiteral("باز نمی‌شود؟")}},
        {"three dots for an ellipsis", threeDots, {QStringLiteral("Obteniendo...")}, {QStringLiteral("Obteniendo…")}},
        {"polite Turkish button", turkishPoliteControl,
         {QStringLiteral("Bize yazın"), QStringLiteral("Mobil ağınızı kontrol edin")},
         {QStringLiteral("Bize yaz"), QStringLiteral("Satın al"), QStringLiteral("Ayrıntılar")}},
        {"gendered Spanish address", spanishGenderedAddress,
         {QStringLiteral("Listo — estás protegido"), QStringLiteral("¿No estás segura?")},
         {QStringLiteral("Listo — tu conexión está protegida"), QStringLiteral("Estás en la lista")}},
    };
    for (const Case& c : cases) {
        for (const QString& t : c.bad) { EXPECT_TRUE(c.faulty(t)) << c.name << ": " << t.toStdString(); }
        for (const QString& t : c.good) { EXPECT_FALSE(c.faulty(t)) << c.name << ": " << t.toStdString(); }
    }
    EXPECT_EQ(displayWidth(QStringLiteral("检查")), 4);
    // Six letters and five around a zero-width non-joiner, which adds nothing: 11.
    EXPECT_EQ(displayWidth(QStringLiteral("اشتراک\u200Cگذاری")), 11);
    EXPECT_EQ(displayWidth(QStringLiteral("{days} d")), 4);
}

TEST(LocaleTextsDataTest, TextsHaveNoLeftoversOrForeignPunctuation) {
    for (const Message& m : messages()) {
        const QSet<QString> known = knownInsertions(m.data);
        for (const QString& locale : kFurther) {
            for (const QString& text : allTextsOf(m.data, locale)) {
                // Catches a misspelled or translated placeholder name, including one inside a
                // named word, which the comparison of inserted values passes over.
                for (const QString& name : vornak::i18n::placeholdersOf(text))
                    EXPECT_TRUE(known.contains(name)) << where(m, locale) << ": unknown {" << name.toStdString() << "}";
                if (locale == QLatin1String("es") || locale == QLatin1String("tr")) {
                    // Compared as a joined string instead of by isEmpty(), so a failure prints the
                    // words that were found.
                    EXPECT_EQ(englishLeftovers(text).join(QLatin1Char(' ')).toStdString(), "") << where(m, locale) << ": English words";
                }
                EXPECT_FALSE(threeDots(text)) << where(m, locale) << ": ... instead of …";
                if (locale == QLatin1String("es")) {
                    EXPECT_TRUE(spanishQuestionsOpen(text)) << where(m, locale) << ": a question without ¿";
                    EXPECT_FALSE(spanishGenderedAddress(text)) << where(m, locale) << ": addresses the person with a gender";
                }
                // Only buttons are held to the plain imperative; other messages may use the polite
                // form.
                if (locale == QLatin1String("tr") && m.data.value(QLatin1String("kind")).toString() == QLatin1String("button")) {
                    EXPECT_FALSE(turkishPoliteControl(text)) << where(m, locale) << ": a button in the polite form";
                }
                if (locale == QLatin1String("fa")) { EXPECT_FALSE(persianLatinQuestionMark(text)) << where(m, locale) << ": ? instead of ؟"; }
                if (locale.startsWith(QLatin1String("zh"))) {
                    EXPECT_FALSE(chineseHalfWidthComma(text)) << where(m, locale) << ": , instead of ，";
                    EXPECT_FALSE(chineseSpacedSlash(text)) << where(m, locale) << ": spaces around /";
                }
            }
        }
    }
}

TEST(LocaleTextsDataTest, ControlsStayNearTheEnglishWidth) {
    static const QStringList kinds = {QStringLiteral("button"), QStringLiteral("badge"), QStringLiteral("chip")};
    int marked = 0;
    for (const Message& m : messages()) {
        const QString kind = m.data.value(QLatin1String("kind")).toString();
        const QStringList accepted = listOf(m.data.value(QLatin1String("longerAccepted")));
        // Only messages with a kind are measured, so a list of accepted locales on any other
        // message would have no effect and is reported.
        if (kind.isEmpty()) {
            EXPECT_TRUE(accepted.isEmpty()) << m.key().toStdString() << ": longerAccepted without a kind";
            continue;
        }
        ++marked;
        EXPECT_TRUE(kinds.contains(kind)) << m.key().toStdString() << ": unknown kind " << kind.toStdString();
        const auto en = partsOf(m.data, QStringLiteral("en"));
        for (const QString& locale : kFurther) {
            const auto own = partsOf(m.data, locale);
            // Kept across all parts of the text: a single part that is too wide is enough to
            // justify the exception.
            bool longer = false;
            for (auto it = own.begin(); it != own.end(); ++it) {
                // A part is measured against the English part of the same name. Where English has
                // none, as for a Ukrainian "few", it is measured against "other", or "one" if that
                // is missing as well.
                const QString enText = en.contains(it.key()) ? en.value(it.key()) : en.value(QStringLiteral("other"), en.value(QStringLiteral("one")));
                const int limit = widestAllowed(kind, displayWidth(enText));
                if (displayWidth(it.value()) <= limit) continue;
                longer = true;
                if (!accepted.contains(locale)) {
                    ADD_FAILURE() << where(m, locale) << ": \"" << it.value().toStdString() << "\" is wider than " << limit
                                  << " beside \"" << enText.toStdString() << "\"";
                }
            }
            // An exception that no longer applies hides the next too long text.
            if (accepted.contains(locale)) { EXPECT_TRUE(longer) << where(m, locale) << ": accepted as longer, yet fits"; }
        }
    }
    // If no message carried a kind, every round would be skipped and the test would pass without
    // measuring a single control.
    EXPECT_GT(marked, 0);
}
