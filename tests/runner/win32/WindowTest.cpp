#include "win32/ContentHostWindow.h"
#include "win32/FrameControl.h"

#include <gtest/gtest.h>

namespace vornak::runner::win32 {
namespace {

struct FakeLog {
    std::vector<PluginKind> plugins;
    int redraws = 0;
    bool nextFrameSet = false;
    int fontReloads = 0;
    int controllersDestroyed = 0;
    EngineProject project;
    int width = 0, height = 0;
    HWND runnerWindowAtCreation = nullptr;
};

class FakeController final : public EngineViewController {
public:
    FakeController(FakeLog& log, bool withView) : log_(log) {
        if (withView)
            view_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
    }
    ~FakeController() override {
        ++log_.controllersDestroyed;
        if (view_ && ::IsWindow(view_)) ::DestroyWindow(view_);
    }
    bool HasEngine() const override { return true; }
    HWND ViewWindow() const override { return view_; }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override {
        if (message == WM_APP + 7) return 77;
        return std::nullopt;
    }
    void ReloadSystemFonts() override { ++log_.fontReloads; }
    void SetNextFrameCallback(std::function<void()>) override { log_.nextFrameSet = true; }
    void ForceRedraw() override { ++log_.redraws; }
    void RegisterPlugin(PluginKind kind) override { log_.plugins.push_back(kind); }

private:
    FakeLog& log_;
    HWND view_ = nullptr;
};

class FakeEngine final : public Engine {
public:
    explicit FakeEngine(bool withView = true, UINT dpi = 96) : withView_(withView), dpi_(dpi) {}
    std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                               const EngineProject& project) override {
        log.width = width;
        log.height = height;
        log.project = project;
        log.runnerWindowAtCreation = FindRunnerWindowOfThisThread();
        return std::make_unique<FakeController>(log, withView_);
    }
    UINT MonitorDpi(HMONITOR) override { return dpi_; }
    void ResyncOutputStreams() override {}
    FakeLog log;

private:
    bool withView_;
    UINT dpi_;
};

TEST(ScaleToDpi, TruncatesTowardZero) {
    struct Case {
        UINT dpi;
        PhysicalRect expected;
    };
    for (const auto& c : std::vector<Case>{{96, {10, 10, 1280, 720}},
                                           {120, {12, 12, 1600, 900}},   // 125 %: 12.5 → 12
                                           {144, {15, 15, 1920, 1080}},  // 150 %
                                           {192, {20, 20, 2560, 1440}}}) {
        const PhysicalRect r = ScaleToDpi({10, 10}, {1280, 720}, c.dpi);
        EXPECT_EQ(r.x, c.expected.x) << c.dpi;
        EXPECT_EQ(r.y, c.expected.y) << c.dpi;
        EXPECT_EQ(r.width, c.expected.width) << c.dpi;
        EXPECT_EQ(r.height, c.expected.height) << c.dpi;
    }
}

TEST(ContentHostWindow, CreatesHiddenWindowWithViewAndPluginsInOrder) {
    FakeEngine engine;
    EngineProject project = MakeEngineProject(L"C:\\Vornak\\data");
    project.entrypointArguments = {"--x", ""};
    {
        ContentHostWindow window(engine, project);
        ASSERT_TRUE(window.CreateScaledWindow(L"VORNAK", {10, 10}, {1280, 720}));
        HWND handle = window.GetHandle();
        ASSERT_NE(handle, nullptr);
        EXPECT_FALSE(::IsWindowVisible(handle)) << "the runner never shows the window itself";
        EXPECT_EQ(::FindWindowW(kWindowClassName, L"VORNAK"), handle);
        // The engine can find the window it is created for (to make its view that window's child).
        EXPECT_EQ(engine.log.runnerWindowAtCreation, handle);

        const std::vector<PluginKind> order = {
            PluginKind::DeepLinks,   PluginKind::FileSelector,      PluginKind::PushMessagingCore,
            PluginKind::SecureStorage, PluginKind::Permissions,     PluginKind::ScreenInformation,
            PluginKind::Sharing,     PluginKind::TrayIcon,          PluginKind::UrlLauncher,
            PluginKind::WindowManager};
        EXPECT_EQ(engine.log.plugins, order);
        EXPECT_TRUE(engine.log.nextFrameSet);
        EXPECT_EQ(engine.log.redraws, 1);
        EXPECT_EQ(engine.log.project.assetsPath, L"C:\\Vornak\\data\\assets");
        EXPECT_EQ(engine.log.project.icuDataPath, L"C:\\Vornak\\data\\icudtl.dat");
        EXPECT_EQ(engine.log.project.appLibraryPath, L"C:\\Vornak\\data\\app.so");
        EXPECT_EQ(engine.log.project.entrypointArguments, project.entrypointArguments);

        RECT client{};
        ::GetClientRect(handle, &client);
        EXPECT_EQ(engine.log.width, client.right - client.left);
        EXPECT_EQ(engine.log.height, client.bottom - client.top);

        // The child view sits in the client area of the main window.
        HWND child = window.ChildContent();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(::GetParent(child), handle);

        // The engine sees messages first; fonts reach it.
        EXPECT_EQ(::SendMessageW(handle, WM_APP + 7, 0, 0), 77);
        ::SendMessageW(handle, WM_FONTCHANGE, 0, 0);
        EXPECT_EQ(engine.log.fontReloads, 1);

        // A size change keeps the child filling the client area.
        ::SetWindowPos(handle, nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        ::GetClientRect(handle, &client);
        RECT childRect{};
        ::GetClientRect(child, &childRect);
        EXPECT_EQ(childRect.right, client.right);
        EXPECT_EQ(childRect.bottom, client.bottom);
        EXPECT_TRUE(Win32Window::ClassRegistered());
    }
    EXPECT_EQ(engine.log.controllersDestroyed, 1);
    EXPECT_EQ(Win32Window::LiveCount(), 0);
    EXPECT_FALSE(Win32Window::ClassRegistered()) << "the last window object unregisters the class";
}

TEST(ContentHostWindow, FailsWithoutAView) {
    FakeEngine engine(/*withView=*/false);
    ContentHostWindow window(engine, MakeEngineProject(L"C:\\nowhere"));
    EXPECT_FALSE(window.CreateScaledWindow(L"VORNAK", {10, 10}, {1280, 720}));
}

TEST(ContentHostWindow, DestroyingTheWindowReleasesTheEngineAndEndsTheLoop) {
    FakeEngine engine;
    ContentHostWindow window(engine, MakeEngineProject(L"C:\\Vornak\\data"));
    ASSERT_TRUE(window.CreateScaledWindow(L"VORNAK", {10, 10}, {1280, 720}));
    window.EnableQuitOnClose(true);
    ::DestroyWindow(window.GetHandle());
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_EQ(window.ViewController(), nullptr);
    EXPECT_EQ(engine.log.controllersDestroyed, 1);
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

TEST(ContentHostWindow, WindowIsCreatedAtTheMonitorScale) {
    FakeEngine engine(true, 144);
    ContentHostWindow window(engine, MakeEngineProject(L"C:\\Vornak\\data"));
    ASSERT_TRUE(window.CreateScaledWindow(L"VORNAK", {10, 10}, {1280, 720}));
    RECT r{};
    ::GetWindowRect(window.GetHandle(), &r);
    EXPECT_EQ(r.right - r.left, 1920);
    EXPECT_EQ(r.bottom - r.top, 1080);
}

TEST(ContentHostWindow, FollowsTheSuggestedRectangleWhenTheDpiChanges) {
    FakeEngine engine;
    ContentHostWindow window(engine, MakeEngineProject(L"C:\\Vornak\\data"));
    ASSERT_TRUE(window.CreateScaledWindow(L"VORNAK", {10, 10}, {1280, 720}));
    RECT suggested{40, 50, 40 + 1600, 50 + 900};
    ::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    RECT r{};
    ::GetWindowRect(window.GetHandle(), &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 1600);
    EXPECT_EQ(r.bottom - r.top, 900);
    EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
}

class ThemeValue : public ::testing::Test {
protected:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    void TearDown() override { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme"); }
    void set(DWORD value) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
    }
};

TEST_F(ThemeValue, IsReadOnlyAsADword) {
    DWORD value = 123;
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
    EXPECT_FALSE(ReadAppsUseLightTheme(&value));
    set(0);
    ASSERT_TRUE(ReadAppsUseLightTheme(&value));
    EXPECT_EQ(value, 0u);
    set(1);
    ASSERT_TRUE(ReadAppsUseLightTheme(&value));
    EXPECT_EQ(value, 1u);
    const wchar_t text[] = L"0";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    EXPECT_FALSE(ReadAppsUseLightTheme(&value));
}

}  // namespace
}  // namespace vornak::runner::win32
