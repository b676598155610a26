import QtQuick
import Vornak.Ui
import Vornak.Screens

// The bar over the sections: changes that wait for a reconnect, with the button that does it, or
// the restart that applies them now.
Rectangle {
    id: bar
    objectName: "routing-reconnect-bar"
    property RoutingScreenModel screenModel: null
    // The model's "reconnect" map.
    property var info: ({})
    readonly property bool applying: info.applying === true
    readonly property bool reconnecting: info.reconnecting === true

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(52, line.implicitHeight + 16)
    radius: 14
    color: Theme.tokens.accentSoft
    border.width: 1
    border.color: Theme.tokens.accentEdge

    Row {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            id: message
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - line.spacing - (bar.applying ? applyingSpinner.width : button.width)
            text: bar.info.text || ""
            color: Theme.tokens.primaryText
            font: Theme.body(14, 500)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Spinner {
            id: applyingSpinner
            objectName: "routing-reconnect-applying"
            visible: bar.applying
            anchors.verticalCenter: parent.verticalCenter
            size: 18
            color: Theme.tokens.accentText
        }
        TextActionButton {
            id: button
            objectName: "routing-reconnect"
            visible: !bar.applying
            anchors.verticalCenter: parent.verticalCenter
            label: bar.reconnecting ? "" : (bar.info.button || "")
            tint: Theme.tokens.accentText
            width: bar.reconnecting ? 64 : implicitWidth
            action: bar.reconnecting ? null : function() { bar.screenModel.tapReconnect() }
            Spinner {
                objectName: "routing-reconnect-spinner"
                visible: bar.reconnecting
                anchors.centerIn: parent
                size: 18
                color: Theme.tokens.accentText
            }
        }
    }
}
