import QtQuick
import Vornak.Ui
import Vornak.Screens

// The support chat in the app frame, on the fixture's scripted inbox and sends (its "support"
// member), so its sheets and the full image view open over the frame as in the app.
RootFrame {
    page: SupportChatScreen {}
}
