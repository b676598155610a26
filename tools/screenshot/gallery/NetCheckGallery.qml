import QtQuick
import Vornak.Ui
import Vornak.Screens

// The network check page, from the fixture's "netCheck" (RepairFixture.h).
NetCheckScreen {
    model: netCheckModel
}
