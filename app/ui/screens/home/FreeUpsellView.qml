import QtQuick
import Vornak.Ui

// The free country cannot cope: how many countries the paid plan adds, their flags, the way to the
// plans and to the support chat, and a close button over the corner.
FocusScope {
    id: root
    property var upsell: ({})
    property var closeAction: null
    property var openPlansAction: null
    property var secondAction: null

    // First in the Tab order: it reads first, at the top corner.
    SheetCloseButton {
        objectName: "repair-upsell-close"
        anchors.top: parent.top
        anchors.right: parent.right
        z: 1
        tapAction: root.closeAction
    }
    InfoBanner {
        objectName: "repair-upsell-banner"
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 14
        width: parent.width
        tone: "warn"
        icon: "lock"
        title: root.upsell.title || ""
        text: root.upsell.message || ""
        Flow {
            objectName: "repair-upsell-flags"
            visible: (root.upsell.flags || []).length > 0
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            width: Math.min(parent ? parent.width : 0, (root.upsell.flags || []).length * 36)
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: root.upsell.flagsLabel || ""
            Repeater {
                model: root.upsell.flags || []
                FlagBadge {
                    required property var modelData
                    code: modelData.code
                    size: 28
                    Accessible.ignored: true
                }
            }
        }
    }
    Column {
        id: buttons
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 8
        PrimaryButton {
            objectName: "repair-upsell-open-plans"
            width: parent.width
            focus: true
            label: Texts.openAllCountriesAction
            action: root.openPlansAction
        }
        Text {
            objectName: "repair-upsell-plan-note"
            visible: text !== ""
            width: parent.width
            text: root.upsell.planNote || ""
            font: Theme.body(12)
            color: Theme.tokens.tertiaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        TextActionButton {
            objectName: "repair-upsell-message-us"
            anchors.horizontalCenter: parent.horizontalCenter
            label: Texts.messageUsButton
            action: root.secondAction
        }
    }
}
