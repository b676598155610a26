import QtQuick
import Vornak.Ui
import Vornak.Screens

// A route opened without the parameters its page needs; Close goes back.
RouteErrorDialog {
    id: root
    objectName: "route-params-error-page"
    // The name of the parameter type the route needs.
    property string expected
    message: "Missing or invalid route parameters. Expected " + expected + "."
    onClosed: exit.back()
    RouteErrorExit { id: exit }
}
