import QtQuick

// A picture as wide as its place (a hero, a splash frame), decoded once, at the width asked for:
// the decoder's width is set before the source, so a change of either decodes it once, and
// nothing is decoded while the width is not known yet (one pixel or less before the layout).
Image {
    id: picture
    // The picture to show; empty for none.
    property url wanted: ""
    // The width to decode at, in device pixels.
    property int decodeWidth: 0

    function place() {
        const ready = decodeWidth > 1 && wanted.toString() !== ""
        if (ready) sourceSize.width = decodeWidth
        source = ready ? wanted : ""
    }
    onWantedChanged: place()
    onDecodeWidthChanged: place()
    Component.onCompleted: place()
}
