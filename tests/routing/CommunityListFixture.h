#pragma once
// The excerpts of public community lists in tests/routing/data/community, by list name.
#include <QDir>
#include <QFile>
#include <QString>

#include <map>

namespace vornak::test {

inline std::map<QString, QString> communityLists() {
    std::map<QString, QString> lists;
    const QDir dir(QStringLiteral(VORNAK_TEST_DATA_DIR "/community"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".md"))) continue;
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) lists[name] = QString::fromUtf8(file.readAll());
    }
    return lists;
}

// The lists but `own`, as the lists a source reached through its includes.
inline std::map<QString, QString> includedLists(const QString& own) {
    std::map<QString, QString> lists = communityLists();
    lists.erase(own);
    return lists;
}

}  // namespace vornak::test
