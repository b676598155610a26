import QtQuick
import Vornak.Ui
import Vornak.Screens

// The update dialog's card: the title, the installed and the new version, the release notes when
// there are any, and the three buttons (in one row from a 460 wide bar, else stacked with "Later"
// on top). The card only binds; the model holds the update and the actions.
Rectangle {
    id: card
    objectName: "update-dialog"
    property alias params: dialogModel.params
    readonly property UpdateDialogModel model: dialogModel
    // The route the card stands in (it fills the window below the title bar).
    readonly property Item route: parent && parent.parent ? parent.parent : null
    readonly property real availableWidth: route ? route.width : 560
    readonly property real availableHeight: route ? route.height : 880

    width: Math.min(560, availableWidth - 32)
    height: Math.min(column.implicitHeight + 48, availableHeight - 32)
    radius: 20
    color: Theme.palette.popover
    border.width: 1
    border.color: Theme.palette.border
    clip: true
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Dialog
    Accessible.name: Texts.appUpdateAvailable

    UpdateDialogModel { id: dialogModel }

    Column {
        id: column
        x: 24
        y: 24
        width: card.width - 48
        spacing: 14

        Text {
            objectName: "update-dialog-title"
            width: parent.width
            text: Texts.appUpdateAvailable
            color: Theme.tokens.primaryText
            font: Theme.heading(20)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            objectName: "update-dialog-versions"
            width: parent.width
            spacing: 8
            UpdateVersionRow {
                objectName: "update-dialog-current"
                width: parent.width
                label: Texts.appCurrentVersion
                value: dialogModel.currentVersion
            }
            UpdateVersionRow {
                objectName: "update-dialog-latest"
                width: parent.width
                label: Texts.appLatestVersion
                value: dialogModel.version
            }
        }
        Rectangle {
            visible: dialogModel.hasNotes
            width: parent.width
            height: 1
            color: Theme.tokens.border
        }
        Flickable {
            id: notesBox
            objectName: "update-dialog-notes"
            visible: dialogModel.hasNotes
            width: parent.width
            height: visible ? Math.min(notesText.implicitHeight, dialogModel.notesMaxHeight(card.availableHeight)) : 0
            contentWidth: width
            contentHeight: notesText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            TextEdit {
                id: notesText
                objectName: "update-dialog-notes-text"
                width: notesBox.width
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                textFormat: TextEdit.MarkdownText
                text: dialogModel.notes
                wrapMode: TextEdit.Wrap
                color: Theme.tokens.secondaryText
                selectionColor: Theme.tokens.accentSoft
                selectedTextColor: Theme.tokens.primaryText
                font: Theme.body(14)
                // The notes come in the release's own language: they take its direction, not the
                // interface's.
                LayoutMirroring.enabled: false
                onLinkActivated: (link) => dialogModel.openLink(link)
                readonly property color linkColor: Theme.tokens.accentText
                // Painting changes the text's formats, which tells of a text change again.
                property bool painting: false
                function paintLinks() {
                    if (painting) return
                    painting = true
                    dialogModel.colorLinks(textDocument, linkColor)
                    painting = false
                }
                onTextChanged: paintLinks()
                onLinkColorChanged: paintLinks()
                Component.onCompleted: paintLinks()
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.tokens.border
        }
        Item {
            id: bar
            objectName: "update-dialog-buttons"
            readonly property bool inRow: dialogModel.buttonsInRow(width)
            // In a row the buttons share the bar when their natural widths would not fit.
            readonly property real fit: Math.min(1, (width - 16) / (laterButton.naturalWidth + skipButton.naturalWidth
                                                                   + installButton.naturalWidth))
            width: parent.width
            height: inRow ? installButton.height : laterButton.height + skipButton.height + installButton.height + 16

            UpdateDialogButton {
                id: laterButton
                objectName: "update-dialog-later"
                width: bar.inRow ? naturalWidth * bar.fit : bar.width
                anchors.right: bar.inRow ? skipButton.left : parent.right
                anchors.rightMargin: bar.inRow ? 8 : 0
                y: 0
                label: Texts.appLater
                action: function() { dialogModel.later(card) }
            }
            UpdateDialogButton {
                id: skipButton
                objectName: "update-dialog-skip"
                width: bar.inRow ? naturalWidth * bar.fit : bar.width
                anchors.right: bar.inRow ? installButton.left : parent.right
                anchors.rightMargin: bar.inRow ? 8 : 0
                y: bar.inRow ? 0 : laterButton.height + 8
                label: Texts.appSkipThisVersion
                action: function() { dialogModel.skip(card) }
            }
            UpdateDialogButton {
                id: installButton
                objectName: "update-dialog-install"
                width: bar.inRow ? naturalWidth * bar.fit : bar.width
                anchors.right: parent.right
                y: bar.inRow ? 0 : laterButton.height + skipButton.height + 16
                focus: true
                filled: true
                label: Texts.appUpdate
                action: function() { dialogModel.install(card) }
            }
        }
    }
}
