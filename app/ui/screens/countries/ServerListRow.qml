import QtQuick
import Vornak.Ui

// One server of a country: its protocol badge, name and protocol, the best pill, and at its end the
// latency in its tone, "not loading" for a throttled one (dimmed), or a check for a limit entry.
// Rows slide in one after another.
PressableScale {
    id: root
    property int index: 0
    property string name
    property string protocol
    property string badge
    property bool best: false
    property bool current: false
    property bool throttled: false
    property bool limit: false
    property string pingText
    property string pingTone: "tertiary"
    property var tapAction: null
    property bool shown: !Theme.animationsEnabled
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    function tap() { if (typeof tapAction === "function") tapAction() }
    function toneColor(tone) {
        return tone === "success" ? Theme.tokens.success
             : tone === "warning" ? Theme.tokens.warning
             : tone === "danger" ? Theme.tokens.danger : Theme.tokens.tertiaryText
    }

    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    radius: 12
    fill: current ? Theme.tokens.accentSoft : Theme.tokens.fillSubtle
    opacity: (throttled ? 0.55 : 1) * (shown ? 1 : 0)
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + (throttled ? Texts.notLoadingBadge : limit ? protocol : pingText)
                     + (best && !throttled ? ", " + Texts.bestBadge : "")

    transform: Translate { y: root.shown ? 0 : root.height * 0.25
        Behavior on y {
            enabled: Theme.animationsEnabled
            NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOutCubic }
        }
    }
    Behavior on opacity {
        enabled: Theme.animationsEnabled
        NumberAnimation { duration: 500 }
    }
    Timer {
        running: !root.shown
        interval: root.index * 70 + 60
        onTriggered: root.shown = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.current ? Theme.tokens.accentSoft : Theme.tokens.fillSubtle
        border.width: 1
        border.color: root.current ? Theme.tokens.accentEdge : Theme.tokens.border
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Rectangle {
        id: badgeBox
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        radius: 9
        color: Theme.tokens.accentSoft
        Text {
            anchors.centerIn: parent
            text: root.badge
            font: Theme.body(11, Font.Bold)
            color: Theme.tokens.accentText
        }
    }
    Column {
        id: texts
        anchors.left: badgeBox.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                id: nameText
                width: Math.min(implicitWidth, parent.width - (pill.visible ? pill.width + 6 : 0))
                text: root.name
                font: Theme.body(15, Font.DemiBold)
                color: Theme.tokens.primaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                id: pill
                objectName: "server-row-best"
                visible: root.best && !root.throttled
                anchors.verticalCenter: nameText.verticalCenter
                width: pillText.implicitWidth + 12
                height: pillText.implicitHeight + 4
                radius: height / 2
                color: Theme.tokens.successSoft
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: Texts.bestBadge
                    font: Theme.body(9, 800, 0.8)
                    color: Theme.tokens.success
                }
            }
        }
        Text {
            visible: text !== ""
            width: parent.width
            text: root.protocol
            font: Theme.body(12)
            color: Theme.tokens.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.limit ? 22 : trailingText.implicitWidth
        height: 22
        Icon {
            visible: root.limit
            anchors.centerIn: parent
            name: "check-circle"
            size: 20
            color: Theme.tokens.success
        }
        Text {
            id: trailingText
            objectName: "server-row-ping"
            visible: !root.limit
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            text: root.throttled ? Texts.notLoadingBadge : root.pingText
            font: Theme.body(13, Font.DemiBold)
            color: root.throttled ? Theme.tokens.warning : root.toneColor(root.pingTone)
        }
    }
}
