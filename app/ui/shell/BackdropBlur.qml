import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui

// Frosted glass: what `source` shows behind this item's box, blurred, clipped to `radius`. It
// needs a scene graph that runs shaders and a source to look through; without either it draws
// nothing and the element's own flat fill stands alone.
Item {
    id: root
    objectName: "vn-backdrop-blur"
    property Item source: null
    property real blur: 16
    property real radius: 0
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software
    readonly property bool rounded: radius > 0
    // Built only while it shows: the layout that is not in use (the sidebar of a narrow window, the
    // tab bar of a wide one) keeps no copy of the page behind it.
    readonly property bool active: shaders && visible && source !== null && width > 0 && height > 0

    Loader {
        anchors.fill: parent
        active: root.active
        sourceComponent: Item {
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                visible: false
                sourceItem: root.source
                live: true
                // The part of the source under this box, in the source's own coordinates.
                sourceRect: {
                    root.x; root.y; root.width; root.height; root.source.x; root.source.y
                    return root.mapToItem(root.source, 0, 0, root.width, root.height)
                }
            }
            FastBlur {
                id: blurred
                anchors.fill: parent
                source: behind
                radius: root.blur * 2
                visible: !root.rounded
            }
            // Only rounded corners need the mask: a square box shows the blur as it is, without the
            // two more offscreen passes (and their textures) the mask takes at every frame.
            Loader {
                anchors.fill: parent
                active: root.rounded
                sourceComponent: Item {
                    Rectangle {
                        id: mask
                        anchors.fill: parent
                        radius: root.radius
                        visible: false
                    }
                    OpacityMask {
                        anchors.fill: parent
                        source: blurred
                        maskSource: mask
                    }
                }
            }
        }
    }
}
