import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui
import Vornak.Screens

// The power knob: a pill-shaped switch whose thumb slides from "OFF" (left) to "ON" (right). A tap,
// a keyboard activation or a drag that ends on the other side calls `pressAction`; everything the
// knob shows follows `orbState`, which comes back from the home screen. Without `pressAction` it
// takes no tap, drag or key but still follows its state.
PressableScale {
    id: root
    objectName: "tour-toggle"
    property string orbState: "disconnected"
    property string skin: "power"
    property string label
    property var pressAction: null
    readonly property bool canPress: typeof pressAction === "function"
    readonly property alias knobState: knob
    readonly property var geo: HomeRules.knobGeometry(width, height)
    readonly property var tokens: Theme.tokens
    readonly property real e: knob.effectiveOnness
    readonly property real b: knob.busyness
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software

    function press() { if (canPress) pressAction() }

    implicitWidth: 232
    implicitHeight: 70
    radius: height / 2
    circle: false
    gap: 3
    ringWidth: 2.5
    glow: true
    onActivated: press()
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: knob.toggled
    // Off stays on the left and on on the right in every language.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ConnectKnobState {
        id: knob
        orbState: root.orbState
        skin: root.skin
        canPress: root.canPress
        travel: root.geo.travel
        animated: Theme.animationsEnabled
        onPressRequested: root.press()
    }

    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: HomeRules.lerp(root.tokens.knobTrack, root.tokens.knobTrackOn, root.e)
        border.width: 1
        border.color: HomeRules.lerp(root.orbState === "failed" ? root.tokens.dangerEdge : root.tokens.borderStrong,
                                     root.tokens.successEdge, root.e)

        Item {
            id: inner
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 2
            clip: true
            // Where shaders run, the pill's round ends clip the pumpkin's painted shadow too; the
            // power thumb's glow cuts itself to the pill, without this offscreen layer.
            layer.enabled: root.shaders && root.skin === "pumpkin"
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: inner.width
                    height: inner.height
                    radius: height / 2
                }
            }

            Text {
                objectName: "knob-on-word"
                x: root.geo.onOffset
                anchors.verticalCenter: parent.verticalCenter
                text: "ON"
                font: HomeRules.knobWordFont(root.geo.fontSize, root.geo.letterSpacing)
                lineHeight: 1.0
                color: HomeRules.lerp(HomeRules.lerp(root.tokens.knobLabelIdle, root.tokens.secondaryText, root.b),
                                      root.tokens.success, root.e)
                Accessible.ignored: true
            }
            Text {
                objectName: "knob-off-word"
                x: parent.width - root.geo.offOffset - width
                anchors.verticalCenter: parent.verticalCenter
                visible: !knob.busy
                text: "OFF"
                font: HomeRules.knobWordFont(root.geo.fontSize, root.geo.letterSpacing)
                lineHeight: 1.0
                color: HomeRules.lerp(root.tokens.secondaryText, root.tokens.knobLabelIdle, root.e)
                Accessible.ignored: true
            }

            Item {
                id: thumb
                objectName: "knob-thumb"
                x: root.geo.inset + root.geo.travel * knob.position
                y: root.geo.inset
                width: root.geo.thumbDiameter
                height: width
                readonly property color shadowColor: HomeRules.lerp(root.tokens.knobShadow, root.tokens.knobGlow, root.e)
                readonly property real shadowDy: 10 * (1 - root.e)
                readonly property real shadowBlur: 24 + 4 * root.e

                Loader {
                    anchors.fill: parent
                    anchors.topMargin: thumb.shadowDy
                    anchors.bottomMargin: -thumb.shadowDy
                    active: root.skin === "power" && root.shaders
                    sourceComponent: KnobGlow {
                        glowRadius: thumb.shadowBlur / 2
                        spread: 0
                        cornerRadius: width / 2 + glowRadius
                        color: thumb.shadowColor
                        pill: Qt.rect(-thumb.x, -thumb.y - thumb.shadowDy, inner.width, inner.height)
                    }
                }
                Rectangle {
                    visible: root.skin === "power"
                    anchors.fill: parent
                    radius: width / 2
                    color: HomeRules.lerp(root.tokens.knobThumb, root.tokens.success, root.e)
                    border.width: 1
                    border.color: HomeRules.lerp(root.tokens.knobThumbEdge, "transparent", root.e)

                    KnobSpinner {
                        anchors.centerIn: parent
                        visible: knob.busy
                        size: root.geo.spinnerBox
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: !knob.busy
                        name: root.orbState === "unverified" ? "exclamation" : "power"
                        size: root.geo.iconSize
                        color: HomeRules.lerp(root.tokens.accentText, root.tokens.knobIconOn, root.e)
                    }
                }
                PumpkinPainter {
                    objectName: "knob-pumpkin"
                    visible: root.skin === "pumpkin"
                    // Room for the shadow's blur and offset around the pumpkin.
                    margin: 56
                    x: -margin
                    y: -margin
                    width: parent.width + 2 * margin
                    height: width
                    bodyColor: root.tokens.knobThumb
                    outlineColor: root.tokens.knobThumbEdge
                    glowColor: root.orbState === "unverified" ? root.tokens.accentText : root.tokens.success
                    lightLevel: knob.lightLevel
                    shadowColor: thumb.shadowColor
                    shadowDy: thumb.shadowDy
                    shadowBlur: thumb.shadowBlur
                }
            }
        }
    }

    // The gesture area: a tap presses at once, a horizontal drag moves the thumb.
    Item {
        anchors.fill: parent
        enabled: root.canPress
        TapHandler {
            onTapped: root.press()
        }
        DragHandler {
            id: drag
            target: null
            yAxis.enabled: false
            property real lastX: 0
            onActiveChanged: {
                if (active) {
                    lastX = translation.x
                    knob.dragStart()
                } else {
                    knob.dragEnd(centroid.velocity.x)
                }
            }
            onTranslationChanged: {
                if (!active) return
                knob.dragUpdate(translation.x - lastX)
                lastX = translation.x
            }
        }
    }
}
