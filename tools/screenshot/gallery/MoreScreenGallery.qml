import QtQuick
import Vornak.Ui
import Vornak.Screens

// The more tab in the app frame, on the fixture's scratch services (its "more" and "account"
// members), so its sheets, the update dialog and the message bar open over the frame as in the app.
RootFrame {
    page: MoreScreen {}
}
