// The routing page's main column in a real window: the direction segments, the dimmed rows that
// lead to a pack's card, the two inputs and their errors, the reconnect bar's forms, the rule marks
// after a change, and the keyboard through every section.
#include "RoutingPageInWindowFixture.h"

#include <QTest>

using namespace vornak;
using namespace vornak::test;

namespace {

// Each test builds state through routing() either before show() or through the page, drives the
// window with real clicks and key presses, then checks both the model and the named items on
// screen. Input is followed by a settle, because the page updates after the event and an immediate
// check could read the old state. These helpers look items up by name on each call, so they keep
// working after a section has been rebuilt.
struct RoutingSectionsInWindow : RoutingPageInWindow {
    // Types into the field as the keyboard does, then Enter.
    void typeInto(const char* field, const QString& text) {
        // The editor is searched for inside the named field, since more than one input on the page
        // uses this same editor name. Characters go in one key click at a time through Latin-1, so
        // the text must stay within that range. Enter is left to enter() or an add button, which
        // lets a test check the page between typing and submitting.
        QQuickItem* editor = find(QStringLiteral("vn-text-input-editor"), element(field));
        ASSERT_TRUE(editor) << field;
        editor->forceActiveFocus(Qt::TabFocusReason);
        for (const QChar c : text) QTest::keyClick(page.window(), c.toLatin1());
        settle(5);
    }
    void enter() {
        page.tap(Qt::Key_Return);
        settle(10);
    }
    // A missing item and a hidden one both count as not shown, so callers need not know whether
    // the page removes an item or only hides it. An item inside a hidden parent is also not
    // visible.
    bool shown(const char* name) {
        QQuickItem* item = find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    QString textOf(const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void press(const char* name) {
        clickInView(element(name));
        settle(10);
    }
    // Rows and switches expose the item that takes the keyboard through their focusTarget
    // property, so focus has to be forced there and not on the named element itself.
    QQuickItem* targetOf(const char* name) { return element(name)->property("focusTarget").value<QQuickItem*>(); }
    void setConnected(bool on) { state.setVpnActionState(on ? VpnActionState::connected : VpnActionState::idle); }
};

}  // namespace

TEST_F(RoutingSectionsInWindow, ASegmentChangesTheDirectionOnlyWhenItIsNotTheChosenOne) {
    show(460, 1400);
    ASSERT_TRUE(packs().readyPack(GeoPackId::ru));
    ASSERT_EQ(element("routing-direction-yandex-direct")->property("isCurrent").toBool(), true);
    // Snapshot taken after the page is open, so that only entries added by the presses below could
    // make the later comparison fail.
    const QStringList before = log;

    // The chosen segment is tried by mouse, Return and Space, as each could reach the handler by
    // its own path.
    press("routing-direction-yandex-direct");
    element("routing-direction-yandex-direct")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    page.tap(Qt::Key_Space);
    settle(10);
    // The map holds explicit choices only: yandex already shows as direct while the map is empty,
    // and pressing direct must not add an entry for it.
    EXPECT_TRUE(routing().directions().empty()) << "the chosen segment does nothing";
    EXPECT_EQ(log, before);

    // Tab moves from the direct segment to its proxy neighbour, and Space there must store exactly
    // one entry, yandex to proxy.
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Space);
    settle(10);
    EXPECT_EQ(routing().directions(), (std::map<QString, GeoDirection>{{u("yandex"), GeoDirection::proxy}}));
    EXPECT_TRUE(element("routing-direction-yandex-proxy")->property("isCurrent").toBool());
    EXPECT_EQ(focusedName(), u("routing-direction-yandex-proxy")) << "the rebuild keeps the focus";

    // A category the downloaded list lacks has no segments.
    EXPECT_FALSE(shown("routing-direction-tbank-direct"));
}

TEST_F(RoutingSectionsInWindow, DimmedRowsLeadToThePacksCard) {
    show(460, 700);
    // The mode row by a tap, the ads row from the keyboard.
    page.click(element("routing-mode-servicesOnly"));
    // Focus reaches the card some time after the click, so the test polls for up to 2000 ms
    // instead of relying on a fixed settle.
    ASSERT_TRUE(spinUntil([&] { return focusedName() == u("routing-pack-svc-download"); }, 2000))
        << focusedName().toStdString();
    EXPECT_EQ(routing().mode(), GeoMode::ruDirect) << "a dimmed mode row never changes the mode";

    // The focus now sits on the other card's button, so it must be moved back to the ads row
    // before Return can act on that row.
    targetOf("routing-adblock")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return focusedName() == u("routing-pack-ads-download"); }, 2000))
        << focusedName().toStdString();
    EXPECT_FALSE(routing().adBlock());
    // The switch must look dimmed and also read as off, matching the model's unchanged adBlock
    // value.
    EXPECT_EQ(element("routing-adblock-switch")->opacity(), 0.45);
    EXPECT_FALSE(element("routing-adblock-switch")->property("value").toBool());
}

TEST_F(RoutingSectionsInWindow, EnterInEachInputAddsAndTypingClearsTheError) {
    show(460, 1400);
    typeInto("routing-user-rule-input", u("shop.example"));
    enter();
    ASSERT_EQ(routing().userRules().size(), 1);
    EXPECT_EQ(routing().userRules()[0].host, u("shop.example"));
    EXPECT_EQ(routing().userRules()[0].direction, GeoDirection::direct) << "the mode's default for new rules";
    EXPECT_EQ(textOf(u("vn-text-input-editor")), QString()) << "the input empties after an add";
    EXPECT_TRUE(shown("routing-user-rule-shop.example"));

    typeInto("routing-app-input", u("steam.exe"));
    enter();
    EXPECT_EQ(routing().programsDirect(), QStringList{u("steam.exe")});
    EXPECT_TRUE(shown("routing-app-steam.exe"));
    EXPECT_EQ(text("routing-app-counter"), u("1 of 50"));

    // The same program again: the add is refused with a message, while the first entry stays
    // listed.
    typeInto("routing-app-input", u("steam.exe"));
    enter();
    EXPECT_EQ(text("routing-app-error"), u("This program is already listed"));
    // The key goes to whichever item has the focus, so this step relies on Enter having left the
    // focus in the program input.
    QTest::keyClick(page.window(), Qt::Key_Backspace);
    settle(5);
    EXPECT_FALSE(shown("routing-app-error")) << "typing clears the error";

    typeInto("routing-user-rule-input", u("10.0.0.1"));
    // This submit uses the add button where the earlier ones used Enter, so both routes into the
    // rule input are covered.
    press("routing-user-rule-add");
    EXPECT_EQ(text("routing-user-rule-error"), u("IP addresses are not supported — enter a site name"));
    typeInto("routing-user-rule-input", u("x"));
    EXPECT_FALSE(shown("routing-user-rule-error"));
}

TEST_F(RoutingSectionsInWindow, The201stRuleShowsTheLimitAndTheListKeeps200) {
    // Fills the list straight through the model, where a false result means the rule was accepted.
    // The hosts r0.example to r199.example are distinct, so none is refused as a duplicate, and
    // the directions alternate: r0 proxy, r1 direct, and so on.
    for (int i = 0; i < kGeoMaxUserRules; ++i)
        ASSERT_FALSE(routing().addUserRule(u("r%1.example").arg(i), i % 2 ? GeoDirection::direct : GeoDirection::proxy));
    show(1280, 800);
    EXPECT_EQ(text("routing-user-rule-counter"), u("200 of 200"));
    typeInto("routing-user-rule-input", u("one-more.example"));
    enter();
    EXPECT_EQ(text("routing-user-rule-error"), u("No more than 200 rules"));
    // The refused rule must neither be appended nor push out an older one, so the model and the
    // counter both stay at 200.
    EXPECT_EQ(routing().userRules().size(), kGeoMaxUserRules);
    EXPECT_EQ(text("routing-user-rule-counter"), u("200 of 200"));
}

TEST_F(RoutingSectionsInWindow, AProxyParentMarksTheDirectRuleAtOnce) {
    ASSERT_FALSE(routing().addUserRule(u("a.shop.example"), GeoDirection::direct));
    show(460, 1400);
    EXPECT_FALSE(shown("routing-user-rule-note-a.shop.example"));
    // The direction for new rules must be picked before Enter, because the rule takes it at the
    // moment it is added.
    press("routing-user-rule-new-proxy");
    typeInto("routing-user-rule-input", u("shop.example"));
    enter();
    EXPECT_EQ(routing().userRules().last().direction, GeoDirection::proxy);
    // A rule for shop.example also covers a.shop.example, so a proxy parent overrides the direct
    // child. The note must appear on the existing child row when the parent is added, without
    // reopening the page.
    EXPECT_EQ(textOf(u("routing-user-rule-note-a.shop.example")),
              u("has no effect: “shop.example” goes through the tunnel"));

    // Sending the parent direct lifts the mark.
    press("routing-user-rule-direction-shop.example-direct");
    // With both rules direct there is no conflict left, so the child's note goes away.
    EXPECT_FALSE(shown("routing-user-rule-note-a.shop.example"));
    press("routing-user-rule-delete-shop.example");
    EXPECT_EQ(routing().userRules().size(), 1);
}

TEST_F(RoutingSectionsInWindow, TheReconnectBarsForms) {
    show(460, 1400);
    EXPECT_FALSE(shown("routing-reconnect-bar"));
    // Flipping the current value, whatever it is, guarantees a real difference and so a pending
    // change.
    routing().setBlockQuic(!routing().blockQuic());
    settle(10);
    EXPECT_FALSE(shown("routing-reconnect-bar")) << "pending changes show nothing while disconnected";
    // Connecting alone must bring up the bar for the change made earlier, with no further edit.
    setConnected(true);
    settle(10);
    ASSERT_TRUE(shown("routing-reconnect-bar"));
    EXPECT_FALSE(shown("routing-reconnect-applying"));

    press("routing-reconnect");
    EXPECT_EQ(restarts, QStringList{u("настройки: маршрутизация")});
    EXPECT_TRUE(shown("routing-reconnect-spinner"));
    // The restart stays unfinished until restartDone is set below, so this second press lands
    // while the first is still running.
    press("routing-reconnect");
    EXPECT_EQ(restarts.size(), 1) << "no second restart while one runs";
    restartDone.set();
    settle(10);
    EXPECT_FALSE(shown("routing-reconnect-spinner"));

    // Here the restarting flag is set directly, not through the bar's button. The applying form
    // must then replace the button whether or not the tunnel is connected. The order matters: the
    // last pass leaves the state disconnected with no restart, which is what the hidden bar after
    // the loop depends on.
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        setConnected(connected);
        reconnect.restarting().set(true);
        settle(10);
        EXPECT_TRUE(shown("routing-reconnect-applying"));
        EXPECT_FALSE(shown("routing-reconnect"));
        reconnect.restarting().set(false);
        settle(10);
    }
    EXPECT_FALSE(shown("routing-reconnect-bar"));
}

TEST_F(RoutingSectionsInWindow, TabFollowsReadingOrderThroughEverySection) {
    routing().setMode(GeoMode::ruDirect);
    // One rule and one program are added first so that their delete and direction controls exist
    // and take a place in the tab order.
    ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::direct));
    ASSERT_FALSE(routing().addProgram(u("steam.exe")));
    show(460, 1400);
    targetOf("routing-mode-all")->forceActiveFocus(Qt::TabFocusReason);
    const QStringList walk = tabs(60);
    // These names are landmarks, not the full walk: other stops may lie between them, but their
    // relative order must hold.
    const QStringList order{"routing-mode-all",
                            "routing-mode-ruBlockedOnly",
                            "routing-direction-yandex-direct",
                            "routing-direction-vk-proxy",
                            "routing-block-quic",
                            "routing-adblock",
                            "routing-user-rule-delete-shop.example",
                            "routing-user-rule-direction-shop.example-proxy",
                            "routing-user-rule-input",
                            "routing-user-rule-new-direct",
                            "routing-user-rule-new-proxy",
                            "routing-user-rule-add",
                            "routing-dns-yandex",
                            "routing-dns-google",
                            "routing-app-delete-steam.exe",
                            "routing-app-input",
                            "routing-app-add",
                            "routing-export",
                            "routing-import",
                            "routing-pack-ru-remove"};
    // Starting at -1 accepts a first name at index 0, yet still fails a missing one, for which
    // indexOf gives -1. Keeping the maximum stops one misplaced name from lowering the bar: after
    // index 4, a name found at 2 fails and the next must still exceed 4.
    qsizetype at = -1;
    for (const QString& name : order) {
        const qsizetype next = walk.indexOf(name);
        EXPECT_GT(next, at) << name.toStdString() << " in " << walk.join(u(", ")).toStdString();
        at = std::max(at, next);
    }

    // Enter and Space act on rows and switches alike.
    const bool quic = routing().blockQuic();
    targetOf("routing-block-quic")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    settle(10);
    EXPECT_EQ(routing().blockQuic(), !quic);
    targetOf("routing-dns-google")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    settle(10);
    EXPECT_EQ(routing().directDns(), GeoDirectDns::google);
    // The mode was set to ruDirect at the start, so Return on this row has to make a real change.
    targetOf("routing-mode-all")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    settle(10);
    EXPECT_EQ(routing().mode(), GeoMode::all);
}
