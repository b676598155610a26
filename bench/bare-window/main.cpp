// The floor of the launch and memory benchmarks: the least a Qt Quick program of this Qt takes to
// put a window on the screen, one ApplicationWindow with a text and six buttons. It prints
// "first frame" on its standard output once its first frame is on the screen, as the program does
// under the benchmarks' switch, so both are timed the same way from outside.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Controls\n"
                                      "ApplicationWindow {\n"
                                      "  width: 460; height: 880; visible: true; title: 'bare'\n"
                                      "  Column {\n"
                                      "    anchors.centerIn: parent\n"
                                      "    spacing: 8\n"
                                      "    Text { text: 'A bare Qt Quick window'; font.pixelSize: 18 }\n"
                                      "    Repeater { model: 6; Button { text: 'Button ' + (index + 1) } }\n"
                                      "  }\n"
                                      "}\n"),
                    QUrl(QStringLiteral("qrc:/bare-window.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            static bool told = false;
            if (told) return;
            told = true;
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    return app.exec();
}
