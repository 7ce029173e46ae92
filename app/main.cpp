#include "platform/BuildConfig.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

int main(int argc, char *argv[])
{
    // QApplication, not QGuiApplication: the tray icon needs widgets.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(orvanta::buildconfig::version));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvanta/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // Tests of the executable wait for this line: the window is on screen and has drawn once.
    if (qEnvironmentVariableIsSet("ORVANTA_REPORT_FIRST_FRAME")) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &app,
                [] {
                    std::fputs("orvanta: first frame\n", stdout);
                    std::fflush(stdout);
                },
                Qt::SingleShotConnection);
        }
    }
    return app.exec();
}
