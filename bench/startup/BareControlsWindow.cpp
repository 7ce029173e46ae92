// The floor the start-up and idle benchmarks compare the app with: a Qt Quick Controls window
// on the same stack (the same Qt, Basic style, the same platform and renderer from the
// environment) holding one label and nothing else. It runs until it is killed.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 1100
            height: 720
            visible: true
            title: "Bare"
            Label {
                anchors.centerIn: parent
                text: "Orvanta"
            }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
