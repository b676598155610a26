#pragma once
// Release versions as Semantic Versioning 2.0.0 gives them (major.minor.patch, an optional
// pre-release after "-", optional build metadata after "+"), read from a release tag or the running
// app's version text. Ordering follows SemVer precedence, except that build metadata is not
// ignored: with everything else equal a version with build metadata ranks above the same version
// without it, and two build parts compare like pre-release parts.
#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

struct ReleaseVersion {
    QString major;  // numeric identifiers kept as their digits: any length compares right
    QString minor;
    QString patch;
    QStringList preRelease;
    QStringList build;

    // The version text without any leading "v" (as parsed).
    QString text() const;
    bool operator==(const ReleaseVersion&) const = default;
};

// Trims the text and removes one leading "v" or "V"; none when the rest is not a SemVer version.
std::optional<ReleaseVersion> parseReleaseVersion(const QString& text);
// Negative, zero or positive as `a` ranks below, equal to or above `b`.
int compareReleaseVersions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace vornak
