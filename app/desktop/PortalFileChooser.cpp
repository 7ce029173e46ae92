/*
 * Asks the desktop portal's file chooser over D-Bus to let the user pick files, then reports the
 * result through signals. open() sends OpenFile with options built from the title, the name
 * filters, the folder and the parent window. The answer comes later as a Response signal on a
 * request object, which listen() subscribes to. gotResponse() turns that answer into URLs and
 * emits accepted or rejected, while a failed call emits unavailable. m_waiting and m_request are
 * shared by these methods: they allow one request at a time and make sure only one answer is
 * handled.
 */
#include "PortalFileChooser.h"

#include "log/OrvantaLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

// Writes a Filter as a D-Bus structure: its name, then an array of (uint type, pattern)
// structures, the (sa(us)) layout the portal expects.
QDBusArgument &operator<<(QDBusArgument &argument, const orvanta::PortalFileChooser::Filter &filter)
{
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(QMetaType::fromType<QPair<uint, QString>>());
    for (const auto &[type, pattern] : filter.patterns) {
        argument.beginStructure();
        argument << type << pattern;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Clears the filter first, so patterns from an earlier value are not kept alongside the ones read
// here.
const QDBusArgument &operator>>(const QDBusArgument &argument, orvanta::PortalFileChooser::Filter &filter)
{
    filter = {};
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint type = 0;
        QString pattern;
        argument.beginStructure();
        argument >> type >> pattern;
        argument.endStructure();
        filter.patterns.append({type, pattern});
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

namespace orvanta {

namespace {

// A bus shared by the whole process. It is read only when a chooser is constructed, so setBus
// affects choosers created after the call.
std::optional<QDBusConnection> &busInUse()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

void registerTypes()
{
    // The static initialiser runs once and registers the types before any call can marshal a
    // filter list.
    static const bool registered = [] {
        qDBusRegisterMetaType<QPair<uint, QString>>();
        qDBusRegisterMetaType<PortalFileChooser::Filter>();
        qDBusRegisterMetaType<QList<PortalFileChooser::Filter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

PortalFileChooser::PortalFileChooser(QObject *parent)
    : QObject(parent)
    , m_bus(busInUse().value_or(QDBusConnection::sessionBus()))
{
    registerTypes();
}

void PortalFileChooser::setBus(const std::optional<QDBusConnection> &bus)
{
    busInUse() = bus;
}

void PortalFileChooser::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void PortalFileChooser::setMultiple(bool multiple)
{
    if (multiple == m_multiple)
        return;
    m_multiple = multiple;
    Q_EMIT multipleChanged();
}

void PortalFileChooser::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    Q_EMIT nameFiltersChanged();
}

void PortalFileChooser::setCurrentFolder(const QUrl &folder)
{
    if (folder == m_currentFolder)
        return;
    m_currentFolder = folder;
    Q_EMIT currentFolderChanged();
}

void PortalFileChooser::setParentWindow(QWindow *window)
{
    if (window == m_parentWindow)
        return;
    m_parentWindow = window;
    Q_EMIT parentWindowChanged();
}

PortalFileChooser::Filter PortalFileChooser::portalFilter(const QString &nameFilter)
{
    // "Images (*.png *.jpg)" gives the name "Images" and the patterns "*.png" and "*.jpg".
    // "(*.png)" has an empty name and falls back to "*.png". Text without a trailing parenthesised
    // group, such as "*.txt", becomes both the name and the only pattern.
    static const QRegularExpression withPatterns(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    Filter filter;
    const QRegularExpressionMatch match = withPatterns.match(nameFilter);
    if (!match.hasMatch()) {
        filter.name = nameFilter.trimmed();
        // Type 0 marks a glob pattern in the portal's filter format; every pattern here is given
        // that way.
        filter.patterns.append({0u, nameFilter.trimmed()});
        return filter;
    }
    filter.name = match.captured(1).trimmed();
    const QStringList patterns = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pattern : patterns)
        filter.patterns.append({0u, pattern});
    if (filter.name.isEmpty())
        filter.name = match.captured(2).trimmed();
    return filter;
}

// A unique name ":1.42" with the token "orvanta3" gives ".../request/1_42/orvanta3".
QString PortalFileChooser::requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

QVariantMap PortalFileChooser::openOptions(const QString &token) const
{
    QVariantMap options;
    // The token lets the request path be known before OpenFile replies.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), m_multiple);
    QList<Filter> filters;
    for (const QString &nameFilter : m_nameFilters)
        filters.append(portalFilter(nameFilter));
    if (!filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        // The first filter is selected when the dialog opens.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.first()));
    }
    if (m_currentFolder.isLocalFile()) {
        // A path as bytes, ending with a zero, as the portal takes it.
        QByteArray folder = QFile::encodeName(QDir::cleanPath(m_currentFolder.toLocalFile()));
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    return options;
}

QString PortalFileChooser::parentHandle() const
{
    // On X11 the portal places its dialog over ours; elsewhere it has no handle to go by.
    if (m_parentWindow && QGuiApplication::platformName() == QLatin1String("xcb"))
        return QStringLiteral("x11:") + QString::number(m_parentWindow->winId(), 16);
    // An empty handle when there is no window or the platform is not X11.
    return {};
}

void PortalFileChooser::open()
{
    // A second open() while a request is pending is ignored.
    if (m_waiting)
        return;
    if (!m_bus.isConnected()) {
        OrvantaLog::info(QStringLiteral("portal.file_chooser.unavailable no session bus"));
        // Queued, so unavailable arrives after open() returns, just as it does on the asynchronous
        // error path.
        QMetaObject::invokeMethod(this, &PortalFileChooser::unavailable, Qt::QueuedConnection);
        return;
    }
    // Shared by every chooser in the process, so each call gets a different token.
    static quint64 counter = 0;
    const QString token = QStringLiteral("orvanta%1").arg(++counter);
    m_waiting = true;
    // Listening before asking: the answer may come before the reply that names the request.
    listen(requestPath(m_bus.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("OpenFile"));
    call << parentHandle() << m_title << openOptions(token);
    // The watcher is parented to this object and removed with deleteLater when it finishes.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            OrvantaLog::info(QStringLiteral("portal.file_chooser.unavailable ") + reply.error().name());
            // Cleared before the signal is emitted, so a slot connected to unavailable can call
            // open() again.
            forget();
            Q_EMIT unavailable();
            return;
        }
        // An older portal names the request its own way: listen there instead.
        const QString request = reply.value().path();
        // If the answer has already been handled, m_waiting is false and nothing is subscribed
        // again.
        if (m_waiting && request != m_request)
            listen(request);
    });
}

void PortalFileChooser::listen(const QString &requestPath)
{
    // Keeps at most one Response subscription, dropping the previous path.
    if (!m_request.isEmpty())
        m_bus.disconnect(QString(), m_request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                         this, SLOT(gotResponse(uint, QVariantMap)));
    m_request = requestPath;
    // The empty service name accepts the signal from any sender on that path.
    m_bus.connect(QString(), m_request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                  SLOT(gotResponse(uint, QVariantMap)));
}

void PortalFileChooser::forget()
{
    if (!m_request.isEmpty())
        m_bus.disconnect(QString(), m_request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                         this, SLOT(gotResponse(uint, QVariantMap)));
    m_request.clear();
    m_waiting = false;
}

void PortalFileChooser::gotResponse(uint response, const QVariantMap &results)
{
    // Drops answers that arrive after the request was already handled or forgotten.
    if (!m_waiting)
        return;
    // Done before emitting, so handlers of rejected or accepted can start a new open().
    forget();
    if (response != 0) {
        // 1: the user cancelled; 2: the chooser ended some other way.
        Q_EMIT rejected();
        return;
    }
    QList<QUrl> files;
    const QVariant uris = results.value(QStringLiteral("uris"));
    // Inside the results map the list may still be a QDBusArgument, which qdbus_cast converts;
    // otherwise it is read as a plain string list.
    const QStringList texts = uris.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(uris) : uris.toStringList();
    for (const QString &text : texts) {
        const QUrl url(text);
        // Invalid entries are skipped, so an accepted answer can leave the selection empty.
        if (url.isValid())
            files.append(url);
    }
    // Stored before accepted is emitted, so its handlers already read the new selection.
    m_selectedFiles = files;
    Q_EMIT selectedFilesChanged();
    Q_EMIT accepted();
}

} // namespace orvanta
