import QtQuick
import QtQuick.Controls
import Vornak.Ui

// One device of the account: the platform tile, the name (with the mark for this device), the
// system and when it was last seen, a rename button and, for other devices, the unbind button.
Item {
    id: root
    property var device: ({})
    signal renameRequested()
    signal unbindRequested()

    objectName: "device-row-" + (device.id !== undefined ? device.id : "")
    implicitWidth: 360
    implicitHeight: Math.max(72, texts.implicitHeight + 24)

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 12
        color: Theme.tokens.fillSubtle
        Icon {
            anchors.centerIn: parent
            name: root.device.icon || "devices"
            size: 22
            color: Theme.tokens.secondaryText
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Flow {
            width: parent.width
            spacing: 6
            Text {
                objectName: "device-title"
                width: Math.min(implicitWidth, parent.width)
                text: root.device.title || ""
                color: Theme.tokens.primaryText
                font: Theme.body(15, 600)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                objectName: "device-this"
                visible: root.device.current === true
                width: thisLabel.implicitWidth + 14
                height: thisLabel.implicitHeight + 4
                radius: height / 2
                color: Theme.tokens.successSoft
                Text {
                    id: thisLabel
                    anchors.centerIn: parent
                    text: Texts.thisDevice
                    color: Theme.tokens.success
                    font: Theme.body(11, 600)
                }
            }
        }
        Text {
            objectName: "device-info"
            width: parent.width
            visible: text !== ""
            text: root.device.info || ""
            color: Theme.tokens.secondaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        PressableScale {
            id: renameButton
            objectName: "device-rename"
            width: 40
            height: 40
            radius: 20
            circle: true
            onActivated: root.renameRequested()
            ToolTip.visible: renameTap.containsMouse
            ToolTip.text: Texts.renameButton
            Accessible.role: Accessible.Button
            Accessible.name: Texts.renameButton
            Icon {
                anchors.centerIn: parent
                name: "edit"
                size: 18
                color: Theme.tokens.secondaryText
            }
            MouseArea {
                id: renameTap
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.renameRequested()
            }
        }
        PressableScale {
            objectName: "device-unbind"
            visible: root.device.canUnbind === true
            width: unbindLabel.implicitWidth + 20
            height: 40
            radius: 10
            onActivated: root.unbindRequested()
            Accessible.role: Accessible.Button
            Accessible.name: Texts.unbindDevice
            Text {
                id: unbindLabel
                anchors.centerIn: parent
                text: Texts.unbindDevice
                color: Theme.tokens.danger
                font: Theme.body(14, 600)
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.unbindRequested()
            }
        }
    }
}
