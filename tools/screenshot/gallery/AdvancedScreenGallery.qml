import QtQuick
import Vornak.Ui
import Vornak.Screens

// The page in the app frame, on the fixture's scratch services (its "settings" member), so its
// dialogs and toasts open over the frame as in the app.
RootFrame {
    page: AdvancedScreen {}
}
