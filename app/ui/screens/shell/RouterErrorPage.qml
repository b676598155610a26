import QtQuick
import Vornak.Ui
import Vornak.Screens

// A location the app has no page for; Close goes home.
RouteErrorDialog {
    id: root
    objectName: "router-error-page"
    // The router's reason, e.g. "no route for /nowhere".
    property string error
    message: error
    onClosed: exit.home()
    RouteErrorExit { id: exit }
}
