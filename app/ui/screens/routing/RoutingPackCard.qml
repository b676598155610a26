import QtQuick
import Vornak.Ui
import Vornak.Screens

// One rule pack: its title, its state in one coloured line, the installed data's size and origin,
// a bar while it downloads or builds, and the buttons its state allows.
Rectangle {
    id: card
    property var info: ({})
    property RoutingScreenModel screenModel: null
    // The button that takes the focus when the page reveals the card.
    readonly property Item primaryButton: {
        for (let i = 0; i < buttonRow.children.length; ++i) {
            const b = buttonRow.children[i]
            if (b.primary === true) return b
        }
        return null
    }

    objectName: card.info.key || ""
    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28
    radius: 18
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border

    function toneColor(tone) {
        if (tone === "success") return Theme.tokens.success
        if (tone === "warning") return Theme.tokens.warning
        if (tone === "danger") return Theme.tokens.danger
        return Theme.tokens.tertiaryText
    }

    Column {
        id: column
        x: 16
        y: 14
        width: card.width - 32
        spacing: 4
        Text {
            objectName: card.info.key + "-title"
            width: parent.width
            text: card.info.title || ""
            color: Theme.tokens.primaryText
            font: Theme.body(15, 700)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }
        Text {
            objectName: card.info.key + "-status"
            width: parent.width
            text: card.info.status || ""
            color: card.toneColor(card.info.tone)
            font: Theme.body(13, 600)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            model: [card.info.sizeLine || "", card.info.originLine || "", card.info.partial || ""]
            Text {
                required property string modelData
                required property int index
                visible: modelData !== ""
                width: column.width
                text: modelData
                color: index === 2 ? Theme.tokens.warning : Theme.tokens.tertiaryText
                font: Theme.body(12.5)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            visible: card.info.progressShown === true
            width: parent.width
            height: 14
            Rectangle {
                id: track
                objectName: card.info.key + "-progress"
                readonly property bool indeterminate: !(card.info.progress >= 0)
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: Theme.tokens.fillSubtle
                clip: true
                Rectangle {
                    height: parent.height
                    radius: 2
                    color: Theme.tokens.accent
                    // Filled from the start edge, which is the right one in right-to-left languages.
                    width: track.indeterminate ? track.width * 0.3 : track.width * Math.max(0, Math.min(1, card.info.progress))
                    x: track.indeterminate ? sweep.offset * (track.width * 1.3) - track.width * 0.3
                                           : (Theme.rtl ? track.width - width : 0)
                }
                QtObject {
                    id: sweep
                    property real offset: 0.35
                    property NumberAnimation run: NumberAnimation {
                        target: sweep
                        property: "offset"
                        from: 0
                        to: 1
                        duration: 1200
                        loops: Animation.Infinite
                        running: Theme.animationsEnabled && track.indeterminate && track.visible
                    }
                }
            }
        }
        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: -8
            spacing: 2
            Repeater {
                // By action name, so a button stays while only its state changes.
                model: card.info.actions || []
                TextActionButton {
                    required property int index
                    readonly property var button: (card.info.buttons || [])[index] || ({})
                    readonly property bool primary: button.primary === true
                    objectName: button.key || ""
                    label: button.label || ""
                    tint: !button.enabled ? Theme.tokens.tertiaryText
                                          : button.destructive ? Theme.tokens.danger : Theme.tokens.accentText
                    action: button.enabled
                            ? function() { card.screenModel.tapPackButton(card.info.pack, button.action) }
                            : null
                }
            }
        }
    }
}
