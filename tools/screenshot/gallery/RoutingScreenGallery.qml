import QtQuick
import Vornak.Ui
import Vornak.Screens

// The routing page in the app frame, on the fixture's scratch routing services (its "routing"
// member), so its dialogs open over the frame as in the app.
RootFrame {
    page: RoutingScreen {}
}
