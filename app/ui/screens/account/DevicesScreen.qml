import QtQuick
import Vornak.Ui
import Vornak.Screens

// The account's devices: how many of the allowed ones are in use, and each device with its
// rename and unbind actions. The list is read on opening; a pull down past 40 px, or F5, reads it
// again.
Rectangle {
    id: root
    objectName: "devices-screen"
    color: Theme.palette.background
    property DevicesModel devices: DevicesModel {
        onToastRequested: message => Overlays.showToast(root, message)
    }
    // How far the list is pulled down past its top.
    readonly property real pullDistance: Math.max(0, -list.contentY)
    property bool pullArmed: false
    Component.onCompleted: devices.load()

    Shortcut {
        sequence: "F5"
        onActivated: root.devices.load()
    }

    Item {
        id: header
        objectName: "devices-header"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        height: 52

        PageBackButton {
            id: back
            objectName: "devices-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: title
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 4 : 20
            anchors.right: counter.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.devicesTitle
            color: Theme.tokens.primaryText
            font: Theme.heading(24)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }
        Text {
            id: counter
            objectName: "devices-counter"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: root.devices.hasData
            text: root.devices.counter
            color: Theme.tokens.secondaryText
            font: Theme.body(13, 600)
        }
    }

    Flickable {
        id: list
        objectName: "devices-list"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        contentHeight: Math.max(height + 1, body.implicitHeight + 32)
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onContentYChanged: if (dragging && contentY < -40) root.pullArmed = true
        onDraggingChanged: {
            if (dragging || !root.pullArmed) return
            root.pullArmed = false
            root.devices.load()
        }

        Column {
            id: body
            x: 16
            y: 8
            width: list.width - 32

            SectionCard {
                objectName: "devices-card"
                width: parent.width
                visible: root.devices.rows.length > 0
                Repeater {
                    model: root.devices.rows
                    DeviceRow {
                        required property var modelData
                        width: parent ? parent.width : 320
                        device: modelData
                        onRenameRequested: root.devices.rename(modelData.id, root)
                        onUnbindRequested: root.devices.unbind(modelData.id, root)
                    }
                }
            }
        }
    }

    // The pull indicator, above the list's top while it is pulled.
    Rectangle {
        objectName: "devices-pull"
        visible: root.pullDistance > 4 && !root.devices.loading
        anchors.horizontalCenter: list.horizontalCenter
        y: list.y + Math.min(root.pullDistance, 60) - height - 4
        width: 36
        height: 36
        radius: 18
        color: Theme.tokens.surface
        border.color: Theme.tokens.border
        Spinner {
            anchors.centerIn: parent
            size: 20
            strokeWidth: 2.5
            color: Theme.tokens.accent
        }
    }

    Spinner {
        objectName: "devices-loading"
        visible: root.devices.loading
        anchors.centerIn: list
        size: 32
        color: Theme.tokens.accent
    }
    Text {
        objectName: "devices-failed"
        visible: root.devices.failedEmpty && !root.devices.loading
        anchors.centerIn: list
        width: Math.min(list.width - 48, 360)
        text: Texts.deviceListLoadFailed
        color: Theme.tokens.secondaryText
        font: Theme.body(15)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "devices-empty"
        visible: root.devices.empty && !root.devices.loading
        anchors.centerIn: list
        width: Math.min(list.width - 48, 360)
        text: Texts.noDevicesYet
        color: Theme.tokens.secondaryText
        font: Theme.body(15)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
