import QtQuick
import QtQuick.Dialogs
import Vornak.Ui
import Vornak.Screens

// The conversation with support: the messages as bubbles (photos open whole), quick replies while
// it is empty, the composer, and the diagnostics button in the header. The page tells the support
// inbox whether it is in view, so that replies count as seen and arrive quickly while it is.
Rectangle {
    id: root
    objectName: "support-chat-screen"
    color: Theme.palette.background
    property real bottomInset: 0
    property SupportChatModel chat: SupportChatModel {}
    readonly property alias list: list

    Component.onCompleted: chat.open()
    Component.onDestruction: chat.close()

    SupportChatVisibility {}

    function openPhotoSource() {
        Overlays.showAppSheet(root, photoSourceSheet, function(source) {
            if (source === "gallery") gallery.open()
            else if (source === "camera") root.openCamera()
        })
    }
    function openCamera() {
        if (!PhotoCamera.available) { root.chat.photoPickFailed(); return }
        Overlays.showScaleDialog(root, cameraPage, function(file) {
            if (typeof file === "string" && file.length > 0) root.chat.attachPhoto(file)
            else if (file === false) root.chat.photoPickFailed()
        })
    }
    property var viewerAttachment: ({})
    function openFull(attachment) {
        viewerAttachment = attachment
        Overlays.showScaleDialog(root, viewer)
    }

    Component {
        id: photoSourceSheet
        SupportPhotoSourceSheet {}
    }
    Component {
        id: viewer
        SupportImageViewer { attachment: root.viewerAttachment }
    }
    Component {
        id: cameraPage
        SupportCameraPage {}
    }
    FileDialog {
        id: gallery
        objectName: "support-gallery"
        title: Texts.chatChooseFromGallery
        nameFilters: [Texts.chatChooseFromGallery + " (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"]
        onAccepted: root.chat.attachPhoto(selectedFile.toString())
    }

    Item {
        id: header
        objectName: "support-header"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        height: Math.max(52, titles.implicitHeight + 8)

        PageBackButton {
            id: back
            objectName: "support-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            id: avatar
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 6 : 16
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            radius: 10
            color: Theme.tokens.accent
            Icon {
                anchors.centerIn: parent
                name: "headset"
                size: 19
                color: "#FFFFFF"
            }
        }
        Column {
            id: titles
            anchors.left: avatar.right
            anchors.leftMargin: 10
            anchors.right: diagnostics.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                width: parent.width
                text: Texts.supportTitle
                color: Theme.tokens.primaryText
                font: Theme.body(16, 700)
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "support-subtitle"
                width: parent.width
                text: Texts.supportOnlineStatus
                color: Theme.tokens.secondaryText
                font: Theme.body(12)
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
        }
        SupportIconButton {
            id: diagnostics
            objectName: "support-diagnostics"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            icon: "bug"
            tip: Texts.sendLogsToSupport
            enabled: !root.chat.busy
            action: function() { root.chat.sendDiagnostics() }
        }
    }

    Item {
        id: body
        objectName: "support-body"
        anchors.top: header.bottom
        anchors.bottom: composer.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)

        // A tap on the conversation takes the focus away from the composer.
        MouseArea {
            anchors.fill: parent
            onPressed: mouse => {
                if (composer.field.activeFocus) root.forceActiveFocus()
                mouse.accepted = false
            }
        }
        Spinner {
            objectName: "support-loading"
            anchors.centerIn: parent
            visible: root.chat.loading
            size: 30
            color: Theme.tokens.accent
        }
        ListView {
            id: list
            objectName: "support-list"
            anchors.top: parent.top
            anchors.bottom: replies.visible ? replies.top : parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            visible: !root.chat.loading && !root.chat.empty
            clip: true
            spacing: 4
            topMargin: 8
            bottomMargin: 8
            leftMargin: 14
            rightMargin: 14
            model: root.chat.rows
            boundsBehavior: Flickable.StopAtBounds
            delegate: SupportBubble {
                required property var model
                mine: model.mine
                text: model.text
                attachments: model.attachments
                width: list.width - list.leftMargin - list.rightMargin
                onOpenFull: a => root.openFull(a)
            }
            function report() {
                root.chat.setScroll(visible && count > 0, contentY - originY + topMargin,
                                    Math.max(0, contentHeight + topMargin + bottomMargin - height))
            }
            onContentYChanged: report()
            onContentHeightChanged: report()
            onHeightChanged: report()
            onVisibleChanged: report()
            onCountChanged: report()
            NumberAnimation {
                id: toEnd
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            Timer {
                id: afterFrame
                interval: 0
                onTriggered: {
                    if (!list.visible || list.count === 0) return
                    const end = list.originY - list.topMargin
                              + Math.max(0, list.contentHeight + list.topMargin + list.bottomMargin - list.height)
                    if (!Theme.animationsEnabled) { list.positionViewAtEnd(); return }
                    toEnd.to = end
                    toEnd.restart()
                }
            }
            Connections {
                target: root.chat
                function onScrollToEndRequested() { afterFrame.restart() }
            }
        }
        Text {
            objectName: "support-empty"
            anchors.centerIn: list
            visible: !root.chat.loading && root.chat.empty
            width: Math.min(parent.width, 420)
            padding: 32
            text: Texts.supportChatIntro
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.round(font.pixelSize * 1.45)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ListView {
            id: replies
            objectName: "support-quick-replies"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            height: 42
            visible: root.chat.empty
            orientation: ListView.Horizontal
            spacing: 8
            leftMargin: 14
            rightMargin: 14
            clip: true
            model: root.chat.quickReplies
            // Tab walks the chips themselves, not the strip.
            keyNavigationEnabled: false
            activeFocusOnTab: false
            delegate: PressableScale {
                id: chip
                required property string modelData
                required property int index
                objectName: "support-quick-reply-" + index
                height: 42
                width: chipText.implicitWidth + 28
                radius: 21
                onActivated: root.useQuickReply(modelData)
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 3
                    anchors.bottomMargin: 3
                    radius: height / 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: Theme.tokens.accent
                }
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.modelData
                    color: Theme.tokens.accentText
                    font: Theme.body(13, 600)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.useQuickReply(chip.modelData)
                }
            }
        }
    }

    function useQuickReply(text) {
        chat.useQuickReply(text)
        composer.field.forceActiveFocus()
    }

    PageMessageBarView {
        bar: root.chat.messageBar
        anchors.bottom: composer.top
    }

    SupportComposer {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        chat: root.chat
        bottomInset: root.bottomInset
        onAttachRequested: root.openPhotoSource()
    }
}
