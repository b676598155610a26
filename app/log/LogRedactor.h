#pragma once
// Masks personal and secret data in text that leaves the device or becomes an error description:
// e-mail addresses, tokens, identifiers, long keys, MAC addresses, public IP addresses and host
// names. Addresses and hosts become stable pseudonyms ([ip-1], [host-2], [node-1], [api-1]), so a
// reader can still tell that two mentions are the same. Kept as they are: private, loopback and
// special addresses, the kept public resolvers and hosts below, file names and code identifiers.
//
// A redactor lives for one text: build a fresh one for every text, so numbering starts at 1.
// The fixed patterns are compiled once per process and shared.
//
// Settings (chosen for this system; see LogRedactor.cpp for the lists):
//  - kept public hosts (28): the connectivity-check, DNS-over-HTTPS/TLS, speed-test, rule-list
//    CDN/code-repository and push hosts the client talks to, and the providers' home hosts plus
//    the national search portal;
//  - kept public resolvers (12): primary and secondary IPv4 addresses of Cloudflare, Google,
//    Quad9, OpenDNS, AdGuard and Yandex DNS;
//  - the service's own second-level labels (2): "vornak" and "vornakvpn";
//  - the kept source-file extension of the application code itself: "qml" (C++ sources are
//    already covered by "cpp"/"hpp").
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

class LogRedactor {
public:
    LogRedactor() = default;

    // Prepares the redactor: each endpoint group's hosts share the alias "api-<group number>";
    // extra hosts are masked as [node-N]. Both empty: no configured-host rule.
    void setUp(const QList<QStringList>& endpointGroups = {}, const QStringList& extraHosts = {});

    // Texts that become "[secret]" wherever they stand, before any rule runs (the report's redactor
    // hands over the secrets this device holds, in every written form they may take). Texts shorter
    // than six characters are ignored: they cannot be told from ordinary words.
    void setSecrets(const QStringList& secrets);

    // The text with every rule applied in order. Never fails.
    QString redact(const QString& text);

    // The stable pseudonym "[<kind>-<n>]" of a value; a value keeps the first one it got.
    QString pseudonym(const QString& kind, const QString& value);

    // Trimmed, lower case, trailing dots removed.
    static QString normalise(const QString& value);

    static const QSet<QString>& keptFileExtensions();
    static const QSet<QString>& keptPublicHosts();
    static const QSet<QString>& keptPublicResolvers();
    static const QStringList& ownDomainLabels();

    // Whether an IP address text stays unmasked (private, loopback, special or a kept resolver).
    static bool isKeptAddress(const QString& addressText);

private:
    QString maskAddress(const QString& match);

    QStringList secrets_;  // longest first
    QHash<QString, QString> aliases_;
    QSet<QString> extraHosts_;
    std::optional<QRegularExpression> configuredHosts_;
    // Dots of which a configured name holds one (a word without such a dot cannot hold a name);
    // none when the names are looked for in the whole text.
    bool (*configuredHostDots_)(QStringView line, qsizetype dot) = nullptr;
    QHash<QString, QString> pseudonyms_;
    QHash<QString, int> counters_;
};

}  // namespace vornak
