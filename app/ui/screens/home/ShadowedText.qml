import QtQuick
import Vornak.Ui

// Text that may stand over a hero picture: it wears the theme's title shadow where shaders run.
// The shadow is one picture beneath the glyphs, not an offscreen effect: every text would need
// its own passes and shader programs, and the home page shows several.
Text {
    id: root
    property bool shadowed: true
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software

    BlurredTextShadow {
        z: -1
        visible: root.shadowed && root.shaders && root.text !== ""
        source: root
        horizontalOffset: 0
        verticalOffset: Theme.tokens.titleShadowDy
        radius: Theme.tokens.titleShadowBlur
        color: Theme.tokens.titleShadowColor
    }
}
