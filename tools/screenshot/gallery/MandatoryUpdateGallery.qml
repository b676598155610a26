import QtQuick
import Vornak.Ui
import Vornak.Screens

// The mandatory update page in the update gate's slot of the app frame, over the more tab, as a
// blocked gate shows it (the fixture's "more" member gives its state).
RootFrame {
    updateGateBlocked: true
    updateGate: Component { MandatoryUpdateScreen {} }
    page: MoreScreen {}
}
