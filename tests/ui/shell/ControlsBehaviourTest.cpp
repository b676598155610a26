// Behaviour of the shared QML controls in a real window (offscreen, software renderer): the
// focus wrapper's keys and ring, switches, fields and the small visual rules.
#include "i18n/Locales.h"
#include "support/QtWarnings.h"
#include "ui/shell/FlagImageProvider.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/PressableFocus.h"
#include "ui/shell/ServiceRegistry.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeTokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <QAccessible>
#include <functional>
#include <memory>

using namespace vornak;

namespace {

class Controls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        prepareUiEngine(engine);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        delete root;
        window.reset();
        setLanguageProvider({});
    }

    // Shows `body` (QML items, with `import Vornak.Ui` in scope) in a 460 × 880 window.
    void show(const QString& body) {
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport Vornak.Ui\nItem {\n  id: page\n  width: 460; height: 880\n" + body +
                           "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Page.qml")));
        QObject* object = component.create();
        ASSERT_TRUE(object) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(object);
        window = std::make_unique<QQuickWindow>();
        window->resize(460, 880);
        root->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename T = QQuickItem>
    T* item(const char* name) {
        T* found = root->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    int count(const char* name) { return root->property(name).toInt(); }

    // A key as the keyboard sends it, with or without the auto-repeat flag.
    void key(QEvent::Type type, int code, bool autoRepeat = false) {
        const QString text = code == Qt::Key_Space ? QStringLiteral(" ") : QString();
        QKeyEvent event(type, code, Qt::NoModifier, text, autoRepeat);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    void tap(int code) {
        key(QEvent::KeyPress, code);
        key(QEvent::KeyRelease, code);
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window.get(), c.toLatin1());
    }
    void click(QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // The focus wrapper of a control (the control itself when it is one).
    static PressableFocus* wrapper(QQuickItem* control) {
        if (auto* own = qobject_cast<PressableFocus*>(control)) return own;
        return control->findChild<PressableFocus*>();
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

const QString kTwoButtons = QStringLiteral(R"(
  property int first: 0
  property int second: 0
  Column {
    y: 20; x: 20; width: 420; spacing: 20
    PrimaryButton { objectName: "first"; width: 420; label: "Connect"; action: function() { page.first++ } }
    PrimaryButton { objectName: "second"; width: 420; label: "Later"; action: function() { page.second++ } }
  }
)");

}  // namespace

TEST_F(Controls, TabShowsTheRingAndAClickHidesIt) {
    show(kTwoButtons);
    auto* first = wrapper(item("first"));
    auto* second = wrapper(item("second"));
    EXPECT_FALSE(first->ringVisible());
    tap(Qt::Key_Tab);
    EXPECT_TRUE(first->hasActiveFocus());
    EXPECT_TRUE(first->ringVisible());
    EXPECT_TRUE(first->findChild<QQuickItem*>(QStringLiteral("vn-focus-ring"))->isVisible());

    click(item("second"));
    EXPECT_EQ(count("second"), 1);
    EXPECT_FALSE(first->ringVisible()) << "a click switches to pointer mode";
    EXPECT_FALSE(second->ringVisible());
    EXPECT_TRUE(first->hasActiveFocus()) << "the focus stays; only the ring goes";

    tap(Qt::Key_Tab);
    EXPECT_TRUE(second->hasActiveFocus());
    EXPECT_TRUE(second->ringVisible());
    EXPECT_FALSE(first->ringVisible());
}

TEST_F(Controls, ActivationKeysFireOnReleaseOnce) {
    show(kTwoButtons);
    tap(Qt::Key_Tab);
    for (int code : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Select}) tap(code);
    EXPECT_EQ(count("first"), 4);

    // Held Enter: the keyboard repeats press/release pairs flagged as auto-repeat.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(count("first"), 4) << "nothing runs on key down";
    for (int i = 0; i < 5; ++i) {
        key(QEvent::KeyRelease, Qt::Key_Return, true);
        key(QEvent::KeyPress, Qt::Key_Return, true);
    }
    EXPECT_EQ(count("first"), 4);
    key(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(count("first"), 5);

    tap(Qt::Key_A);
    tap(Qt::Key_Escape);
    EXPECT_EQ(count("first"), 5);
}

TEST_F(Controls, AReleaseWithoutAPressFiresNothing) {
    show(kTwoButtons);
    tap(Qt::Key_Tab);
    key(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(count("first"), 0);

    // The key went down on the first button and the focus moved while it was held.
    key(QEvent::KeyPress, Qt::Key_Space);
    wrapper(item("second"))->forceActiveFocus(Qt::OtherFocusReason);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(count("first"), 0);
    EXPECT_EQ(count("second"), 0);
    // And when it comes back, the old press is gone too.
    wrapper(item("first"))->forceActiveFocus(Qt::OtherFocusReason);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(count("first"), 0);
}

TEST_F(Controls, DisabledElementsIgnoreKeysAndFocus) {
    show(QStringLiteral(R"(
  property int busyRuns: 0
  property int plainRuns: 0
  property int passedOn: 0
  Keys.onPressed: (event) => { if (event.key === Qt.Key_Return) page.passedOn++ }
  focus: true
  Column {
    y: 20; x: 20; width: 420; spacing: 20
    PrimaryButton { objectName: "busy"; width: 420; label: "Pay"; busy: true; action: function() { page.busyRuns++ } }
    PrimaryButton { objectName: "inert"; width: 420; label: "Pay" }
    SecondaryButton { objectName: "loading"; width: 420; label: "Saving"; loadingWithLabel: true; action: function() { page.busyRuns++ } }
    TextActionButton { objectName: "noAction"; label: "More" }
    PrimaryButton { objectName: "plain"; width: 420; label: "Next"; action: function() { page.plainRuns++ } }
  }
)"));
    tap(Qt::Key_Tab);
    EXPECT_TRUE(wrapper(item("plain"))->hasActiveFocus()) << "busy, loading and inert buttons are skipped by Tab";
    auto* busy = wrapper(item("busy"));
    EXPECT_FALSE(busy->activeFocusOnTab());
    busy->forceActiveFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(busy, &press);
    EXPECT_FALSE(press.isAccepted()) << "a disabled wrapper leaves keys unhandled";
    click(item("busy"));
    click(item("inert"));
    click(item("loading"));
    click(item("noAction"));
    EXPECT_EQ(count("busyRuns"), 0);
    // The busy button keeps its colour: it is never dimmed.
    EXPECT_EQ(item("busy")->opacity(), 1.0);
    EXPECT_TRUE(item("busy")->isEnabled());
}

// A button that turns busy under the keyboard focus (a press that starts work) lets go of the
// focus before it leaves the Tab chain: Qt refuses (with a warning) to take a focused item out.
TEST_F(Controls, AButtonThatTurnsBusyUnderTheFocusLeavesTheTabChain) {
    show(kTwoButtons);
    tap(Qt::Key_Tab);
    auto* first = wrapper(item("first"));
    ASSERT_TRUE(first->hasActiveFocus());
    test::QtWarnings warnings;
    item("first")->setProperty("busy", true);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(first->hasActiveFocus());
    EXPECT_FALSE(first->activeFocusOnTab());
    for (int i = 0; i < 3; ++i) {
        tap(Qt::Key_Tab);
        EXPECT_TRUE(wrapper(item("second"))->hasActiveFocus()) << "the busy button takes no Tab stop";
    }
}

// The ring's stroke starts 3 px outside the button, in a colour that stands out at least 3:1 from
// the button's accent fill and from the page, in the light and the dark look.
TEST_F(Controls, ThePrimaryButtonsRingStandsOutThreePixelsAway) {
    for (const char* look : {"light", "dark"}) {
        Theme::instance().setThemeCode(QLatin1String(look));
        show(kTwoButtons);
        tap(Qt::Key_Tab);
        QQuickItem* button = item("first");
        auto* ring = button->findChild<QQuickItem*>(QStringLiteral("vn-focus-ring"));
        ASSERT_TRUE(ring && ring->isVisible()) << look;
        const qreal stroke = ring->property("ringWidth").toReal();
        EXPECT_EQ(QRectF(ring->x(), ring->y(), ring->width(), ring->height()),
                  QRectF(0, 0, button->width(), button->height()).adjusted(-3 - stroke, -3 - stroke, 3 + stroke, 3 + stroke))
            << look;
        const QColor colour = ring->property("color").value<QColor>();
        const TokensPtr tokens = themeTokensFor(Theme::instance().dark() ? Brightness::dark : Brightness::light);
        EXPECT_GE(contrastRatio(colour, tokens->accent), 3.0) << look;
        EXPECT_GE(contrastRatio(colour, tokens->background), 3.0) << look;
        delete root;
        root = nullptr;
        window.reset();
    }
    Theme::instance().setThemeCode(QStringLiteral("system"));
}

TEST_F(Controls, RingShowsWhileSomethingInsideHoldsTheFocus) {
    show(QStringLiteral(R"(
  PressableScale {
    objectName: "card"; x: 20; y: 20; width: 300; height: 80; radius: 12
    TextInput { objectName: "inner"; width: 200; height: 30; activeFocusOnTab: true }
  }
)"));
    auto* card = wrapper(item("card"));
    item("inner")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_FALSE(card->hasActiveFocus());
    EXPECT_TRUE(card->ringVisible());
    FocusHighlight::instance().setKeyboardMode(false);
    EXPECT_FALSE(card->ringVisible());
    FocusHighlight::instance().setKeyboardMode(true);
    EXPECT_TRUE(card->ringVisible());
}

TEST_F(Controls, SmallControlsAndRows) {
    show(QStringLiteral(R"(
  property int closed: 0
  property var switched: []
  property int checked: 0
  Column {
    x: 20; y: 20; width: 420; spacing: 8
    CompactButton { objectName: "compact"; label: "Buy"; semanticLabel: "Buy a plan" }
    BackHeader { objectName: "header"; title: "Servers"; action: function() { page.closed++ } }
    SwitchRow { objectName: "inertSwitch"; title: "Start at login"; value: true }
    SwitchRow { objectName: "liveSwitch"; title: "Start hidden"; value: false; changeAction: function(v) { page.switched = page.switched.concat([v]) } }
    CheckRow { objectName: "check"; title: "Russian"; ticked: true; action: function() { page.checked++ } }
  }
  Item {
    objectName: "narrow"; width: 839; height: 100; y: 400
    SettingsBody { objectName: "narrowBody"; Item { height: 10 } }
  }
  Item {
    objectName: "wide"; width: 1200; height: 100; y: 500
    SettingsBody { objectName: "wideBody"; Item { height: 10 } }
  }
)"));
    // A compact button without an action still takes the focus, and Enter does nothing.
    tap(Qt::Key_Tab);
    EXPECT_TRUE(wrapper(item("compact"))->hasActiveFocus());
    tap(Qt::Key_Return);

    tap(Qt::Key_Tab);
    QQuickItem* close = item("vn-back-header-close");
    EXPECT_TRUE(close->hasActiveFocus());
    EXPECT_TRUE(close->property("circle").toBool());
    tap(Qt::Key_Space);
    click(close);
    EXPECT_EQ(count("closed"), 2);
    // The close button is announced in the interface language.
    EXPECT_EQ(item("header")->property("closeLabel").toString(), QStringLiteral("Close"));
    setLanguageProvider([] { return std::optional(LanguageCode::ru); });
    EXPECT_EQ(item("header")->property("closeLabel").toString(), QStringLiteral("Закрыть"));

    EXPECT_FALSE(item("inertSwitch")->property("active").toBool());
    click(item("inertSwitch"));
    EXPECT_TRUE(item("liveSwitch")->property("active").toBool());
    click(item("liveSwitch"));
    EXPECT_EQ(root->property("switched").toList(), QVariantList{true});
    click(item("check"));
    EXPECT_EQ(count("checked"), 1);

    EXPECT_EQ(item("narrowBody")->property("contentColumnWidth").toReal(), 839);
    EXPECT_EQ(item("wideBody")->property("contentColumnWidth").toReal(), 720);
}

TEST_F(Controls, APageTakesItsTextsAndItsDirectionFromOneLanguage) {
    show(QStringLiteral(R"(
  property string quit: Texts.appQuit
  property bool rtl: Theme.rtl
  BackHeader { objectName: "header"; title: "Servers" }
)"));
    EXPECT_EQ(root->property("quit").toString(), QStringLiteral("Quit"));
    EXPECT_FALSE(root->property("rtl").toBool());
    setLanguageProvider([] { return std::optional(LanguageCode::fa); });
    EXPECT_EQ(root->property("quit").toString(), QStringLiteral("خروج"));
    EXPECT_TRUE(root->property("rtl").toBool());
    setLanguageProvider([] { return std::optional(LanguageCode::ru); });
    EXPECT_EQ(item("header")->property("closeLabel").toString(), QStringLiteral("Закрыть"));
    EXPECT_FALSE(root->property("rtl").toBool());
}

TEST_F(Controls, ToggleSwitchAsksForTheOppositeValue) {
    show(QStringLiteral(R"(
  property var asked: []
  ToggleSwitch { objectName: "switch"; x: 20; y: 20; value: true; onToggled: (v) => page.asked = page.asked.concat([v]) }
)"));
    QQuickItem* toggle = item("switch");
    EXPECT_EQ(toggle->width(), 51);
    EXPECT_EQ(toggle->height(), 31);
    click(toggle);
    EXPECT_EQ(root->property("asked").toList(), QVariantList{false});
    EXPECT_TRUE(toggle->property("value").toBool()) << "it changes only when the screen passes the new value";
    tap(Qt::Key_Tab);
    tap(Qt::Key_Space);
    EXPECT_EQ(root->property("asked").toList(), (QVariantList{false, false}));
    toggle->setProperty("value", false);
    tap(Qt::Key_Return);
    EXPECT_EQ(root->property("asked").toList(), (QVariantList{false, false, true}));
}

TEST_F(Controls, TextFieldFocusObscuringAndSubmit) {
    show(QStringLiteral(R"(
  property string submitted
  Column {
    x: 20; y: 20; width: 420; spacing: 12
    TextInputField { objectName: "email"; width: 420; hint: "E-mail"; icon: "mail"; keyboardKind: "email"; inputAction: "next"
                     onSubmitted: (t) => page.submitted = t }
    TextInputField { objectName: "password"; width: 420; hint: "Password"; obscure: true; inputAction: "done" }
  }
)"));
    QQuickItem* email = item("email");
    auto* editor = email->findChild<QQuickItem*>(QStringLiteral("vn-text-input-editor"));
    ASSERT_TRUE(editor);
    EXPECT_GE(email->height(), 54);
    EXPECT_EQ(email->property("radius").toReal(), 14);
    const QPointF textBefore = editor->mapToScene(QPointF(0, 0));
    EXPECT_EQ(email->property("border").value<QObject*>()->property("width").toReal(), 1);

    click(email);
    ASSERT_TRUE(editor->hasActiveFocus());
    auto* border = email->property("border").value<QObject*>();
    EXPECT_EQ(border->property("width").toReal(), 2);
    EXPECT_EQ(border->property("color").value<QColor>(), Theme::instance().tokens()->accentEdge());
    EXPECT_EQ(editor->mapToScene(QPointF(0, 0)), textBefore)
        << "the inner inset shrinks by the pixel the border grows, so the text does not move";

    type(QStringLiteral("anna@example.com"));
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("anna@example.com"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(root->property("submitted").toString(), QStringLiteral("anna@example.com"));

    QQuickItem* password = item("password");
    auto* secret = password->findChild<QQuickItem*>(QStringLiteral("vn-text-input-editor"));
    EXPECT_TRUE(secret->hasActiveFocus()) << "the next action moves to the following field";
    type(QStringLiteral("abc"));
    EXPECT_EQ(secret->property("displayText").toString(), QStringLiteral("•••"));
    EXPECT_EQ(secret->property("font").value<QFont>().letterSpacing(), 3);
    EXPECT_EQ(editor->property("font").value<QFont>().letterSpacing(), 0);
}

TEST_F(Controls, RowsAndSwitchesWorkFromTheKeyboard) {
    show(QStringLiteral(R"(
  property int opened: 0
  property int picked: 0
  property var switched: []
  property var kit: []
  Column {
    x: 20; y: 20; width: 420
    SettingsRow { objectName: "plainRow"; title: "Version" }
    SettingsRow { objectName: "row"; title: "Language"; chevron: true; action: function() { page.opened++ } }
    ListRowCard { objectName: "inactiveCard"; title: "Locked"; active: false; action: function() { page.opened++ } }
    ListRowCard { objectName: "card"; title: "Support"; action: function() { page.opened++ } }
    SwitchRow { objectName: "inertSwitch"; title: "Start at login"; value: true }
    SwitchRow { objectName: "liveSwitch"; title: "Start hidden"; value: false
                changeAction: function(v) { page.switched = page.switched.concat([v]) } }
    CheckRow { objectName: "check"; title: "Russian"; ticked: true; action: function() { page.picked++ } }
    KitSwitch { objectName: "kitSwitch"; checked: true; onToggled: (v) => page.kit = page.kit.concat([v]) }
  }
)"));
    // Tab visits only what does something, in order; a switch row is one stop, not two.
    const char* order[] = {"row", "card", "liveSwitch", "check", "kitSwitch"};
    for (const char* name : order) {
        tap(Qt::Key_Tab);
        EXPECT_TRUE(wrapper(item(name))->hasActiveFocus()) << name;
        EXPECT_TRUE(wrapper(item(name))->ringVisible()) << name;
    }
    for (const char* name : {"plainRow", "inactiveCard", "inertSwitch"})
        EXPECT_FALSE(wrapper(item(name))->activeFocusOnTab()) << name;

    wrapper(item("row"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Return);
    wrapper(item("card"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Space);
    EXPECT_EQ(count("opened"), 2);
    wrapper(item("liveSwitch"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Space);
    tap(Qt::Key_Return);
    EXPECT_EQ(root->property("switched").toList(), (QVariantList{true, true}))
        << "the row asks for the opposite of the value it shows";
    wrapper(item("check"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Enter);
    EXPECT_EQ(count("picked"), 1);
    wrapper(item("kitSwitch"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Space);
    EXPECT_EQ(root->property("kit").toList(), QVariantList{false});
    // A click on the kit's switch asks the same.
    click(item("kitSwitch"));
    EXPECT_EQ(root->property("kit").toList(), (QVariantList{false, false}));
}

// Switch and check rows are each one check box to assistive technology, named by their title and
// saying whether they are on; the switch drawn inside is not a second control.
TEST_F(Controls, SwitchAndCheckRowsSayTheirState) {
    show(QStringLiteral(R"(
  property var switched: []
  Column {
    x: 20; y: 20; width: 420
    SwitchRow { objectName: "on"; title: "Start at login"; value: true
                changeAction: function(v) { page.switched = page.switched.concat([v]) } }
    SwitchRow { objectName: "inert"; title: "Start hidden"; value: false }
    CheckRow { objectName: "ticked"; title: "Russian"; ticked: true; action: function() {} }
    CheckRow { objectName: "unticked"; title: "English"; action: function() {} }
    ListRowCard { objectName: "card"; title: "Support"; action: function() {} }
  }
)"));
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool checked;
        const char* spoken;
    };
    const Case cases[] = {
        {"on", QAccessible::CheckBox, true, "Start at login"},
        {"inert", QAccessible::CheckBox, false, "Start hidden"},
        {"ticked", QAccessible::CheckBox, true, "Russian"},
        {"unticked", QAccessible::CheckBox, false, "English"},
        {"card", QAccessible::Button, false, "Support"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(wrapper(item(c.name)));
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->role(), c.role) << c.name;
        EXPECT_EQ(row->state().checkable, c.role == QAccessible::CheckBox) << c.name;
        EXPECT_EQ(row->state().checked, c.checked) << c.name;
        EXPECT_EQ(row->text(QAccessible::Name), QString::fromLatin1(c.spoken)) << c.name;
    }
    // The drawn switch stays out of the accessibility tree below its row.
    std::function<int(QAccessibleInterface*)> checkBoxesBelow = [&](QAccessibleInterface* node) {
        int found = 0;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                found += (child->role() == QAccessible::CheckBox ? 1 : 0) + checkBoxesBelow(child);
        return found;
    };
    EXPECT_EQ(checkBoxesBelow(QAccessible::queryAccessibleInterface(wrapper(item("on")))), 0);
    // The state follows the value the row shows, and Space and Enter flip it.
    wrapper(item("on"))->forceActiveFocus(Qt::TabFocusReason);
    tap(Qt::Key_Space);
    tap(Qt::Key_Return);
    EXPECT_EQ(root->property("switched").toList(), (QVariantList{false, false}));
    item("on")->setProperty("value", false);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(wrapper(item("on")))->state().checked);
}

TEST_F(Controls, NavigationRowIsFocusableOnlyWithAnAction) {
    show(QStringLiteral(R"(
  property int opened: 0
  Column {
    x: 20; y: 20; width: 420
    NavigationRow { objectName: "plain"; title: "Protocol"; value: "Auto" }
    NavigationRow { objectName: "tappable"; title: "Country"; chevron: true; action: function() { page.opened++ } }
  }
)"));
    auto* plain = wrapper(item("plain"));
    auto* tappable = wrapper(item("tappable"));
    EXPECT_FALSE(plain->activeFocusOnTab());
    tap(Qt::Key_Tab);
    EXPECT_TRUE(tappable->hasActiveFocus());
    EXPECT_EQ(tappable->property("gap").toReal(), 0);
    tap(Qt::Key_Return);
    click(item("plain"));
    EXPECT_EQ(count("opened"), 1);
}

TEST_F(Controls, ProgressChipsFlagsAndGroups) {
    show(QStringLiteral(R"(
  Column {
    x: 20; y: 20; width: 420; spacing: 8
    ProgressBar { objectName: "full"; width: 200; value: 1.5 }
    ProgressBar { objectName: "negative"; width: 200; value: -0.2 }
    ProgressBar { objectName: "nan"; width: 200; value: NaN }
    ProgressBar { objectName: "part"; width: 200; value: 0.25; tone: "danger" }
    StatusChip { objectName: "pro"; text: "PRO"; tone: "pro" }
    StatusChip { objectName: "ok"; text: "Safe"; tone: "ok" }
    FlagBadge { objectName: "de"; code: " de " }
    FlagBadge { objectName: "deu"; code: "DEU"; automatic: true }
    FlagBadge { objectName: "zz"; code: "zz" }
    SettingsGroup { objectName: "one"; SettingsRow { title: "A" } }
    SettingsGroup { objectName: "three"; caption: ""; SettingsRow { title: "A" } SettingsRow { title: "B" } SettingsRow { title: "C" } }
  }
)"));
    auto fill = [&](const char* name) {
        return item(name)->findChild<QQuickItem*>(QStringLiteral("vn-progress-fill"))->width();
    };
    EXPECT_EQ(fill("full"), 200);
    EXPECT_EQ(fill("negative"), 0);
    EXPECT_EQ(fill("nan"), 0);
    EXPECT_EQ(fill("part"), 50);
    EXPECT_EQ(item("part")->findChild<QQuickItem*>(QStringLiteral("vn-progress-fill"))->property("color").value<QColor>(),
              Theme::instance().tokens()->danger());
    EXPECT_TRUE(item("pro")->findChild<QQuickItem*>(QStringLiteral("vn-status-chip-icon"))->isVisible());
    EXPECT_EQ(item("pro")->property("shownIcon").toString(), QStringLiteral("crown"));
    EXPECT_FALSE(item("ok")->findChild<QQuickItem*>(QStringLiteral("vn-status-chip-icon"))->isVisible());
    EXPECT_EQ(item("ok")->height(), 22);
    EXPECT_TRUE(item("de")->property("showsFlag").toBool());
    EXPECT_EQ(item("de")->property("flag").toString(), QStringLiteral("DE"));
    EXPECT_TRUE(item("de")->findChild<QQuickItem*>(QStringLiteral("vn-flag-image"))->isVisible());
    EXPECT_FALSE(item("deu")->property("showsFlag").toBool());
    EXPECT_FALSE(item("deu")->findChild<QQuickItem*>(QStringLiteral("vn-flag-image"))->isVisible());
    EXPECT_TRUE(item("zz")->property("showsFlag").toBool());
    EXPECT_FALSE(item("zz")->property("imageKnown").toBool()) << "a code without a flag shows its letters";
    auto dividers = [&](const char* name) {
        // Repeater-made items are only in the visual tree.
        int visible = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            for (QQuickItem* child : at->childItems()) {
                if (child->objectName() == QLatin1String("vn-settings-divider") && child->isVisible()) ++visible;
                walk(child);
            }
        };
        walk(item(name));
        return visible;
    };
    EXPECT_EQ(dividers("one"), 0);
    EXPECT_EQ(dividers("three"), 2);
}

TEST_F(Controls, ScreensReadRealOrFakeServicesByName) {
    QObject real;
    real.setObjectName(QStringLiteral("real-session"));
    ServiceRegistry::instance().registerService(QStringLiteral("session"), &real);
    ServiceRegistry::instance().registerFakes(
        QJsonDocument::fromJson(R"({"plan": {"name": "Pro", "daysLeft": 12}})").object());
    show(QStringLiteral(R"(
  property string planName: Services.plan.name
  property int daysLeft: Services.plan.daysLeft
  property string sessionName: Services.session.objectName
)"));
    EXPECT_EQ(root->property("planName").toString(), QStringLiteral("Pro"));
    EXPECT_EQ(root->property("daysLeft").toInt(), 12);
    EXPECT_EQ(root->property("sessionName").toString(), QStringLiteral("real-session"));
    EXPECT_EQ(ServiceRegistry::instance().service(QStringLiteral("session")), &real);
    delete root;
    root = nullptr;
    ServiceRegistry::instance().clear(QStringLiteral("session"));
    ServiceRegistry::instance().clear(QStringLiteral("plan"));
}

TEST(FlagImages, RoundFlagAtTheRequestedSize) {
    FlagImageProvider provider;
    QSize size;
    const QImage de = provider.requestImage(QStringLiteral("de"), &size, QSize(40, 40));
    ASSERT_FALSE(de.isNull());
    EXPECT_EQ(size, QSize(40, 40));
    EXPECT_EQ(qAlpha(de.pixel(0, 0)), 0) << "the corners lie outside the circle";
    EXPECT_EQ(qAlpha(de.pixel(20, 20)), 255);
    EXPECT_EQ(QColor(de.pixel(20, 5)).red() < 80, true) << "the black band is on top";
    EXPECT_TRUE(provider.requestImage(QStringLiteral("zz"), &size, QSize(40, 40)).isNull());
    EXPECT_TRUE(provider.requestImage(QStringLiteral("../fonts/x"), &size, QSize(40, 40)).isNull());
}

TEST_F(Controls, PrimaryLabelIsUpperCasedAndElided) {
    show(QStringLiteral(R"(
  PrimaryButton { objectName: "short"; x: 20; y: 20; width: 420; label: "Connect"; action: function() {} }
  PrimaryButton { objectName: "long"; x: 20; y: 100; width: 160; action: function() {}
                  label: "Connect to the fastest server in the country" }
)"));
    auto labelOf = [&](const char* name) {
        for (QQuickItem* child : item(name)->findChildren<QQuickItem*>())
            if (child->inherits("QQuickText") && child->isVisible()) return child;
        return static_cast<QQuickItem*>(nullptr);
    };
    EXPECT_EQ(labelOf("short")->property("text").toString(), QStringLiteral("CONNECT"));
    QQuickItem* longLabel = labelOf("long");
    EXPECT_TRUE(longLabel->property("truncated").toBool());
    EXPECT_EQ(longLabel->property("lineCount").toInt(), 1);
}

TEST_F(Controls, SheetFrameCastsItsShadowDownwardAndFramesTheContent) {
    show(QStringLiteral(R"(
  SheetFrame {
    objectName: "sheet"; y: 300; width: 460
    Item { objectName: "body"; height: 100 }
  }
)"));
    Theme& theme = Theme::instance();
    const QString savedCode = theme.themeCode();
    QQuickItem* shadow = item("vn-sheet-shadow");
    QQuickItem* sheet = item("sheet");
    for (const auto& [code, dy] : {std::pair{QStringLiteral("dark"), 18.0}, std::pair{QStringLiteral("light"), 16.0}}) {
        theme.setThemeCode(code);
        EXPECT_EQ(shadow->y(), dy) << code.toStdString();
        EXPECT_EQ(shadow->height(), sheet->height()) << code.toStdString();
    }
    theme.setThemeCode(savedCode);
    QQuickItem* body = item("body");
    EXPECT_EQ(body->mapToItem(sheet, QPointF(0, 0)), QPointF(20, 10 + 5 + 14));
    EXPECT_EQ(body->width(), 460 - 40);
    EXPECT_EQ(sheet->height(), 10 + 5 + 14 + 100 + 34);
}
