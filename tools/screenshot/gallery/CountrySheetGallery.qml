import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home page with one of the country sheets open over it, from the fixture's "countries"
// (CountriesFixture.h): the details, the server list, the Limit offer or the country sheet.
RootFrame {
    id: frame
    page: HomeScreenGallery {}

    Component {
        id: details
        CountryDetailsSheet { model: countryDetailsModel }
    }
    Component {
        id: servers
        CountryServerList { model: serverListModel }
    }
    Component {
        id: offer
        LimitOfferSheet { model: limitOfferModel }
    }
    Component {
        id: picker
        CountryPickerSheet {
            model: countryListModel
            sheetHeight: Math.min(frame.height * 740 / 844, frame.height)
        }
    }
    Timer {
        interval: 0
        running: true
        onTriggered: Overlays.showAppSheet(frame.page, countryDetailsModel ? details
                                                     : serverListModel ? servers
                                                     : limitOfferModel ? offer : picker)
    }
}
