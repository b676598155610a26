import QtQuick
import Vornak.Ui
import Vornak.Screens

// The side column: a card per rule pack the catalogue offers here, the update check once any pack
// is installed, and how lists are downloaded.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The cards follow the catalogue's language too.
    readonly property var cards: { Texts.listsTitle; return screenModel ? screenModel.packCards : [] }

    function cardOf(pack) {
        for (let i = 0; i < cardColumn.children.length; ++i) {
            const c = cardColumn.children[i]
            if (c.info && c.info.pack === pack) return c
        }
        return null
    }

    width: parent ? parent.width : implicitWidth
    SectionTitle { text: Texts.listsTitle }
    Column {
        id: cardColumn
        width: parent.width
        spacing: 10
        Repeater {
            model: section.screenModel ? section.screenModel.packNames : []
            RoutingPackCard {
                required property int index
                info: section.cards[index] || ({})
                screenModel: section.screenModel
            }
        }
    }
    Item {
        visible: section.screenModel !== null && section.screenModel.updateCheckShown
        width: parent.width
        height: visible ? updateCheck.height + 8 : 0
        PressableScale {
            id: updateCheck
            objectName: "routing-pack-update-check"
            readonly property bool checking: section.screenModel !== null && section.screenModel.checkingUpdates
            anchors.right: parent.right
            anchors.rightMargin: -8
            y: 8
            width: checkRow.implicitWidth + 24
            height: 44
            radius: 12
            keyboardEnabled: !checking
            onActivated: section.screenModel.tapUpdateCheck()
            Accessible.role: Accessible.Button
            Accessible.name: Texts.checkListUpdates
            Row {
                id: checkRow
                anchors.centerIn: parent
                spacing: 6
                Item {
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    Icon {
                        visible: !updateCheck.checking
                        name: "refresh"
                        size: 18
                        color: Theme.tokens.accentText
                    }
                    Spinner {
                        objectName: "routing-pack-update-checking"
                        visible: updateCheck.checking
                        anchors.centerIn: parent
                        size: 16
                        color: Theme.tokens.tertiaryText
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.checkListUpdates
                    color: updateCheck.checking ? Theme.tokens.tertiaryText : Theme.tokens.accentText
                    font: Theme.body(14, 600)
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !updateCheck.checking
                cursorShape: Qt.PointingHandCursor
                onClicked: section.screenModel.tapUpdateCheck()
            }
        }
    }
    RoutingCaption { text: Texts.listsDownloadViaTunnel }
}
