// The runner program on Linux: creates the Qt application object, hands every argument after the
// program name to the application code unchanged, and runs the event loop.
#include "entry/AppMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Copy the arguments first: QApplication removes the ones it recognises as its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QApplication::setApplicationName(QStringLiteral("Vornak"));
    QApplication::setOrganizationName(QStringLiteral("Vornak"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    vornak::appMain(arguments);
    return app.exec();
}
