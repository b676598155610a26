#pragma once
// How a right-to-left locale's texts keep their direction whatever they start with or insert.
//
// Qt lays out each paragraph by its first strong character, so a Persian text that opens with
// "VPN", "PRO" or a number would be set left to right, and a Latin value inside a sentence would
// pull the punctuation around it to the wrong side. A right-to-left text therefore isolates every
// inserted value (FSI … PDI) and starts each paragraph whose first strong character is not
// right to left with a right-to-left mark.
#include "i18n/MessageTable.h"

#include <QString>
#include <QStringView>

namespace vornak::i18n {

inline constexpr QChar kRightToLeftMark = QChar(0x200F);
inline constexpr QChar kFirstStrongIsolate = QChar(0x2068);
inline constexpr QChar kPopDirectionalIsolate = QChar(0x2069);

enum class StrongDirection { none, leftToRight, rightToLeft };

// The direction of the first strong character of a paragraph, skipping isolated runs (the rule
// the layout engine applies to find the paragraph's direction).
StrongDirection firstStrongDirection(QStringView paragraph);
// An inserted value wrapped so that its own direction cannot reorder the text around it. An empty
// value stays empty.
QString isolatedValue(const QString& value);
// Every paragraph of `text` given a right-to-left base direction.
QString withRightToLeftParagraphs(const QString& text);

// How a filled template is set: as written, or right to left.
enum class TextFlow { asWritten, rightToLeft };
// The flow of a locale's texts: right to left for a right-to-left locale, whatever a text starts
// with. Both catalogues fill their templates through this one rule.
TextFlow textFlowFor(bool rightToLeftLocale);
// fillTemplate (MessageTable.h) in a flow: a right-to-left flow isolates every inserted value and
// gives each paragraph a right-to-left base.
QString fillTemplate(QStringView tmpl, const MessageInfo& info, int column, std::initializer_list<Arg> args,
                     TextFlow flow);

}  // namespace vornak::i18n
