/*
 * Puts the app's icon in the desktop tray, redraws it from the model's state on each stateChanged,
 * and keeps a context menu whose four actions call into MenuBarExtra, with their titles refreshed
 * on each titlesChanged. A trigger click goes through togglePopover(): it builds the QML popover
 * window on first use, closes it when shown, ignores a click that lands within 300 ms of a close,
 * and otherwise places the window at the icon through anchor() and popoverPosition(). When no
 * place can be found, the click opens the context menu at the pointer instead.
 */
#include "TrayIcon.h"

#include "AppModel.h"
#include "MenuBarExtra.h"
#include "MenuBarLabel.h"

#include "log/OrvantaLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace orvanta {

namespace {

// A click that lands this soon after the popover closed is the click that closed it.
constexpr qint64 reopenGuardMs = 300;

} // namespace

TrayIcon::TrayIcon(AppModel &model, MenuBarExtra &extra, QQmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_extra(extra)
    , m_engine(engine)
{
    // The actions start with empty text; retitle() fills them in, here and on every titlesChanged,
    // so the titles follow the extra's.
    m_open = m_menu.addAction(QString(), &extra, &MenuBarExtra::open);
    m_open->setShortcut(QKeySequence(extra.openHint()));
    m_settings = m_menu.addAction(QString(), &extra, &MenuBarExtra::openSettings);
    m_settings->setShortcut(QKeySequence(extra.settingsHint()));
    m_guide = m_menu.addAction(QString(), &extra, &MenuBarExtra::openGuide);
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString(), &extra, &MenuBarExtra::quit);
    m_quit->setShortcut(QKeySequence(extra.quitHint()));
    retitle();
    connect(&extra, &MenuBarExtra::titlesChanged, this, &TrayIcon::retitle);

    m_icon.setContextMenu(&m_menu);
    m_icon.setToolTip(QStringLiteral("Orvanta"));
    redraw();
    connect(&model, &AppModel::stateChanged, this, &TrayIcon::redraw);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePopover();
    });
}

TrayIcon::~TrayIcon()
{
    // The component is given no parent for the window, so it is deleted here; when the window is
    // already gone, the QPointer yields nullptr and the delete does nothing.
    delete m_popover.data();
}

std::optional<QPoint> TrayIcon::popoverPosition(const QRect &icon, const QSize &popover, const QRect &screen)
{
    if (!icon.isValid() || !screen.isValid())
        return std::nullopt;
    const bool below = icon.center().y() < screen.center().y();
    int x = icon.center().x() - popover.width() / 2;
    int y = below ? icon.bottom() + 1 : icon.top() - popover.height();
    // Example: icon (1800,0,24×24), popover 300×400, screen 1920×1080: the icon is in the upper
    // half, so it is below; x = 1811−150 = 1661 is clamped to 1620, and y = 24. The std::max keeps
    // the upper bound from falling below the lower one when the popover is larger than the screen,
    // which pins it to the left or top edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - popover.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - popover.height()));
    return QPoint(x, y);
}

void TrayIcon::show()
{
    m_icon.show();
}

QQuickWindow *TrayIcon::popoverWindow()
{
    if (m_popover)
        return m_popover;
    // Reached only while no popover exists; later calls return the same window.
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Orvanta/qml/Tray/MenuPopoverWindow.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("session"), QVariant::fromValue(&m_model)}, {QStringLiteral("extra"), QVariant::fromValue(&m_extra)}});
    m_popover = qobject_cast<QQuickWindow *>(object);
    if (!m_popover) {
        OrvantaLog::error(QStringLiteral("The tray popover cannot be loaded: ") + component.errorString());
        // When creation failed, object is nullptr; when it made something that is not a window, it
        // is deleted here.
        delete object;
        return nullptr;
    }
    connect(m_popover, &QWindow::visibleChanged, this, [this](bool visible) {
        // The close time feeds the reopen guard in togglePopover().
        if (!visible)
            m_closedAt.start();
    });
    return m_popover;
}

std::optional<QRect> TrayIcon::anchor() const
{
    // Wayland lets no client place its own windows.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::nullopt;
    const QRect geometry = m_icon.geometry();
    // An invalid geometry means the host did not report where the icon is.
    if (geometry.isValid())
        return geometry;
    // Hosts of the D-Bus tray protocol do not tell where the icon is; under X11 the pointer,
    // which has just clicked it, does.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QRect(QCursor::pos(), QSize(1, 1));
    return std::nullopt;
}

void TrayIcon::togglePopover()
{
    // The first click builds the window here.
    QQuickWindow *window = popoverWindow();
    if (window && window->isVisible()) {
        window->close();
        return;
    }
    // Example: the click on the icon takes focus from the open popover, which closes; the Trigger
    // then arrives about 100 ms later and is ignored, so the popover stays closed.
    if (m_closedAt.isValid() && m_closedAt.elapsed() < reopenGuardMs)
        return;
    const std::optional<QRect> icon = anchor();
    QScreen *screen = icon ? QGuiApplication::screenAt(icon->center()) : nullptr;
    const std::optional<QPoint> place =
        window && screen ? popoverPosition(*icon, window->size(), screen->availableGeometry()) : std::nullopt;
    // This covers a popover that failed to load, an unknown icon place, and no screen under the
    // icon.
    if (!place) {
        m_menu.popup(QCursor::pos());
        return;
    }
    window->setPosition(*place);
    window->show();
    window->raise();
    window->requestActivate();
}

void TrayIcon::redraw()
{
    m_icon.setIcon(MenuBarLabel::icon(m_model.state()));
}

void TrayIcon::retitle()
{
    m_open->setText(m_extra.openTitle());
    m_settings->setText(m_extra.settingsTitle());
    m_guide->setText(m_extra.guideTitle());
    m_quit->setText(m_extra.quitTitle());
}

} // namespace orvanta
