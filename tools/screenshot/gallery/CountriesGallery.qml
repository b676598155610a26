import QtQuick
import Vornak.Ui
import Vornak.Screens

// The countries tab, from the fixture's "countries" (CountriesFixture.h).
CountriesScreen {
    model: countryListModel
}
