import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui

// Text that may stand over a hero picture: it wears the theme's title shadow where shaders run.
Text {
    id: root
    property bool shadowed: true
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software

    layer.enabled: shadowed && shaders && text !== ""
    layer.effect: DropShadow {
        horizontalOffset: 0
        verticalOffset: Theme.tokens.titleShadowDy
        radius: Theme.tokens.titleShadowBlur
        samples: 2 * Math.ceil(radius) + 1
        color: Theme.tokens.titleShadowColor
        transparentBorder: true
    }
}
