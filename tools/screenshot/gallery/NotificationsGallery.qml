import QtQuick
import Vornak.Ui
import Vornak.Screens

// The notifications feed in the app frame, on the fixture's feed (its "feed" member).
RootFrame {
    page: NotificationsScreen {}
}
