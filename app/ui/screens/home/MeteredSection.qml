import QtQuick
import Vornak.Ui
import Vornak.Screens

// The mobile network block of the country list: a caption, the mode's row and the footnote.
// The row's tap tops up when the quota is used up, picks when the mode is on, else turns it on.
Column {
    id: root
    objectName: "metered-section"
    property var quota: ({})
    property bool showMeteredTab: false
    property bool anyLimitEntry: false
    property bool modeOn: false
    property var enterAction: null
    property var pickedAction: null
    property var topUpAction: null
    property var infoAction: null
    readonly property var view: NoticeRules.section(quota, showMeteredTab, anyLimitEntry, modeOn)

    visible: view.shown
    width: parent ? parent.width : implicitWidth
    spacing: 8
    Text {
        width: parent.width
        text: root.view.caption || ""
        color: Theme.tokens.tertiaryText
        font: Theme.heading(11, 2)
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
    }
    MeteredModeRow {
        width: parent.width
        on: root.view.rowOn || false
        exhausted: root.view.exhausted || false
        title: root.view.title || ""
        summary: root.view.summary || ""
        label: root.view.label || ""
        tapAction: root.view.action === "topUp" ? root.topUpAction
                 : root.view.action === "picked" ? root.pickedAction : root.enterAction
    }
    Text {
        width: parent.width
        text: root.view.footnote || ""
        color: Theme.tokens.tertiaryText
        font: Theme.body(12)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    MeteredSectionWhatIsLink {
        visible: typeof root.infoAction === "function"
        tapAction: root.infoAction
    }
}
