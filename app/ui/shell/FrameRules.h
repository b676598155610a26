#pragma once
// The small decisions of the frame's own elements (QML `FrameRules`): the title bar's close
// button, the unread badge and the paywall plan card.
#include "common/LibraryExport.h"
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

// The caption's close button under the pointer, as the system's own close button looks.
inline const QColor kCaptionCloseHover = QColor(0xC4, 0x2B, 0x1C);
inline const QColor kCaptionCloseHoverIcon = QColor(0xFF, 0xFF, 0xFF);

// The count as written up to 99, else "99+".
QString unreadBadgeText(int count);
// The badge's inner space at each side for its size.
qreal unreadBadgePadding(qreal size);
// The title bar's name: heading 12 spaced 1.2 in every language and at any text size, like the
// system's own captions.
QFont captionTitleFont();
// The badge's text style (body 11 at weight 700), the same at any system text size.
QFont unreadBadgeFont();
// What a screen reader says for a plan option: its texts joined by ", ".
QString paywallPlanLabel(const QString& label, const QString& secondaryPrice, const QString& mainPrice);

class VORNAK_UI_EXPORT FrameRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor captionCloseHover READ captionCloseHover CONSTANT)
    Q_PROPERTY(QColor captionCloseHoverIcon READ captionCloseHoverIcon CONSTANT)

public:
    static FrameRules* create(QQmlEngine*, QJSEngine*) { return new FrameRules(); }

    QColor captionCloseHover() const { return kCaptionCloseHover; }
    QColor captionCloseHoverIcon() const { return kCaptionCloseHoverIcon; }
    Q_INVOKABLE QString unreadBadgeText(int count) const { return vornak::unreadBadgeText(count); }
    Q_INVOKABLE qreal unreadBadgePadding(qreal size) const { return vornak::unreadBadgePadding(size); }
    Q_INVOKABLE QFont unreadBadgeFont() const { return vornak::unreadBadgeFont(); }
    Q_INVOKABLE QFont captionTitleFont() const { return vornak::captionTitleFont(); }
    Q_INVOKABLE QString paywallPlanLabel(const QString& label, const QString& secondaryPrice,
                                         const QString& mainPrice) const {
        return vornak::paywallPlanLabel(label, secondaryPrice, mainPrice);
    }

private:
    FrameRules() = default;
};

}  // namespace vornak
