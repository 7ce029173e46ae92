// The desktop's file chooser through its portal, over a real D-Bus bus of the test's own (a
// private dbus-daemon, nothing of the session's) with a stand-in portal on it: what the app asks
// for (several files, the filters with the first in force, the documents folder), the files it
// hands back, a cancel, and no portal or no bus at all.
#include "ComposerContent.h"
#include "PortalFileChooser.h"

#include "OrvantaTest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// A bus of the test's own: no service is started on demand, and nothing else is on it.
class PrivateBus
{
public:
    explicit PrivateBus(const QString &folder)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(folder) + "</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"),
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_address.contains(QLatin1Char('\n')) && m_daemon.waitForReadyRead(5000))
            m_address += QString::fromUtf8(m_daemon.readAllStandardOutput());
        m_address = m_address.trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

// The portal's file chooser as the desktop runs it, reduced to what the app sees: it records
// the call and answers on the request object the caller named.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit FakePortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    int calls = 0;
    QString parent;
    QString title;
    QVariantMap options;
    QString sender;
    // The answer: 0 chosen, 1 cancelled.
    uint response = 0;
    QStringList uris;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &parentWindow, const QString &dialogTitle, const QVariantMap &callOptions,
                             const QDBusMessage &message)
    {
        ++calls;
        parent = parentWindow;
        title = dialogTitle;
        options = callOptions;
        sender = message.service();
        const QString request = PortalFileChooser::requestPath(sender, callOptions.value(QStringLiteral("handle_token")).toString());
        // The user answers once the chooser is up: after the reply.
        QTimer::singleShot(0, this, [this, request] {
            QDBusMessage answer = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            answer << response << QVariantMap{{QStringLiteral("uris"), uris}};
            m_bus.send(answer);
        });
        return QDBusObjectPath(request);
    }

private:
    QDBusConnection m_bus;
};

namespace {

class PortalFileChooserTest : public test::OrvantaTest
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>(home());
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        app = QDBusConnection::connectToBus(bus->address(), QStringLiteral("orvanta-app"));
        portalBus = QDBusConnection::connectToBus(bus->address(), QStringLiteral("orvanta-portal"));
        ASSERT_TRUE(app.isConnected() && portalBus.isConnected());
        PortalFileChooser::setBus(app);
    }
    void TearDown() override
    {
        PortalFileChooser::setBus(std::nullopt);
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("orvanta-app"));
        QDBusConnection::disconnectFromBus(QStringLiteral("orvanta-portal"));
        bus.reset();
    }
    // The stand-in portal, on the bus under the portal's name.
    FakePortal &startPortal()
    {
        portal = std::make_unique<FakePortal>(portalBus);
        EXPECT_TRUE(portalBus.registerObject(QString::fromLatin1(PortalFileChooser::path), portal.get(),
                                             QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(portalBus.registerService(QString::fromLatin1(PortalFileChooser::service)));
        return *portal;
    }
    // A chooser as the composer sets it up.
    static void setUp(PortalFileChooser &chooser)
    {
        chooser.setTitle(QStringLiteral("Attach file or document"));
        chooser.setMultiple(true);
        chooser.setNameFilters(ComposerContent().importerNameFilters(false));
        chooser.setCurrentFolder(QUrl::fromLocalFile(home() + QStringLiteral("/Documents")));
    }

    std::unique_ptr<PrivateBus> bus;
    QDBusConnection app{QString()};
    QDBusConnection portalBus{QString()};
    std::unique_ptr<FakePortal> portal;
};

TEST_F(PortalFileChooserTest, TheChosenFilesComeBackAsAskedFor)
{
    FakePortal &fake = startPortal();
    fake.uris = {QStringLiteral("file:///home/ana/Documents/contract.pdf"), QStringLiteral("file:///home/ana/notes%20two.md")};
    PortalFileChooser chooser;
    setUp(chooser);
    QSignalSpy accepted(&chooser, &PortalFileChooser::accepted);
    QSignalSpy others(&chooser, &PortalFileChooser::unavailable);
    chooser.open();
    ASSERT_TRUE(accepted.wait(10000));
    EXPECT_EQ(others.size(), 0);
    EXPECT_EQ(chooser.selectedFiles(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/ana/Documents/contract.pdf")),
                                                   QUrl::fromLocalFile(QStringLiteral("/home/ana/notes two.md"))}));

    // What the desktop was asked for.
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.title, QStringLiteral("Attach file or document"));
    EXPECT_EQ(fake.options.value(QStringLiteral("multiple")).toBool(), true);
    EXPECT_EQ(fake.options.value(QStringLiteral("modal")).toBool(), true);
    EXPECT_EQ(fake.options.value(QStringLiteral("current_folder")).toByteArray(),
              QFile::encodeName(home() + QStringLiteral("/Documents")) + QByteArray(1, '\0'));
    const auto filters = qdbus_cast<QList<PortalFileChooser::Filter>>(fake.options.value(QStringLiteral("filters")));
    ASSERT_EQ(filters.size(), 13);
    EXPECT_EQ(filters.first().name, QStringLiteral("PDF"));
    EXPECT_EQ(filters.first().patterns, (QList<QPair<uint, QString>>{{0u, QStringLiteral("*.pdf")}}));
    EXPECT_EQ(filters.at(7).patterns, (QList<QPair<uint, QString>>{{0u, QStringLiteral("*.jpg")}, {0u, QStringLiteral("*.jpeg")}}));
    EXPECT_EQ(filters.last().name, QStringLiteral("All files"));
    // The first type is in force from the start.
    EXPECT_EQ(qdbus_cast<PortalFileChooser::Filter>(fake.options.value(QStringLiteral("current_filter"))), filters.first());
}

TEST_F(PortalFileChooserTest, ClosingTheChooserChoosesNothing)
{
    FakePortal &fake = startPortal();
    fake.response = 1;
    PortalFileChooser chooser;
    setUp(chooser);
    QSignalSpy rejected(&chooser, &PortalFileChooser::rejected);
    QSignalSpy accepted(&chooser, &PortalFileChooser::accepted);
    chooser.open();
    ASSERT_TRUE(rejected.wait(10000));
    EXPECT_EQ(accepted.size(), 0);
    EXPECT_TRUE(chooser.selectedFiles().isEmpty());
}

// Without a portal on the bus, or without a bus, the caller is told at once to use its own.
TEST_F(PortalFileChooserTest, NoPortalOrNoBusIsUnavailable)
{
    {
        PortalFileChooser chooser;
        setUp(chooser);
        QSignalSpy unavailable(&chooser, &PortalFileChooser::unavailable);
        chooser.open();
        ASSERT_TRUE(unavailable.wait(10000));
    }
    PortalFileChooser::setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + home() + QStringLiteral("/none"),
                                                            QStringLiteral("orvanta-none")));
    PortalFileChooser chooser;
    setUp(chooser);
    QSignalSpy unavailable(&chooser, &PortalFileChooser::unavailable);
    chooser.open();
    ASSERT_TRUE(unavailable.wait(10000));
}

TEST(PortalFileChooserFilters, QtNameFiltersBecomeThePortalsGlobs)
{
    using Filter = PortalFileChooser::Filter;
    EXPECT_EQ(PortalFileChooser::portalFilter(QStringLiteral("Texto sin formato (*.txt *.text)")),
              (Filter{QStringLiteral("Texto sin formato"), {{0u, QStringLiteral("*.txt")}, {0u, QStringLiteral("*.text")}}}));
    EXPECT_EQ(PortalFileChooser::portalFilter(QStringLiteral("All files (*)")),
              (Filter{QStringLiteral("All files"), {{0u, QStringLiteral("*")}}}));
    EXPECT_EQ(PortalFileChooser::portalFilter(QStringLiteral("*.pdf")), (Filter{QStringLiteral("*.pdf"), {{0u, QStringLiteral("*.pdf")}}}));
    EXPECT_EQ(PortalFileChooser::requestPath(QStringLiteral(":1.42"), QStringLiteral("orvanta3")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/orvanta3"));
}

} // namespace

#include "PortalFileChooserTest.moc"
