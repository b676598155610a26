#pragma once
// A page decodes its full-window pictures once it is laid out, at the end of its making, and its
// first frame waits for those decodes. Asked for earlier, the same pictures (the same address,
// width and fill, so the same entries of the engine's picture cache) are decoded on the picture
// loader's thread while the page is made, and the page finds them decoded. A guess that misses
// costs one decode on that thread and changes nothing on the screen.
#include <QList>
#include <QString>

class QQmlEngine;
class QQuickItem;

namespace vornak {

struct PictureGuess {
    QString url;
    int decodeWidth = 0;
    bool cropped = false;  // filled by cropping (the splash frames), which the cache tells apart
    bool operator==(const PictureGuess&) const = default;
};

// What the home page of a window `windowWidth` logical pixels wide decodes first. Only the narrow
// layout is guessed: there the page and its picture span the whole window.
QList<PictureGuess> homeHeroGuess(qreal windowWidth, qreal devicePixelRatio, qint64 launch);
// The frames the splash decodes on the interface thread as it opens.
QList<PictureGuess> splashFrameGuess(qreal windowWidth, qreal devicePixelRatio);

// Starts decoding the guesses; each request lives as a hidden child of `under` until the page has
// had time to take its picture over.
void prefetchPictures(QQuickItem* under, QQmlEngine* engine, const QList<PictureGuess>& guesses);

}  // namespace vornak
