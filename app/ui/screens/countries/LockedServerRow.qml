import QtQuick
import Vornak.Ui

// A server of the country that the plan does not open: dimmed, with a lock, its name and protocol
// and the plan's pill; a tap leads to the paywall.
PressableScale {
    id: root
    property string name
    property string protocol
    property string planLabel
    property var tapAction: null

    function tap() { if (typeof tapAction === "function") tapAction() }

    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    radius: 12
    fill: Theme.tokens.fillSubtle
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + Texts.availableInPlan(planLabel)

    Item {
        anchors.fill: parent
        opacity: 0.5
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.tokens.fillSubtle
            border.width: 1
            border.color: Theme.tokens.border
        }
        Rectangle {
            id: lockBox
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 9
            color: Theme.tokens.surfaceRaised
            Icon {
                anchors.centerIn: parent
                name: "lock"
                size: 16
                color: Theme.tokens.tertiaryText
            }
        }
        Column {
            id: texts
            anchors.left: lockBox.right
            anchors.leftMargin: 12
            anchors.right: pill.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.name
                font: Theme.body(15, Font.DemiBold)
                color: Theme.tokens.primaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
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
        Rectangle {
            id: pill
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: pillText.implicitWidth + 14
            height: pillText.implicitHeight + 6
            radius: height / 2
            color: Theme.tokens.surface
            border.width: 1
            border.color: Theme.tokens.border
            Text {
                id: pillText
                anchors.centerIn: parent
                text: root.planLabel
                font: Theme.body(9, 800, 0.8)
                color: Theme.tokens.secondaryText
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
}
