import QtQuick
import Vornak.Ui
import Vornak.Screens

// The events feed: today's and earlier events as cards, how many are unread with "mark all read",
// and the notifications-off card when the system says they are off. A pull down past 40 px, or
// F5, loads it again.
Rectangle {
    id: root
    objectName: "notifications-screen"
    color: Theme.palette.background
    property real bottomInset: 0
    property NotificationsScreenModel feed: NotificationsScreenModel {}
    readonly property real pullDistance: Math.max(0, -list.contentY)
    property bool pullArmed: false

    Component.onCompleted: feed.refresh()
    Component.onDestruction: feed.close()

    Shortcut {
        sequence: "F5"
        onActivated: root.feed.refresh()
    }
    Connections {
        target: Qt.application
        function onStateChanged() { if (Qt.application.state === Qt.ApplicationActive) root.feed.resumed() }
    }

    Item {
        id: header
        objectName: "notif-header"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        height: Math.max(60, titles.implicitHeight + 12, markAll.height + 12)

        PageBackButton {
            id: back
            objectName: "notif-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: titles
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 4 : 20
            anchors.right: markAll.visible ? markAll.left : parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: Texts.notificationsTitle
                color: Theme.tokens.primaryText
                font: Theme.heading(24)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "notif-subtitle"
                width: parent.width
                text: root.feed.subtitle
                color: Theme.tokens.secondaryText
                font: Theme.body(12.5)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        PressableScale {
            id: markAll
            objectName: "notif-mark-all-read"
            visible: root.feed.unreadCount > 0
            keyboardEnabled: visible
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(markAllText.implicitWidth + 20, header.width * 0.45)
            height: Math.max(40, markAllText.implicitHeight + 12)
            radius: 10
            onActivated: root.feed.markAllRead()
            Accessible.role: Accessible.Button
            Accessible.name: markAllText.text
            Text {
                id: markAllText
                anchors.centerIn: parent
                width: parent.width - 20
                text: Texts.notificationsMarkAllRead
                color: Theme.tokens.accentText
                font: Theme.body(13, 700)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.feed.markAllRead()
            }
        }
    }

    Flickable {
        id: list
        objectName: "notif-list"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        visible: !root.feed.loading
        contentHeight: Math.max(height + 1, body.implicitHeight + 16 + Theme.bottomSafeGap(root.bottomInset))
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onContentYChanged: if (dragging && contentY < -40) root.pullArmed = true
        onDraggingChanged: {
            if (dragging || !root.pullArmed) return
            root.pullArmed = false
            root.feed.refresh()
        }

        Column {
            id: body
            x: 16
            y: 10
            width: list.width - 32
            spacing: 0

            readonly property bool hasItems: root.feed.todayRows.count + root.feed.earlierRows.count > 0

            NotificationPermissionCard {
                visible: root.feed.permissionDenied
                onTurnOn: root.feed.openSystemSettings()
            }
            Item { width: 1; height: 9; visible: root.feed.permissionDenied && body.hasItems }

            Text {
                objectName: "notif-today-heading"
                visible: root.feed.todayRows.count > 0
                width: parent.width
                bottomPadding: 8
                text: Texts.notificationsTodayHeader
                color: Theme.tokens.tertiaryText
                font: Theme.body(10.5, 700, 1.6)
                horizontalAlignment: Text.AlignLeft
            }
            Repeater {
                model: root.feed.todayRows
                delegate: Column {
                    required property var model
                    width: body.width
                    NotificationRow {
                        row: parent.model
                        onOpened: root.feed.openItem(row.key)
                        onAction: name => root.feed.runAction(row.key, name)
                    }
                    Item { width: 1; height: 9 }
                }
            }
            Item { width: 1; height: 6; visible: root.feed.earlierRows.count > 0 && root.feed.todayRows.count > 0 }
            Text {
                objectName: "notif-earlier-heading"
                visible: root.feed.earlierRows.count > 0
                width: parent.width
                bottomPadding: 8
                text: Texts.notificationsEarlierHeader
                color: Theme.tokens.tertiaryText
                font: Theme.body(10.5, 700, 1.6)
                horizontalAlignment: Text.AlignLeft
            }
            Repeater {
                model: root.feed.earlierRows
                delegate: Column {
                    required property var model
                    width: body.width
                    NotificationRow {
                        row: parent.model
                        onOpened: root.feed.openItem(row.key)
                        onAction: name => root.feed.runAction(row.key, name)
                    }
                    Item { width: 1; height: 9 }
                }
            }
            Text {
                objectName: "notif-footer"
                visible: body.hasItems
                width: parent.width
                topPadding: 8
                text: Texts.notificationsRetentionNote
                color: Theme.tokens.tertiaryText
                font: Theme.body(11.5)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            EmptyFeedState {
                visible: !body.hasItems
            }
        }
    }

    // The pull indicator, above the list's top while it is pulled.
    Rectangle {
        objectName: "notif-pull"
        visible: root.pullDistance > 4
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
        objectName: "notif-loading"
        visible: root.feed.loading
        anchors.centerIn: list
        size: 32
        color: Theme.tokens.accent
    }

    PageMessageBarView {
        bar: root.feed.messageBar
        bottomGap: 12 + Theme.bottomSafeGap(root.bottomInset)
    }
}
