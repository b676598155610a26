import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home page with the repair sheet open over it, from the fixture's "repair" (RepairFixture.h)
// and the home page's "home" service.
RootFrame {
    id: frame
    page: HomeScreenGallery {}

    Component {
        id: content
        RepairPanel { model: repairModel }
    }
    Timer {
        interval: 0
        running: true
        onTriggered: Overlays.showAppSheet(frame.page, content)
    }
}
