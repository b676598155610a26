import QtQuick
import Vornak.Ui
import Vornak.Screens

// The update card at the top of the home page: the version offered, a tap that downloads and
// starts the installer with its progress, the soft gate's days and the installer link.
PressableScale {
    id: root
    objectName: "home-update-card"
    property string version
    property string gateLevel: "ok"
    property int gateDaysLeft: 0
    readonly property alias model: cardModel

    function install() { cardModel.install() }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: row.implicitHeight + 24
    radius: 14
    fill: Theme.tokens.accent
    onActivated: install()
    Accessible.role: Accessible.Button
    Accessible.name: cardModel.title + ". " + cardModel.line

    UpdateCardModel {
        id: cardModel
        version: root.version
        gateLevel: root.gateLevel
        gateDaysLeft: root.gateDaysLeft
        onSnackbar: function(text) { Overlays.showSnackbar(root, text) }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.tokens.accent
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.install()
    }
    Row {
        id: row
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 10
        Icon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: "download"
            size: 20
            color: "#FFFFFF"
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - icon.width - pill.width - 20
            Text {
                width: parent.width
                text: cardModel.title
                color: "#FFFFFF"
                font: Theme.body(14, 700)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "home-update-line"
                width: parent.width
                text: cardModel.line
                color: Theme.alpha("#FFFFFF", 0.9)
                font: Theme.body(12)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "home-update-gate"
                visible: cardModel.gateLine !== ""
                width: parent.width
                text: cardModel.gateLine
                color: "#FFFFFF"
                font: Theme.body(11.5, 700)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 3; visible: link.visible }
            PressableScale {
                id: link
                objectName: "home-update-installer-link"
                visible: cardModel.installerLink !== ""
                width: Math.min(linkText.implicitWidth, parent.width)
                height: linkText.implicitHeight + 2
                radius: 4
                fill: Theme.tokens.accent
                onActivated: cardModel.openReleasePage()
                Accessible.role: Accessible.Link
                Accessible.name: cardModel.installerLink
                Text {
                    id: linkText
                    width: parent.width
                    text: cardModel.installerLink
                    color: Theme.alpha("#FFFFFF", 0.9)
                    font: Theme.body(11.5)
                    elide: Text.ElideRight
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.alpha("#FFFFFF", 0.6)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: cardModel.openReleasePage()
                }
            }
        }
        Rectangle {
            id: pill
            anchors.verticalCenter: parent.verticalCenter
            width: cardModel.downloading ? 42 : pillText.implicitWidth + 28
            height: Math.max(28, pillText.implicitHeight + 14)
            radius: 9
            color: "#FFFFFF"
            Text {
                id: pillText
                visible: !cardModel.downloading
                anchors.centerIn: parent
                text: cardModel.action
                color: Theme.tokens.accent
                font: Theme.body(12.5, 700)
            }
            Spinner {
                objectName: "home-update-spinner"
                visible: cardModel.downloading
                anchors.centerIn: parent
                size: 14
                strokeWidth: 2
                color: Theme.tokens.accent
            }
        }
    }
}
