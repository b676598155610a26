// Checks over the data itself: every message complete in Russian and English, placeholders that
// agree across locales, no empty texts, and the characters that hand copying tends to lose.
#include "LiteralTexts.h"
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vornak;
using vornak::i18n::AppMsg;
using vornak::i18n::MessageInfo;
using vornak::i18n::UiMsg;

namespace {

// The numeric value of a VnLang is also the column index in the text tables, so the enum order and
// the column order must stay the same.
constexpr int kRu = static_cast<int>(VnLang::ru);
constexpr int kEn = static_cast<int>(VnLang::en);

// Tells plural categories from ordinary named variants. The tests below treat plural parts more
// loosely, because languages do not share the same set of categories.
bool isPluralPart(const char* name) {
    const QLatin1String n(name);
    return n == QLatin1String("one") || n == QLatin1String("few") || n == QLatin1String("many") ||
           n == QLatin1String("other");
}

// Gives a set, so a placeholder used twice counts once. An absent text gives an empty set, which
// lets callers pass table cells without a null check.
QSet<QString> placeholders(const char16_t* text) {
    QSet<QString> out;
    if (!text) return out;
    for (const QString& p : i18n::placeholdersOf(QStringView(text))) out.insert(p);
    return out;
}

// Values some locale leaves out on purpose ("Показать" without the app name): not compared.
QSet<QString> omitted(const MessageInfo& m) {
    // Keeps what follows the first colon of an entry: "ru:appName" would give "appName". The
    // prefix is dropped, so a name left out by one locale is exempt from comparison in all
    // columns.
    QSet<QString> out;
    for (int i = 0; i < m.omitCount; ++i) out.insert(QString::fromLatin1(m.omits[i]).section(QLatin1Char(':'), 1));
    return out;
}

// Parameters and fixed values: what every locale of a message must show alike. (Word forms and
// slots are a locale's own way of writing a count and may differ.)
QSet<QString> sharedNames(const MessageInfo& m) {
    QSet<QString> out;
    for (int i = 0; i < m.paramCount; ++i) out.insert(QString::fromLatin1(m.params[i].name));
    for (int i = 0; i < m.fixedCount; ++i) out.insert(QString::fromLatin1(m.fixed[i]));
    return out;
}

// The names a placeholder may carry at all. This is wider than sharedNames, since word forms and
// slots are valid in a text without having to agree between locales.
QSet<QString> knownNames(const MessageInfo& m) {
    QSet<QString> out;
    for (int i = 0; i < m.paramCount; ++i) out.insert(QString::fromLatin1(m.params[i].name));
    for (int i = 0; i < m.wordCount; ++i) out.insert(QString::fromLatin1(m.words[i].name));
    for (int i = 0; i < m.fixedCount; ++i) out.insert(QString::fromLatin1(m.fixed[i]));
    for (int i = 0; i < m.slotCount; ++i) out.insert(QString::fromLatin1(m.slotNames[i]));
    return out;
}

// Form counts of the inline plural groups of a text.
QList<int> inlineFormCounts(const char16_t* text) {
    // Only groups with a bar count. In "{days} {day|days}" the first group is a plain value and is
    // skipped, the second adds 2, so the result is a list holding just 2.
    QList<int> out;
    const QString t = QString::fromUtf16(text);
    qsizetype i = 0;
    while ((i = t.indexOf(QLatin1Char('{'), i)) >= 0) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), i);
        const QString inner = t.mid(i + 1, close - i - 1);
        if (inner.contains(QLatin1Char('|'))) out << inner.split(QLatin1Char('|')).size();
        // Continues after the closing brace, so the same group is not read twice.
        i = close + 1;
    }
    return out;
}

// The two failures look different to the caller: a file that cannot be opened gives JSON null, and
// one that cannot be parsed gives a discarded value, because the last argument turns parse
// exceptions off.
nlohmann::json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// The data's text of one column, as the generator reads it: a plain text is the part "", an
// object holds named parts.
std::optional<QString> dataText(const nlohmann::json& message, int column, const char* part) {
    // The locale code is the key in the data, so a locale without an entry yields nullopt, the
    // same as an empty table cell.
    const auto it = message.find(vnLangCode(static_cast<VnLang>(column)).toStdString());
    if (it == message.end()) return std::nullopt;
    if (it->is_string()) {
        // A plain string has no named parts, so asking it for a part such as "one" finds nothing
        // instead of returning the whole text.
        if (*part) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    }
    const auto named = it->find(part);
    if (named == it->end()) return std::nullopt;
    return QString::fromStdString(named->get<std::string>());
}

// Turns a null cell into nullopt so that it can be compared with dataText: a text absent on both
// sides matches, while one absent on a single side fails.
std::optional<QString> tableText(const char16_t* text) {
    if (!text) return std::nullopt;
    return QString::fromUtf16(text);
}

// Uses EXPECT throughout, so one run reports each differing cell of a message with its key, part
// and locale.
void expectTablesMatch(const nlohmann::json& message, const MessageInfo& m) {
    for (int p = 0; p < m.partCount; ++p)
        for (int col = 0; col < i18n::kTableLocales; ++col)
            EXPECT_EQ(tableText(m.parts[p].text[col]), dataText(message, col, m.parts[p].name))
                << m.key << "/" << m.parts[p].name << " in " << vnLangCode(static_cast<VnLang>(col)).toStdString();
    for (int w = 0; w < m.wordCount; ++w) {
        // Word forms are stored by locale as plain strings, so dataText reads them with the empty
        // part name. The forms are compared as one string, bars included, which also pins their
        // order.
        const auto& forms = message["words"][m.words[w].name];
        for (int col = 0; col < i18n::kTableLocales; ++col)
            EXPECT_EQ(tableText(m.words[w].forms[col]), dataText(forms, col, ""))
                << m.key << "/" << m.words[w].name << " in " << vnLangCode(static_cast<VnLang>(col)).toStdString();
    }
}

}  // namespace

TEST(CatalogueDataTest, CompiledTablesHoldTheDataFilesTexts) {
    // Two indexes, because the UI and app messages are separate tables and a key present in both
    // must not replace the other's entry.
    QHash<QString, const MessageInfo*> ui, app;
    for (int i = 0; i < i18n::kUiMsgCount; ++i) ui.insert(QString::fromLatin1(i18n::kUiMessages[i].key), &i18n::kUiMessages[i]);
    for (int i = 0; i < i18n::kAppMsgCount; ++i) app.insert(QString::fromLatin1(i18n::kAppMessages[i].key), &i18n::kAppMessages[i]);
    // The data is read from the source tree while the test runs, so that tree must be present at
    // the path built in at compile time.
    const QDir data(QStringLiteral(VORNAK_SOURCE_DIR "/app/i18n/data"));
    int checked = 0;
    for (const QString& name : data.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const nlohmann::json doc = readJson(data.filePath(name));
        ASSERT_FALSE(doc.is_discarded()) << name.toStdString();
        if (!doc.is_object() || !doc.contains("messages")) continue;  // the glossary
        // Only this one file belongs to the app table; messages from any other file are looked up
        // in the UI table.
        const auto& table = name == QLatin1String("app_localizations.json") ? app : ui;
        for (const auto& message : doc["messages"]) {
            const MessageInfo* m = table.value(QString::fromStdString(message["key"].get<std::string>()));
            // value() gives a null pointer for a key the tables do not know, so the test must stop
            // before the pointer is dereferenced.
            ASSERT_TRUE(m) << message["key"];
            expectTablesMatch(message, *m);
            ++checked;
        }
    }
    // The loop only visits messages found in the data. The total catches the opposite case, a
    // table entry with no message in the data, and also a data folder or file that could not be
    // read and so added nothing.
    EXPECT_EQ(checked, i18n::kUiMsgCount + i18n::kAppMsgCount);
}

TEST(CatalogueDataTest, ControlCharactersSurviveTheGeneratedLiterals) {
    // An escape such as \x09 swallows the hex digits after it unless the literal is split there.
    const nlohmann::json texts = readJson(QStringLiteral(VORNAK_TEST_DATA_DIR "/literal-texts.json"));
    // A file that could not be opened arrives as null and fails here rather than passing as an
    // empty list.
    ASSERT_TRUE(texts.is_array());
    // The sizes must agree before the loop, since the index taken from the JSON list is also used
    // on the compiled array.
    ASSERT_EQ(texts.size(), std::size(test::kLiteralTexts));
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(QString::fromUtf16(test::kLiteralTexts[i]), QString::fromStdString(texts[i].get<std::string>())) << i;
}

TEST(CatalogueDataTest, EveryUiMessageHasRussianAndEnglishText) {
    for (int i = 0; i < i18n::kUiMsgCount; ++i) {
        const MessageInfo& m = i18n::kUiMessages[i];
        // A message without parts would skip the loop below and pass without being checked.
        ASSERT_GT(m.partCount, 0) << m.key;
        for (int p = 0; p < m.partCount; ++p) {
            const char* name = m.parts[p].name;
            const bool plural = isPluralPart(name);
            // Whole numbers in Russian use one, few and many, while "other" serves fractions, so
            // it may be missing. English needs only one and other. A part named "few" is therefore
            // required in Russian but not in English, and an ordinary variant is required in both.
            const bool ruNeeds = !plural || QLatin1String(name) != QLatin1String("other");
            const bool enNeeds = !plural || QLatin1String(name) == QLatin1String("one") || QLatin1String(name) == QLatin1String("other");
            if (ruNeeds) { EXPECT_NE(m.parts[p].text[kRu], nullptr) << m.key << "/" << name; }
            if (enNeeds) { EXPECT_NE(m.parts[p].text[kEn], nullptr) << m.key << "/" << name; }
        }
    }
}

TEST(CatalogueDataTest, NoTextIsEmpty) {
    for (const auto* table : {&i18n::kUiMessages[0], &i18n::kAppMessages[0]}) {
        // The loop variable is a pointer to the first element and no longer knows the array's
        // length, so the count is chosen by comparing addresses.
        const int count = table == &i18n::kUiMessages[0] ? i18n::kUiMsgCount : i18n::kAppMsgCount;
        for (int i = 0; i < count; ++i) {
            // A null text means the locale has none, which is allowed here. What must not occur is
            // a text that exists but is blank, and trimming makes one of spaces alone count as
            // blank.
            const MessageInfo& m = table[i];
            for (int p = 0; p < m.partCount; ++p)
                for (const char16_t* t : m.parts[p].text)
                    if (t) { EXPECT_FALSE(QStringView(t).trimmed().isEmpty()) << m.key; }
            for (int w = 0; w < m.wordCount; ++w)
                for (const char16_t* f : m.words[w].forms)
                    if (f) {
                        // Looks at the forms one by one, since a string such as "day||days" is not
                        // blank as a whole but would show nothing for its middle form.
                        for (const auto& form : QStringView(f).split(QLatin1Char('|')))
                            EXPECT_FALSE(form.trimmed().isEmpty()) << m.key << "/" << m.words[w].name;
                    }
        }
    }
}

TEST(CatalogueDataTest, PlaceholdersAgreeAcrossLocalesAndNameKnownValues) {
    auto check = [](const MessageInfo& m) {
        const QSet<QString> known = knownNames(m);
        const QSet<QString> shared = sharedNames(m);
        // Gathers placeholders over all parts and columns of the message, before any are filtered
        // out, for the check further down that a parameter is shown somewhere.
        QSet<QString> used;
        // Plural parts are joined per column and compared as a group. A form for one may leave out
        // the number that the other forms show, so comparing part by part would report false
        // differences.
        QSet<QString> pluralGroup[8];
        for (int p = 0; p < m.partCount; ++p) {
            const bool plural = isPluralPart(m.parts[p].name);
            std::optional<QSet<QString>> reference;
            for (int col = 0; col < 8; ++col) {
                const char16_t* t = m.parts[p].text[col];
                if (!t) continue;
                QSet<QString> ph = placeholders(t);
                used.unite(ph);
                // Catches a misspelt placeholder, which no value would ever replace. It must run
                // before the set is narrowed below, as that step would silently drop the unknown
                // name.
                for (const QString& name : ph) EXPECT_TRUE(known.contains(name)) << m.key << ": unknown {" << name.toStdString() << "}";
                // From here on only names that locales must share are left: word forms and slots
                // go first, then the names some locale omits on purpose. For a message like
                // "Показать" against "Show {appName}", with appName listed as omitted, both sides
                // end up empty and agree.
                ph.intersect(shared);
                ph.subtract(omitted(m));
                if (plural) {
                    pluralGroup[col].unite(ph);
                    continue;
                }
                // The first column that has this part sets the standard for the columns after it,
                // so a failure may name a correct locale when the first one is the one that is
                // wrong.
                if (!reference) reference = ph;
                EXPECT_EQ(ph, *reference) << m.key << "/" << m.parts[p].name << " in " << vnLangCode(static_cast<VnLang>(col)).toStdString();
            }
        }
        // For plural messages only Russian and English are held against each other. A value shown
        // in one group and missing from the other fails.
        if (!pluralGroup[kRu].isEmpty() || !pluralGroup[kEn].isEmpty()) { EXPECT_EQ(pluralGroup[kRu], pluralGroup[kEn]) << m.key; }
        for (int i = 0; i < m.paramCount; ++i) {
            const QLatin1String type(m.params[i].type);
            // A bool parameter does not have to appear in the text. Any other parameter must show
            // up in at least one part of one locale.
            if (type == QLatin1String("bool")) continue;
            EXPECT_TRUE(used.contains(QString::fromLatin1(m.params[i].name))) << m.key << ": {" << m.params[i].name << "} never shown";
        }
        for (int w = 0; w < m.wordCount; ++w) {
            // A word form is chosen by the value of the parameter named in its "by" field, so that
            // name has to match one of the message's own parameters.
            bool byIsParam = false;
            for (int i = 0; i < m.paramCount; ++i) byIsParam |= QLatin1String(m.params[i].name) == QLatin1String(m.words[w].by);
            EXPECT_TRUE(byIsParam) << m.key << "/" << m.words[w].name;
        }
    };
    for (int i = 0; i < i18n::kUiMsgCount; ++i) check(i18n::kUiMessages[i]);
    for (int i = 0; i < i18n::kAppMsgCount; ++i) check(i18n::kAppMessages[i]);
}

TEST(CatalogueDataTest, PluralFormsHaveTheCountOfTheirRule) {
    for (int i = 0; i < i18n::kUiMsgCount; ++i) {
        const MessageInfo& m = i18n::kUiMessages[i];
        for (int p = 0; p < m.partCount; ++p) {
            // An absent text gives an empty list, so the checks below ask nothing of it.
            const auto ru = m.parts[p].text[kRu] ? inlineFormCounts(m.parts[p].text[kRu]) : QList<int>();
            const auto en = m.parts[p].text[kEn] ? inlineFormCounts(m.parts[p].text[kEn]) : QList<int>();
            // Russian groups list three forms, as in {бесплатная страна|бесплатные
            // страны|бесплатных стран}, and English groups two, as in {day|days}. A form too few
            // or too many would leave some numbers with the wrong word or none.
            for (int n : ru) EXPECT_EQ(n, 3) << m.key;
            for (int n : en) EXPECT_EQ(n, 2) << m.key;
            // Inline forms need a count to choose between them, so a message that has such groups
            // must also have its plural field set.
            if (!ru.isEmpty() || !en.isEmpty()) { EXPECT_NE(m.plural, nullptr) << m.key << " has forms but no count"; }
        }
        for (int w = 0; w < m.wordCount; ++w) {
            // Word forms are kept as a bare list without braces, so they are split directly
            // instead of going through inlineFormCounts.
            if (const char16_t* f = m.words[w].forms[kRu]) { EXPECT_EQ(QStringView(f).split(QLatin1Char('|')).size(), 3) << m.key; }
            if (const char16_t* f = m.words[w].forms[kEn]) { EXPECT_EQ(QStringView(f).split(QLatin1Char('|')).size(), 2) << m.key; }
        }
    }
}

TEST(CatalogueDataTest, WordFormsExistInEveryLocaleWhoseTextUsesThem) {
    // A locale's own text takes its word forms from its own column: falling back to the English
    // forms would put an English word inside that locale's sentence.
    for (int i = 0; i < i18n::kUiMsgCount; ++i) {
        const MessageInfo& m = i18n::kUiMessages[i];
        for (int w = 0; w < m.wordCount; ++w) {
            // The word's name is also its placeholder, so finding it in a column's text shows that
            // this locale needs forms in the same column. Absent texts give an empty set and
            // demand nothing.
            const QString word = QString::fromLatin1(m.words[w].name);
            for (int p = 0; p < m.partCount; ++p)
                for (int col = 0; col < 8; ++col)
                    if (placeholders(m.parts[p].text[col]).contains(word)) {
                        EXPECT_NE(m.words[w].forms[col], nullptr)
                            << m.key << "/" << m.parts[p].name << " in " << vnLangCode(static_cast<VnLang>(col)).toStdString()
                            << " uses {" << m.words[w].name << "} without forms of its own";
                    }
        }
    }
}

TEST(CatalogueDataTest, ALocaleWithItsOwnTextHasEveryVariant) {
    // A locale shows its own text for the whole message or none of it: a missing variant would
    // switch to English for just that case.
    for (int i = 0; i < i18n::kUiMsgCount; ++i) {
        const MessageInfo& m = i18n::kUiMessages[i];
        for (int col = 0; col < 8; ++col) {
            // A column with no text at all for this message is skipped, since falling back for the
            // whole message is allowed.
            if (!i18n::hasColumnText(m, col)) continue;
            // The English column decides which variants are due: a variant without English text is
            // not demanded of others. Plural parts are exempt, because a language may have no use
            // for a category English needs.
            for (int p = 0; p < m.partCount; ++p)
                if (!isPluralPart(m.parts[p].name) && m.parts[p].text[kEn]) {
                    EXPECT_NE(m.parts[p].text[col], nullptr)
                        << m.key << "/" << m.parts[p].name << " missing in " << vnLangCode(static_cast<VnLang>(col)).toStdString();
                }
        }
    }
}

TEST(CatalogueDataTest, MessagesThatQuoteOtherMessagesStayInStep) {
    for (VnLang l : supportedUiLocales()) {
        const auto s = stringsForLocale(l);
        const std::string code = vnLangCode(l).toStdString();
        const bool chinese = l == VnLang::zhHans || l == VnLang::zhHant;
        // The hint quotes the label the user has to tap, so both must change together. In
        // Ukrainian the label "Не завантажується?" stands word for word inside the hint's
        // quotation marks.
        EXPECT_TRUE(s->tapNotLoadingHint().contains(s->notLoadingQuestion())) << code;
        // The reason "x" is arbitrary; only the shared ending matters.
        EXPECT_TRUE(s->reconnectingAfterReason(QStringLiteral("x")).endsWith(s->reconnectingSuffix())) << code;
        EXPECT_TRUE(s->privacyNoHistory().startsWith(s->noBrowsingHistory())) << code;
        EXPECT_TRUE(s->residenceExplainWithSettings().startsWith(s->residenceExplain())) << code;
        // Persian words the plan feature its own way.
        if (l != VnLang::fa) { EXPECT_EQ(s->planFeatureUpToDevices(3), s->welcomeDevicesPerAccount(3)) << code; }
        // Two separate messages that must produce the same text for the same numbers, here 1 of 2.
        EXPECT_EQ(s->amountOfTotal(1, 2), s->countOfTotal(1, 2)) << code;
        // Chinese writes no space after the number of days.
        EXPECT_TRUE(s->trialEndsSummary(3, 1).startsWith(s->inDays(3) + (chinese ? QString() : QStringLiteral(" ")))) << code;
        EXPECT_TRUE(s->planStatusLine(QStringLiteral("P"), std::nullopt, true, 3).endsWith(s->renewAction())) << code;
    }
    // For these two languages the whole summary is pinned, not just its start: the days, a space,
    // the free countries and a full stop. The number 5 also makes both sides use the form for
    // many.
    for (VnLang l : {VnLang::ru, VnLang::uk}) {
        const auto s = stringsForLocale(l);
        EXPECT_EQ(s->trialEndsSummary(3, 5), s->inDays(3) + QLatin1Char(' ') + s->youKeepFreeCountries(5) + QLatin1Char('.'));
    }
}

// Hand-typed from the texts as written, with every non-ASCII character that copying tends to
// lose spelled out; compared byte for byte with the catalogue.
TEST(CatalogueDataTest, TrickyStringsByteForByte) {
    // The expected text is the template, so placeholders and form groups appear in it unfilled.
    struct Case {
        UiMsg msg;
        VnLang locale;
        const char16_t* expected;
    };
    const Case cases[] = {
        {UiMsg::deviceOfflineHint, VnLang::ru, u"Устройство сейчас не в сети. Проверьте Wi\u2011Fi или мобильный интернет."},
        {UiMsg::deviceOfflineHint, VnLang::en, u"The device is offline. Check Wi\u2011Fi or mobile data."},
        {UiMsg::noWorkingServerFound, VnLang::ru, u"Не нашёл ни одного живого сервера. Смените сеть (Wi-Fi \u2194 мобильный интернет) или напишите в поддержку."},
        {UiMsg::noWorkingServerFound, VnLang::en, u"Could not find a single working server. Try another network (Wi-Fi \u2194 mobile data) or contact support."},
        {UiMsg::noCountryOpensSites, VnLang::en, u"No country opens sites right now. Switch networks (Wi\u2011Fi \u2194 mobile data) or message us."},
        {UiMsg::noCountryResponding, VnLang::ru, u"Ни одна страна сейчас не отвечает. Смените сеть (Wi\u2011Fi \u2194 мобильный интернет) или напишите нам."},
        {UiMsg::welcomeSafeWifi, VnLang::ru, u"Безопасный Wi-Fi в кафе, аэропорту и дома"},
        {UiMsg::welcomeSafeWifi, VnLang::en, u"Safe Wi-Fi in caf\u00e9s, airports and at home"},
        {UiMsg::netCheckTurnOffWifi, VnLang::en, u"Turn off Wi\u2011Fi"},
        {UiMsg::carrierWhitelistNow, VnLang::en, u"Right now the carrier only allows approved sites. Regular countries won\u2019t connect meanwhile \u2014 the mobile network mode will help."},
        {UiMsg::checkedSitesDoNotOpen, VnLang::en, u"Checked \u2014 sites don't open"},
        {UiMsg::tapNotLoadingHint, VnLang::ru, u"Нажмите \u00abНе грузит?\u00bb \u2014 починим"},
        {UiMsg::tapNotLoadingHint, VnLang::en, u"Tap \u201cNot loading?\u201d \u2014 we'll fix it"},
        {UiMsg::purchasedGigabytesNoExpiry, VnLang::en, u"Purchased gigabytes don\u2019t expire \u2014 they\u2019re used once your plan\u2019s gigabytes run out."},
        {UiMsg::alreadyHaveAccountPrompt, VnLang::ru, u"Уже есть аккаунт? "},
        {UiMsg::alreadyHaveAccountPrompt, VnLang::en, u"Already have an account? "},
        {UiMsg::noAccountPrompt, VnLang::ru, u"Нет аккаунта? "},
        {UiMsg::diagMessageTitle, VnLang::ru, u"\U0001F4CB Диагностика"},
        {UiMsg::diagSentToSupport, VnLang::en, u"\U0001F4CB Diagnostics sent to support"},
        {UiMsg::photoMessagePreview, VnLang::ru, u"\U0001F4F7 Фото"},
        {UiMsg::accessSuspended, VnLang::ru, u"Доступ приостановлен.\nНапишите в поддержку \u2014 разберёмся."},
        {UiMsg::paywallHeadline, VnLang::en, u"Every country.\nNo queues.\nOn all your devices."},
        {UiMsg::meteredModeCardTitle, VnLang::ru, u"Мобильная сеть \u00b7 Лимит"},
        {UiMsg::supportOnlineStatus, VnLang::ru, u"Онлайн \u00b7 ответим за ~5 минут"},
        {UiMsg::checkingProgress, VnLang::ru, u"Проверяю\u2026"},
        {UiMsg::searchingWorkingCountryEllipsis, VnLang::en, u"Looking for a country where everything works\u2026"},
        {UiMsg::accessSuspendedConnectionOff, VnLang::ru, u"Подключение выключено: доступ по подписке приостановлен. Подробности \u2014 на вкладке \u00abТариф\u00bb."},
        {UiMsg::deviceLimitReached, VnLang::en, u"Devices in use: {used} of {limit}.\nRemove one in your account and tap \u00abRetry\u00bb \u2014 the servers will show up."},
        {UiMsg::coreMemoryApprox, VnLang::ru, u"\u2248 {megabytes} МБ памяти ядра"},
        {UiMsg::privacyWhatWeCollectLink, VnLang::en, u"What we collect \u203a"},
        {UiMsg::diagLogSeparator, VnLang::ru, u"--- лог ---"},
        {UiMsg::referralBonusPerFriend, VnLang::ru, u"Бонус за друга: {percent} %"},
        {UiMsg::referralBonusPerFriend, VnLang::en, u"Bonus per friend: {percent}%"},
        {UiMsg::alwaysOnVpnBlocksExplanation, VnLang::en, u"Another VPN app is set as always-on \u2014 while it is, Android will not let VORNAK connect. Turn it off: Settings \u2192 Network & internet \u2192 VPN \u2192 the gear next to that app \u2192 Always-on VPN."},
        {UiMsg::youKeepFreeCountries, VnLang::ru, u"{останется|останутся|останется} {count} {бесплатная страна|бесплатные страны|бесплатных стран}"},
        {UiMsg::inDays, VnLang::en, u"In {days} {day|days}"},
        {UiMsg::dashPair, VnLang::ru, u"{first} \u2014 {second}"},
        {UiMsg::signOutWipeIncomplete, VnLang::en, u"Could not wipe all data \u2014 sign out again or use \u201cClear data\u201d"},
        {UiMsg::signOutWipeIncomplete, VnLang::ru, u"Не удалось стереть данные полностью \u2014 повторите выход или \u00abОчистку данных\u00bb"},
        {UiMsg::routingListNeeded, VnLang::en, u"Needs the \u201c{listName}\u201d list \u2014 download it below"},
        {UiMsg::secureConnectionHeader, VnLang::ru, u"ЗАЩИЩЁННОЕ СОЕДИНЕНИЕ"},
        {UiMsg::notLoadingBadgesExplained, VnLang::en, u"Connections marked \u00abnot loading\u00bb don't pass traffic on your network right now. They often work again on another network (mobile data, another Wi\u2011Fi) \u2014 you can still pick them manually."},
        {UiMsg::messagePartLabel, VnLang::ru, u"[часть {index}/{total}]"},
        {UiMsg::mobileModeFeatureLine, VnLang::ru, u"Плюс режим для мобильного интернета \u2014 когда оператор оставляет только разрешённые сайты"},
        {UiMsg::searchTryingCountry, VnLang::en, u"Trying {country}"},
        {UiMsg::primingStandardStep, VnLang::en, u"This is a standard step for any VPN. Tap \u201c{button}\u201d \u2014 without it the connection won't work."},
    };
    for (const auto& c : cases) {
        // Read without filling in values, so the braces and all the forms between the bars are
        // compared too, not just the one form a given number would select.
        const QString got = stringsForLocale(c.locale)->templateOf(c.msg, 0);
        EXPECT_EQ(got, QString::fromUtf16(c.expected)) << UiStrings::info(c.msg).key << " " << vnLangCode(c.locale).toStdString();
    }
    struct AppCase {
        AppMsg msg;
        AppLocale locale;
        const char16_t* expected;
    };
    // App messages have their own message and locale types, hence a second table. English
    // "Fetching..." is pinned with three plain dots, while the Spanish and Turkish versions in the
    // next test use the single ellipsis character. The steps text is pinned whole, including its
    // line breaks and the blank line before the list.
    const AppCase appCases[] = {
        {AppMsg::fetching, AppLocale::en, u"Fetching..."},
        {AppMsg::quitAndStopVpn, AppLocale::ru, u"Выход+VPN"},
        {AppMsg::openSystemSettings, AppLocale::ru, u"Открыть \u00abСистемные настройки\u00bb"},
        {AppMsg::noAvailableConfig, AppLocale::ru, u"Нет конфиг."},
        {AppMsg::themeOptionDark, AppLocale::ru, u"Тёмная"},
        {AppMsg::approveExtensionSteps, AppLocale::en, u"Please approve the {appName} Network Extension manually:\n\n1. Open System Settings\n2. Go to General\n3. Open Login Items & Extensions\n4. Find Extensions\n5. Open Network Extensions\n6. Enable {appName}SE\n7. Return to the {appName} Home page and click Start again"},
        {AppMsg::allowInLoginItems, AppLocale::ru, u"Разрешите {appName} в \u00abСистемные настройки > Основные > Объекты входа\u00bb"},
    };
    for (const auto& c : appCases)
        EXPECT_EQ(AppLocalizations(c.locale).templateOf(c.msg, 0), QString::fromUtf16(c.expected)) << AppLocalizations::info(c.msg).key;
}

// Wordings a native reader corrected, kept as corrected.
TEST(CatalogueDataTest, CorrectedWordingsStay) {
    struct Case {
        UiMsg msg;
        VnLang locale;
        const char16_t* expected;
    };
    // Changing one of these wordings in the data means changing its row here as well. The first
    // two Ukrainian rows also depend on each other, as the hint has to quote the question exactly.
    // Some Persian rows contain zero-width non-joiners, which many editors do not show, so
    // retyping a row by eye can make it fail.
    const Case cases[] = {
        {UiMsg::notLoadingQuestion, VnLang::uk, u"Не завантажується?"},
        {UiMsg::tapNotLoadingHint, VnLang::uk, u"Натисніть «Не завантажується?» — полагодимо"},
        {UiMsg::notLoadingBadge, VnLang::uk, u"не завантажується"},
        {UiMsg::postQuantumSetting, VnLang::uk, u"Постквантове шифрування"},
        {UiMsg::tooManyAttemptsRetryInMinutes, VnLang::es, u"Demasiados intentos — vuelve a intentarlo en {minutes} min"},
        {UiMsg::tourDoneProtected, VnLang::es, u"Listo — tu conexión está protegida"},
        {UiMsg::daysAgo, VnLang::tr, u"{days} gün önce"},
        {UiMsg::topUpAction, VnLang::tr, u"Kota ekle"},
        {UiMsg::topUpAndTurnOn, VnLang::tr, u"Kota ekle ve aç"},
        {UiMsg::protectedToday, VnLang::tr, u"Bugün korunma süresi: {duration}"},
        {UiMsg::recentCountries, VnLang::fa, u"موارد اخیر"},
        {UiMsg::supportOnlineStatus, VnLang::fa, u"آنلاین · ظرف حدود 5 دقیقه پاسخ می‌دهیم"},
        {UiMsg::notificationsMarkAllRead, VnLang::fa, u"علامت‌گذاری همه به‌عنوان خوانده‌شده"},
        {UiMsg::renewSubscription, VnLang::zhHans, u"续费订阅"},
    };
    // Unlike the Russian and English rows above, these cover other languages, so a text falling
    // back to English would also fail here.
    for (const auto& c : cases)
        EXPECT_EQ(stringsForLocale(c.locale)->templateOf(c.msg, 0), QString::fromUtf16(c.expected))
            << UiStrings::info(c.msg).key << " " << vnLangCode(c.locale).toStdString();
    struct AppCase {
        AppMsg msg;
        AppLocale locale;
        const char16_t* expected;
    };
    // The ellipsis is written as an escape because it is easily mistaken for three dots, which
    // would not match.
    const AppCase appCases[] = {
        {AppMsg::noAvailableConfig, AppLocale::uk, u"Немає конфігурації"},
        {AppMsg::selectOneConfig, AppLocale::uk, u"Виберіть конфігурацію"},
        {AppMsg::delay, AppLocale::es, u"Latencia"},
        {AppMsg::fetching, AppLocale::es, u"Obteniendo\u2026"},
        {AppMsg::fetching, AppLocale::tr, u"Alınıyor\u2026"},
    };
    for (const auto& c : appCases)
        EXPECT_EQ(AppLocalizations(c.locale).templateOf(c.msg, 0), QString::fromUtf16(c.expected)) << AppLocalizations::info(c.msg).key;
}
