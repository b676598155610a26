#pragma once
// The home page decodes its hero picture once it is laid out, at the end of its making, and its
// first frame waits for that decode. Asked for as the shell begins, the same picture (the same
// address at the same width, so the same entry of the engine's picture cache) is decoded on the
// picture loader's thread while the pages are made, and the home page finds it decoded. A guess
// that misses costs one decode on that thread and changes nothing on the screen.
#include <QString>

class QQmlEngine;
class QQuickItem;

namespace vornak {

struct HeroPrefetchGuess {
    QString url;  // empty: nothing to decode ahead
    int decodeWidth = 0;
};

// What the home page of a window `windowWidth` logical pixels wide will decode first. Only the
// narrow layout is guessed: there the page and its picture span the whole window.
HeroPrefetchGuess homeHeroGuess(qreal windowWidth, qreal devicePixelRatio, qint64 launch);

// Starts decoding the guess for the window `under` belongs to; the request lives as a hidden
// child of `under` until the home page has had time to take the picture over.
void prefetchHomeHero(QQuickItem* under, QQmlEngine* engine, qint64 launch);

}  // namespace vornak
