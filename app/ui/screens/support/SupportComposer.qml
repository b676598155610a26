import QtQuick
import Vornak.Ui
import Vornak.Screens

// The chat's composer under a 1-pixel line: the picked photo's preview when there is one, then the
// attach button, the message field (one or two lines shown; Enter sends, Shift+Enter breaks the
// line) and the round send button.
Rectangle {
    id: root
    objectName: "support-composer"
    property SupportChatModel chat
    property real bottomInset: 0
    readonly property alias field: edit
    signal attachRequested()

    implicitHeight: column.implicitHeight + 16 + bottomInset
    color: Theme.tokens.background

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.tokens.border
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 8
        width: Math.min(parent.width, 720) - 20
        spacing: 8

        Row {
            id: preview
            objectName: "support-photo-preview"
            visible: root.chat.hasPhoto
            width: parent.width
            spacing: 10
            SupportImageView {
                objectName: "support-photo-preview-image"
                width: 56
                height: 56
                radius: 10
                file: root.chat.photoPath
            }
            Text {
                objectName: "support-photo-preview-text"
                anchors.verticalCenter: parent.verticalCenter
                width: preview.width - 56 - removePhoto.width - 2 * preview.spacing
                text: root.chat.busy ? Texts.chatSendingPhoto : Texts.chatPhotoReadyToSend
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            SupportIconButton {
                id: removePhoto
                objectName: "support-photo-remove"
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 18
                tip: Texts.closeButton
                enabled: !root.chat.busy
                action: function() { root.chat.clearPhoto() }
            }
        }

        Row {
            id: inputRow
            width: parent.width
            spacing: 6
            SupportIconButton {
                id: attach
                objectName: "support-attach"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 2
                icon: "paperclip"
                tip: Texts.chatAttachPhoto
                enabled: !root.chat.busy
                action: function() { root.attachRequested() }
            }
            Rectangle {
                id: box
                width: inputRow.width - attach.width - send.width - 2 * inputRow.spacing
                height: Math.max(44, flick.height + 20)
                radius: 20
                color: Theme.tokens.fillSubtle
                border.width: edit.activeFocus ? 2 : 0
                border.color: Theme.tokens.accentEdge
                Flickable {
                    id: flick
                    x: 14
                    y: 10
                    width: box.width - 28
                    // One line at first, two at most; longer texts scroll inside.
                    height: Math.min(edit.contentHeight, 2 * fontMetrics.lineSpacing + 1)
                    contentHeight: edit.contentHeight
                    contentWidth: width
                    clip: true
                    interactive: edit.contentHeight > height
                    function follow(r) {
                        if (contentY >= r.y) contentY = r.y
                        else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
                    }
                    TextEdit {
                        id: edit
                        objectName: "support-composer-field"
                        width: flick.width
                        text: root.chat.composer
                        color: Theme.tokens.primaryText
                        selectionColor: Theme.tokens.accentSoft
                        selectedTextColor: Theme.tokens.primaryText
                        font: Theme.body(15)
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: Text.AlignLeft
                        activeFocusOnTab: true
                        textFormat: TextEdit.PlainText
                        Accessible.role: Accessible.EditableText
                        Accessible.name: Texts.supportMessageHint
                        onTextChanged: root.chat.composer = text
                        // Tab moves on, as everywhere else, instead of typing a tab.
                        Keys.onTabPressed: edit.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: edit.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        onCursorRectangleChanged: flick.follow(cursorRectangle)
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                            root.chat.send()
                        }
                        Keys.onEnterPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                            root.chat.send()
                        }
                        FontMetrics {
                            id: fontMetrics
                            font: edit.font
                        }
                    }
                }
                Text {
                    anchors.left: flick.left
                    anchors.right: flick.right
                    anchors.top: flick.top
                    visible: edit.length === 0 && !edit.preeditText
                    text: Texts.supportMessageHint
                    color: Theme.tokens.tertiaryText
                    font: edit.font
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                MouseArea {
                    anchors.fill: parent
                    z: -1
                    cursorShape: Qt.IBeamCursor
                    onClicked: edit.forceActiveFocus()
                }
            }
            // Never disabled: a send while one runs is refused by the chat itself.
            PressableScale {
                id: send
                objectName: "support-send"
                anchors.bottom: parent.bottom
                width: 44
                height: 44
                radius: 22
                circle: true
                fill: Theme.tokens.accent
                onActivated: root.chat.sendButton()
                Accessible.role: Accessible.Button
                Accessible.name: Texts.chatSendButton
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: Theme.tokens.accent
                }
                Icon {
                    anchors.centerIn: parent
                    visible: !root.chat.busy
                    name: "arrow-up"
                    size: 20
                    color: "#FFFFFF"
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: root.chat.busy
                    size: 18
                    color: "#FFFFFF"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.chat.sendButton()
                }
            }
        }
    }

    Connections {
        target: root.chat
        function onComposerReplaced() {
            if (edit.text !== root.chat.composer) edit.text = root.chat.composer
            edit.cursorPosition = edit.length
        }
    }
}
