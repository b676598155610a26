import QtQuick
import Vornak.Ui
import Vornak.Screens

// The account status note in place of the place card and the slot when there is nothing to
// connect to: why, from the session and the backend's last answer, with a retry button.
Item {
    id: root
    objectName: "home-account-note"
    property string explicitText
    property bool subscriptionActive: true
    readonly property alias model: noteModel

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 56

    AccountNoteModel {
        id: noteModel
        explicitText: root.explicitText
        subscriptionActive: root.subscriptionActive
    }

    Column {
        id: column
        x: 28
        y: 28
        width: root.width - 56
        spacing: 14
        Text {
            objectName: "home-account-note-text"
            width: parent.width
            text: noteModel.text
            color: Theme.tokens.tertiaryText
            font: Theme.body(13)
            lineHeight: 1.45
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PressableScale {
            id: retry
            objectName: "home-account-note-retry"
            visible: root.subscriptionActive
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(44, (noteModel.busy ? 16 : retryText.implicitWidth) + 40)
            height: Math.max(36, retryText.implicitHeight + 20)
            radius: height / 2
            onActivated: if (!noteModel.busy) noteModel.refresh()
            Accessible.role: Accessible.Button
            Accessible.name: noteModel.retryLabel
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Theme.tokens.accentText
            }
            Text {
                id: retryText
                visible: !noteModel.busy
                anchors.centerIn: parent
                text: noteModel.retryLabel
                color: Theme.tokens.accentText
                font: Theme.body(13, 600)
            }
            Spinner {
                objectName: "home-account-note-busy"
                visible: noteModel.busy
                anchors.centerIn: parent
                size: 16
                strokeWidth: 2
                color: Theme.tokens.accentText
            }
            MouseArea {
                anchors.fill: parent
                enabled: !noteModel.busy
                cursorShape: Qt.PointingHandCursor
                onClicked: noteModel.refresh()
            }
        }
    }
}
