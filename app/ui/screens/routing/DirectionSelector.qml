import QtQuick
import Vornak.Ui

// Direct or through the tunnel: a pill of two segments. Each segment is a button of its own that
// says whether it is the chosen one; choosing the chosen one again does nothing.
Rectangle {
    id: root
    // Segment keys are keyPrefix + "direct" / "proxy".
    property string keyPrefix
    // "direct", "proxy" or "" for neither.
    property string current
    signal chosen(string direction)

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: 34
    radius: height / 2
    color: Theme.tokens.fillSubtle
    border.width: 1
    border.color: Theme.tokens.border

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: [{ "value": "direct", "label": Texts.directWord }, { "value": "proxy", "label": Texts.throughTunnelWord }]
            PressableScale {
                id: segment
                required property var modelData
                readonly property bool isCurrent: root.current === modelData.value
                objectName: root.keyPrefix + modelData.value
                width: label.implicitWidth + 24
                height: root.height - 6
                radius: height / 2
                gap: 2
                fill: isCurrent ? Theme.tokens.accent : "transparent"
                onActivated: if (!isCurrent) root.chosen(modelData.value)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: isCurrent
                Rectangle {
                    anchors.fill: parent
                    radius: segment.radius
                    color: segment.isCurrent ? Theme.tokens.accent : "transparent"
                    Behavior on color {
                        enabled: Theme.animationsEnabled
                        ColorAnimation { duration: 150 }
                    }
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    color: segment.isCurrent ? "#FFFFFF" : Theme.tokens.secondaryText
                    font: Theme.body(13, 700)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: segment.isCurrent ? Qt.ArrowCursor : Qt.PointingHandCursor
                    onClicked: if (!segment.isCurrent) root.chosen(segment.modelData.value)
                }
            }
        }
    }
}
