import QtQuick
import Vornak.Ui
import Vornak.Screens

// One message of the chat: the user's on the right in the accent colour, the operator's on the
// left on the surface with a thin border; its photos first, then its text.
Item {
    id: root
    objectName: "support-bubble"
    property bool mine: false
    property string text
    property var attachments: []
    signal openFull(var attachment)

    readonly property real maxBubble: Math.min(300, width * 0.82)
    implicitHeight: bubble.height + 8

    Rectangle {
        id: bubble
        objectName: root.mine ? "support-bubble-mine" : "support-bubble-operator"
        anchors.verticalCenter: parent.verticalCenter
        // Mirrored for right-to-left languages with the rest of the page.
        x: root.mine !== Theme.rtl ? root.width - width : 0
        width: Math.min(root.maxBubble, Math.max(column.implicitWidth, 40) + 24)
        height: column.implicitHeight + 20
        radius: 14
        color: root.mine ? Theme.tokens.accent : Theme.tokens.surface
        border.width: root.mine ? 0 : 1
        border.color: Theme.tokens.border

        Column {
            id: column
            x: 12
            y: 10
            width: bubble.width - 24
            spacing: 8
            Repeater {
                model: root.attachments
                SupportAttachmentImage {
                    required property var modelData
                    attachment: modelData
                    maxWidth: root.maxBubble - 24
                    onOpenFull: a => root.openFull(a)
                }
            }
            Text {
                id: body
                objectName: "support-bubble-text"
                visible: root.text.length > 0
                width: Math.min(implicitWidth, root.maxBubble - 24)
                text: root.text
                color: root.mine ? "#FFFFFF" : Theme.tokens.primaryText
                font: Theme.body(13.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.round(font.pixelSize * 1.35)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
            }
        }
    }
}
