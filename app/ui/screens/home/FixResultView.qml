import QtQuick
import Vornak.Ui

// How the repair ended: the toned banner, "OK", and the message's action when it has one.
FocusScope {
    id: root
    property var message: ({})
    property var closeAction: null
    property var actionAction: null
    readonly property bool hasAction: (message.action || "") !== "" && typeof actionAction === "function"

    InfoBanner {
        objectName: "repair-result-banner"
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 14
        width: parent.width
        tone: root.message.tone || "ok"
        icon: root.message.icon || "check"
        title: root.message.title || ""
        text: root.message.text || ""
    }
    Column {
        id: buttons
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 8
        PrimaryButton {
            objectName: "repair-result-ok"
            width: parent.width
            focus: true
            label: Texts.okayButton
            action: root.closeAction
        }
        TextActionButton {
            objectName: "repair-result-action"
            visible: root.hasAction
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.message.action || ""
            action: root.hasAction ? root.actionAction : null
        }
    }
}
