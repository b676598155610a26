#pragma once
// The place card's reading of an entry's label: its name, its two-letter country and its city; and
// the label an entry is shown and counted by.
#include "storage/DbRecords.h"

#include <QString>
#include <optional>

namespace vornak {

struct EntryPlace {
    std::optional<QString> name;
    std::optional<QString> countryCode;  // two capital letters
    std::optional<QString> city;
    bool operator==(const EntryPlace&) const = default;
};

// Two regional indicator symbols as their two letters; anything else gives "".
QString flagEmojiToCountryCode(const QString& flag);
// The place named by the label fields; the "CC:" field wins over the flag when it holds two letters.
EntryPlace entryPlaceOfTag(const QString& tag);

// The place label (third field of the tags) when there is one.
std::optional<QString> entryLabelFromTags(const QString& tags);
// The name without a leading pair of regional indicators; the rest is kept exactly as written, so
// a name that is only a flag becomes empty. (The servers list trims; labels counted here must not.)
QString stripLeadingFlagUntrimmed(const QString& name);
// The place label, else the name without its flag, else the catalogue's text for a server: what an
// entry is shown and counted by wherever several entries of one place count once.
QString entryDisplayName(const CoreConfigRow& row);

}  // namespace vornak
