#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QSystemTrayIcon>

#include <optional>

class QQmlEngine;


namespace orvanta {

class AppModel;
class MenuBarExtra;

// The app's item in the desktop's tray: the icon drawn for the assistant's state (redrawn at
// every change), a click that opens the popover at the icon, and a menu of the same four
// actions. Where the desktop does not let a window be placed at the icon (Wayland, or an icon
// whose place is unknown), the click opens that menu instead. GUI thread only.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(AppModel &model, MenuBarExtra &extra, QQmlEngine &engine, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Where a popover of `popover` size goes for an icon at `icon` on a screen whose free area
    // is `screen`: centred on the icon, below it when the icon is in the screen's upper half
    // and above it otherwise, kept inside the screen. Absent when the icon's place is unknown.
    static std::optional<QPoint> popoverPosition(const QRect &icon, const QSize &popover, const QRect &screen);

    void show();
    QSystemTrayIcon &icon() { return m_icon; }
    QMenu &menu() { return m_menu; }
    // The popover's window, made on first use; nullptr when it cannot be loaded.
    QQuickWindow *popoverWindow();

    // The click on the icon: opens the popover (or the icon's menu), or closes an open popover.
    void togglePopover();

private:
    // The icon's place on the screen, when the desktop tells or the pointer shows it.
    std::optional<QRect> anchor() const;
    void redraw();
    void retitle();

    AppModel &m_model;
    MenuBarExtra &m_extra;
    QQmlEngine &m_engine;
    // Before the icon, which refers to it until it is gone.
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    QAction *m_open = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_guide = nullptr;
    QAction *m_quit = nullptr;
    QPointer<QQuickWindow> m_popover;
    // When the popover last closed: a click on the icon that took its focus away closes it
    // rather than opening it again.
    QElapsedTimer m_closedAt;
};

} // namespace orvanta
