import QtQuick
import Vornak.Ui

// An action of the details sheet's card; without an action it stays in place, dimmed.
NavigationRow {
    id: root
    opacity: tappable ? 1 : 0.5
}
