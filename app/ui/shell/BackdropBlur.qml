import QtQuick
import QtQuick.Window
import Vornak.Ui

// Frosted glass: what `source` shows behind this item's box, blurred, clipped to `radius`. It
// needs a scene graph that runs shaders and a source to look through; without either it draws
// nothing and the element's own flat fill stands alone.
//
// The blur is a Gaussian whose deviation is 0.46 of `blur` (the frosted look the bars and pills had),
// in two passes over a copy of the backdrop taken at a fraction of its pixels: the light spreads
// over many pixels, so fewer carry it as well, and two passes take two offscreen textures where a
// pyramid of them took seven.
Item {
    id: root
    objectName: "vn-backdrop-blur"
    property Item source: null
    property real blur: 16
    property real radius: 0
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software
    // Built only while it shows: the layout that is not in use (the sidebar of a narrow window, the
    // tab bar of a wide one) keeps no copy of the page behind it.
    readonly property bool active: shaders && visible && source !== null && width > 0 && height > 0

    readonly property real deviationPixels: Math.max(0.5, blur * 0.46) * Screen.devicePixelRatio
    // The copy's pixels are this many device pixels wide: at most 4, so that the copy still
    // averages what it covers and the deviation stays at 4 of its pixels or fewer.
    readonly property int shrink: Math.max(1, Math.min(4, Math.ceil(deviationPixels / 4)))

    Loader {
        anchors.fill: parent
        active: root.active
        sourceComponent: Item {
            id: glass
            readonly property size copySize: Qt.size(Math.max(1, Math.ceil(width * Screen.devicePixelRatio / root.shrink)),
                                                     Math.max(1, Math.ceil(height * Screen.devicePixelRatio / root.shrink)))
            readonly property real deviation: Math.min(8, root.deviationPixels / root.shrink)

            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                visible: false
                sourceItem: root.source
                live: true
                smooth: true
                textureSize: glass.copySize
                // The part of the source under this box, in the source's own coordinates.
                sourceRect: {
                    root.x; root.y; root.width; root.height; root.source.x; root.source.y
                    return root.mapToItem(root.source, 0, 0, root.width, root.height)
                }
            }
            ShaderEffect {
                id: across
                anchors.fill: parent
                visible: false
                property variant source: behind
                property vector2d texelStep: Qt.vector2d(1 / glass.copySize.width, 0)
                property real deviation: glass.deviation
                property real cornerRadius: 0
                property size boxSize: Qt.size(width, height)
                fragmentShader: "qrc:/vornak/shaders/backdropblur.frag.qsb"
                layer.enabled: true
                layer.smooth: true
                layer.textureSize: glass.copySize
            }
            ShaderEffect {
                anchors.fill: parent
                property variant source: across
                property vector2d texelStep: Qt.vector2d(0, 1 / glass.copySize.height)
                property real deviation: glass.deviation
                property real cornerRadius: Math.min(root.radius, width / 2, height / 2)
                property size boxSize: Qt.size(width, height)
                fragmentShader: "qrc:/vornak/shaders/backdropblur.frag.qsb"
            }
        }
    }
}
