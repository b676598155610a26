#pragma once
// Joins the shell page to the route table and the app's states: the branches' navigators and tab
// roots, the three values the shell selects from the app state, the plan card from the session,
// and the shell's requests (tabs, back, hiding the window, the update page).
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

namespace vornak {

class RouteTable;

class ShellBinding : public QObject {
    Q_OBJECT
public:
    // Becomes the shell's child; `table` outlives the shell.
    ShellBinding(QQuickItem* shell, RouteTable& table);
    ~ShellBinding() override;

    // A tab root page the table made for branch `tab`.
    void placeTabRoot(int tab, QQuickItem* item);

private slots:
    void onTabRequested(int tab, bool resetBranch);
    void onPopRequested();
    void onHideWindowRequested();
    void onUpdatePageRequested(const QVariant& update);
    void onKnobPressed();
    void onFixTapped();
    void onTopUpTapped();
    void onAccessClosed();
    void onAccessCtaPressed(const QVariant& cta);
    void onSupportRequested();

private:
    void applyAppState();
    void applyHomeState();
    void bindHomeController();
    void applySession();

    QPointer<QQuickItem> shell_;
    QPointer<QQuickItem> home_;
    RouteTable& table_;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> subs_;
};

// The binding of a shell page, if it has one.
ShellBinding* shellBindingOf(QQuickItem* shell);

}  // namespace vornak
