#pragma once

#include "runtime/ModelCatalog.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

class AppCommands;
class AppModel;

// What the tray's popover and the icon's menu show and do: the engine's state and the active
// model in two lines, and four actions (open the window, the settings, the guide, quit) with
// their titles and key hints. Texts follow the interface language. GUI thread only.
class MenuBarExtra : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the tray's contents.")
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QString modelLine READ modelLine NOTIFY modelLineChanged)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString settingsTitle READ settingsTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString guideTitle READ guideTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString quitTitle READ quitTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString openHint READ openHint CONSTANT)
    Q_PROPERTY(QString settingsHint READ settingsHint CONSTANT)
    Q_PROPERTY(QString quitHint READ quitHint CONSTANT)

public:
    MenuBarExtra(AppModel &model, AppCommands &commands, QObject *parent = nullptr);

    // "Motor Local: Activo" / "Local Engine: Online", "Iniciando motor..." / "Starting engine...";
    // once a boot has found the engine missing or silent (AppModel::engineProblem) or its
    // answers unreadable (AppModel::answersUnreadable), not "starting" but
    // "Motor Local: No disponible" / "Local Engine: Unavailable".
    static QString statusLine(bool online, bool spanish);
    static QString statusLine(bool online, bool engineProblem, bool spanish);
    // The active chat model's name in the language ("Qwen2.5 7B" while there is none).
    static QString modelLine(const std::optional<ModelCatalog::CatalogModel> &active, bool spanish);
    static QString openTitle(bool spanish);
    static QString settingsTitle(bool spanish);
    static QString guideTitle(bool spanish);
    static QString quitTitle(bool spanish);

    QString statusLine() const;
    QString modelLine() const;
    QString openTitle() const;
    QString settingsTitle() const;
    QString guideTitle() const;
    QString quitTitle() const;
    QString openHint() const { return QStringLiteral("Ctrl+O"); }
    QString settingsHint() const { return QStringLiteral("Ctrl+,"); }
    QString quitHint() const { return QStringLiteral("Ctrl+Q"); }

    // Each action also emits actionTriggered(), so the popover can close first.
    Q_INVOKABLE void open();
    // The window comes forward, then the chat screen is asked for its settings.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void statusLineChanged();
    void modelLineChanged();
    void titlesChanged();
    void actionTriggered();

private:
    AppModel &m_model;
    AppCommands &m_commands;
};

} // namespace orvanta
