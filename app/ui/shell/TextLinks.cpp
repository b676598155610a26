#include "ui/shell/TextLinks.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>

namespace vornak {

void TextLinks::setDocument(QQuickTextDocument* document) {
    if (document == document_) return;
    if (document_ && document_->textDocument()) disconnect(document_->textDocument(), nullptr, this, nullptr);
    document_ = document;
    if (document_ && document_->textDocument())
        connect(document_->textDocument(), &QTextDocument::contentsChanged, this, &TextLinks::update);
    emit documentChanged();
    update();
}

void TextLinks::update() {
    QVariantList next;
    const QTextDocument* text = document_ ? document_->textDocument() : nullptr;
    for (QTextBlock block = text ? text->begin() : QTextBlock(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // Neighbouring pieces of one address (a word in bold inside the link) make one link.
            QVariantMap last = next.isEmpty() ? QVariantMap() : next.last().toMap();
            if (last.value(QStringLiteral("href")) == format.anchorHref() && last.value(QStringLiteral("end")) == start) {
                last[QStringLiteral("text")] = last.value(QStringLiteral("text")).toString() + fragment.text();
                last[QStringLiteral("end")] = end;
                next.last() = last;
                continue;
            }
            next.append(QVariantMap{{QStringLiteral("href"), format.anchorHref()},
                                    {QStringLiteral("text"), fragment.text()},
                                    {QStringLiteral("start"), start},
                                    {QStringLiteral("end"), end}});
        }
    }
    if (next == links_) return;
    links_ = next;
    emit linksChanged();
}

}  // namespace vornak
