#pragma once
// The shape of the generated message tables and the template filling shared by both catalogues.
//
// A template holds {name} placeholders (a parameter, a word form, a fixed value or a slot filled by
// hand-written code) and inline plural forms {one|few|many} or {one|other}: three forms follow the
// East Slavic rule, two the one/other rule (or "exactly one" where the message says so), one form
// never changes.
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

namespace vornak::i18n {

inline constexpr int kTableLocales = 8;  // columns in VnLang order

struct ParamInfo {
    const char* name;
    const char* type;  // int, int?, text, text?, bool, date
};

struct TextPart {
    const char* name;                     // "" for the plain text of a message
    const char16_t* text[kTableLocales];  // nullptr where the locale has no text of its own
};

struct WordForms {
    const char* name;
    const char* by;  // the parameter the word agrees with
    const char16_t* forms[kTableLocales];  // "one|few|many", "one|other" or a single form
};

struct MessageInfo {
    const char* key;
    const char* area;
    const ParamInfo* params;
    int paramCount;
    const TextPart* parts;
    int partCount;
    const WordForms* words;
    int wordCount;
    const char* const* fixed;
    int fixedCount;
    const char* const* slotNames;
    int slotCount;
    const char* const* omits;  // "locale:param" pairs a locale's text leaves out on purpose
    int omitCount;
    const char* plural;  // parameter that inline plural forms agree with
    bool exactOne;       // two-form words take the singular only for exactly 1
    bool code;           // the accessor is written by hand
};

// One inserted value: its text, and its number when the value is a count.
struct Arg {
    const char* name;
    QString value;
    std::optional<qint64> numeric;

    static Arg text(const char* name, const QString& v) { return {name, v, std::nullopt}; }
    static Arg number(const char* name, qint64 n) { return {name, QString::number(n), n}; }
};

// The part index by name; -1 when the message has no such part.
int partIndex(const MessageInfo& info, const char* part);
// The text of `part` for the locale column `column`, or nullptr.
const char16_t* partText(const MessageInfo& info, int part, int column);
// The form among "a|b|c" for n (see the header comment); exactOne changes the two-form rule.
QString pickForm(QStringView forms, qint64 n, bool exactOne);
// Whether the locale column holds any text of the message's own.
bool hasColumnText(const MessageInfo& info, int column);
// For a message whose parts are its plural forms ("one", "few", "many" or "one", "other"): the part
// for n among the forms of the column the locale shows (its own when it has any text, else English).
// A locale with a single form always gets "one".
const char* pluralPartName(const MessageInfo& info, int column, qint64 n);
// Fills a template. Word forms come from `info` for the locale `column` (English when missing).
QString fillTemplate(QStringView tmpl, const MessageInfo& info, int column, std::initializer_list<Arg> args);
// The value of a fixed placeholder ("checkSite", "exampleDomain", "siteAddress").
QString fixedValue(QStringView name);
// Every placeholder name in a template (inline plural groups left out).
QStringList placeholdersOf(QStringView tmpl);

}  // namespace vornak::i18n
