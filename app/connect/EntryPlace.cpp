#include "connect/EntryPlace.h"

#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"

#include <QStringList>

namespace vornak {

namespace {
constexpr char32_t kFirstIndicator = 0x1F1E6;
constexpr char32_t kLastIndicator = 0x1F1FF;
constexpr char32_t kIndicatorToLetter = 127397;

std::optional<QString> twoLetters(const QString& code) {
    if (code.size() != 2) return std::nullopt;
    return code;
}
}  // namespace

QString flagEmojiToCountryCode(const QString& flag) {
    QString letters;
    for (const char32_t cp : flag.toUcs4()) {
        if (cp < kFirstIndicator || cp > kLastIndicator) return {};
        letters += QChar(static_cast<char16_t>(cp - kIndicatorToLetter));
    }
    return letters.size() == 2 ? letters : QString();
}

EntryPlace entryPlaceOfTag(const QString& tag) {
    const QStringList fields = tag.split(QChar(kLabelSeparator));
    EntryPlace place;
    if (fields.size() >= 3 && !fields[labelfield::place].isEmpty()) place.name = fields[labelfield::place];

    QString country;
    if (fields.size() > labelfield::countryCode && fields[labelfield::countryCode].startsWith(QStringLiteral("CC:")))
        country = fields[labelfield::countryCode].mid(3).toUpper();
    if (country.size() != 2) country = flagEmojiToCountryCode(fields[labelfield::flag]);
    place.countryCode = twoLetters(country);

    if (fields.size() >= 10 && fields[labelfield::city].startsWith(QStringLiteral("CITY:"))) {
        const QString city = fields[labelfield::city].mid(5);
        if (!city.isEmpty()) place.city = city;
    }
    return place;
}

std::optional<QString> entryLabelFromTags(const QString& tags) {
    const QStringList fields = tags.split(QChar(kLabelSeparator));
    if (fields.size() < 3 || fields[2].isEmpty()) return std::nullopt;
    return fields[2];
}

QString stripLeadingFlagUntrimmed(const QString& name) {
    // Code points, not UTF-16 units: a lone indicator followed by a letter is not a flag.
    const QList<uint> points = name.toUcs4();
    if (points.size() < 2) return name;
    const auto* units = reinterpret_cast<const char32_t*>(points.constData());
    // One reading of a flag for the whole app: the place card reads its country the same way.
    if (flagEmojiToCountryCode(QString::fromUcs4(units, 2)).isEmpty()) return name;
    return QString::fromUcs4(units + 2, points.size() - 2);
}

QString entryDisplayName(const CoreConfigRow& row) {
    if (const auto label = entryLabelFromTags(row.tags)) return *label;
    const QString name = stripLeadingFlagUntrimmed(row.name);
    if (!name.isEmpty()) return name;
    return currentStrings()->serverLabel();
}

}  // namespace vornak
