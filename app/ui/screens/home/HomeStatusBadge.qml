import QtQuick
import Vornak.Ui
import Vornak.Screens

// The status block above the knob: an icon, the large title and either the subtitle or the list
// of progress stages. `block` is a status block map (HomeRules.statusBlock); an equal block
// draws nothing new. `backdrop`: what the stage list blurs behind it (the hero), if anything.
Column {
    id: root
    objectName: "home-status-badge"
    property var block: ({})
    property Item backdrop: null
    property var shown: ({})
    readonly property var stages: shown.stages || []

    function toneColor(tone) {
        switch (tone) {
        case "sub": return Theme.tokens.secondaryText
        case "ok": return Theme.tokens.success
        case "warn": return Theme.tokens.warning
        case "err": return Theme.tokens.danger
        default: return Theme.tokens.primaryText
        }
    }
    function iconName(icon) {
        switch (icon) {
        case "shieldOff": return "shield-off"
        case "shieldCheck": return "shield-check"
        case "warning": return "warning"
        case "failed": return "x-circle"
        default: return ""
        }
    }

    onBlockChanged: if (!HomeRules.sameStatusBlock(block, shown)) shown = block
    Component.onCompleted: shown = block

    spacing: 0
    width: parent ? parent.width : implicitWidth

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 28
        height: 28
        Icon {
            objectName: "home-status-icon"
            anchors.centerIn: parent
            visible: root.shown.icon !== "spinner"
            name: root.iconName(root.shown.icon)
            size: 28
            color: root.toneColor(root.shown.iconTone)
        }
        KnobSpinner {
            anchors.centerIn: parent
            visible: root.shown.icon === "spinner"
            size: 28 - 2 * 2.5
        }
    }
    Item { width: 1; height: 8 }
    ShadowedText {
        objectName: "home-status-title"
        width: root.width
        text: root.shown.title || ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: root.toneColor(root.shown.titleTone)
        font: Theme.heading(32)
        lineHeight: 1.1
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { width: 1; height: 8 }
    ShadowedText {
        objectName: "home-status-subtitle"
        visible: root.stages.length === 0 && text !== ""
        width: root.width
        text: root.shown.subtitle || ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.tokens.secondaryText
        font: Theme.body(15)
        lineHeight: 1.4
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item {
        objectName: "home-status-stages"
        visible: root.stages.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        // Hugs its longest line; the lines wrap only when the block is narrower.
        readonly property real naturalWidth: {
            let widest = 0
            for (let i = 0; i < lines.children.length; ++i)
                widest = Math.max(widest, lines.children[i].naturalWidth || 0)
            return widest
        }
        width: Math.min(root.width, naturalWidth + 12 + 14)
        height: lines.implicitHeight + 6 + 6

        BackdropBlur {
            anchors.fill: parent
            source: root.backdrop
            blur: 16
            radius: 16
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.tokens.fillSubtle
            border.width: 1
            border.color: Theme.tokens.border
        }
        Column {
            id: lines
            x: 12
            y: 6
            width: parent.width - 12 - 14
            spacing: 2
            Repeater {
                model: root.stages
                Item {
                    id: line
                    required property var modelData
                    readonly property real naturalWidth: 16 + 6 + label.implicitWidth
                    width: lines.width
                    height: Math.max(16, label.height)
                    FontMetrics {
                        id: metrics
                        font: label.font
                    }
                    Item {
                        id: sign
                        anchors.left: parent.left
                        // Beside the first line's letters (a line's extra height lies below them).
                        anchors.top: label.top
                        anchors.topMargin: (metrics.height - 16) / 2
                        width: 16
                        height: 16
                        Icon {
                            anchors.centerIn: parent
                            visible: line.modelData.state === "done"
                            name: "check"
                            size: 16
                            color: Theme.tokens.success
                        }
                        KnobSpinner {
                            anchors.centerIn: parent
                            visible: line.modelData.state === "running"
                            size: 16 - 2 * 2
                            strokeWidth: 2
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            visible: line.modelData.state === "pending"
                            width: 16 - 2 * 3
                            height: width
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Theme.tokens.borderStrong
                        }
                    }
                    ShadowedText {
                        id: label
                        anchors.left: sign.right
                        anchors.leftMargin: 6
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.modelData.text
                        color: line.modelData.state === "done" ? Theme.tokens.secondaryText
                             : line.modelData.state === "running" ? Theme.tokens.primaryText
                             : Theme.tokens.tertiaryText
                        font: Theme.body(14)
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }
}
