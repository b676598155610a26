import QtQuick
import Vornak.Ui
import Vornak.Screens

// The dialog page of the route "/app-update": the update dialog's card over a scrim. Escape and a
// tap beside the card close it like "Later".
ScaleDialogRoute {
    id: route
    objectName: "update-dialog-page"
    property alias params: card.params

    UpdateDialog {
        id: card
        parent: route.contentArea
    }
}
