#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

class AppModel;

// What the user can ask of the app as a whole, from the main window's menu and shortcuts and
// from the tray: start a new chat, open the settings, open the guide, bring the window back,
// quit. Showing the window and quitting belong to the application object, which listens for
// the two requests. The command titles follow the interface language. GUI thread only.
class AppCommands : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes its commands.")
    Q_PROPERTY(QString newChatTitle READ newChatTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString settingsTitle READ settingsTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString guideTitle READ guideTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString quitTitle READ quitTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString fileMenuTitle READ fileMenuTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString helpMenuTitle READ helpMenuTitle NOTIFY titlesChanged)

public:
    // The product guide, opened by the Help command and the tray's guide button.
    static constexpr const char *guideAddress = "https://www.pelmora.com/orvanta/guide";

    explicit AppCommands(AppModel &model, QObject *parent = nullptr);

    // "Nueva Conversación" / "New Chat" and the others, in the interface language.
    static QString newChatTitle(bool spanish);
    static QString settingsTitle(bool spanish);
    static QString guideTitle(bool spanish);
    // "Salir de Orvanta" / "Quit Orvanta", as the tray says it.
    static QString quitTitle(bool spanish);
    static QString fileMenuTitle(bool spanish);
    static QString helpMenuTitle(bool spanish);
    QString newChatTitle() const;
    QString settingsTitle() const;
    QString guideTitle() const;
    QString quitTitle() const;
    QString fileMenuTitle() const;
    QString helpMenuTitle() const;

    // Ctrl+N: the finished conversation is put away and a new one starts.
    Q_INVOKABLE void newChat();
    // Ctrl+,: asks the chat screen to show its settings.
    Q_INVOKABLE void openSettings();
    // Ctrl+?: the guide in the browser, through DesktopOpener::shared(); nothing when the
    // address does not parse.
    Q_INVOKABLE void openGuide();
    // Shows and raises the main window, also when it was closed.
    Q_INVOKABLE void openMainWindow();
    // Ctrl+Q and the tray's Quit: ends the app; the engine keeps running.
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void titlesChanged();
    void mainWindowRequested();
    void quitRequested();

private:
    AppModel &m_model;
};

} // namespace orvanta
