// The executable's test seams: ORVANTA_ENGINE_ADDRESS and ORVANTA_ENGINE_DIRS, and what the
// supervisor does while they are set.
#include "runtime/EngineOverrides.h"
#include "runtime/RuntimeSupervisor.h"

#include "SupervisorFixture.h"
#include "TestHttpServer.h"

#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

// Checks how the engine overrides are read, checked and applied, and how a supervisor acts once
// they are in its settings. The fixture's read builds overrides from a map in place of the process
// environment, so each case sets its own variables without touching the real ones.
// EngineOverrides::loopbackAddress vets addresses; applyTo writes into a default
// RuntimeSupervisor::Settings; baseURL swaps the app's URL for the overridden address. The last
// two tests build supervisors with engineFolders or the systemd switches set directly, as applyTo
// would, and check searching, probing and restarting.
class EngineOverridesTest : public SupervisorFixture
{
protected:
    // Absent names give nullopt, so a name mapped to an empty string stays distinct from an unset
    // one; the map is captured by value and outlives the call.
    static EngineOverrides read(const QMap<QString, QString> &variables)
    {
        return EngineOverrides::fromEnvironment([variables](const QString &name) -> std::optional<QString> {
            if (!variables.contains(name))
                return std::nullopt;
            return variables.value(name);
        });
    }
};

TEST_F(EngineOverridesTest, OnlyALoopbackAddressWithAPortIsTaken)
{
    // Spaces are trimmed and a bare "::1:9000" comes back bracketed as "[::1]:9000"; every other
    // host, a missing, zero, out-of-range or non-numeric port, and empty text are refused.
    const struct
    {
        const char *text;
        std::optional<QString> address;
    } cases[] = {
        {"127.0.0.1:9000", QStringLiteral("127.0.0.1:9000")},
        {" 127.0.0.2:1 ", QStringLiteral("127.0.0.2:1")},
        {"[::1]:9000", QStringLiteral("[::1]:9000")},
        {"::1:9000", QStringLiteral("[::1]:9000")},
        {"192.168.1.10:9000", std::nullopt},
        {"0.0.0.0:9000", std::nullopt},
        {"localhost:9000", std::nullopt},
        {"example.com:80", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:http", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineOverrides::loopbackAddress(QString::fromLatin1(c.text)), c.address) << c.text;
}

TEST_F(EngineOverridesTest, UnsetVariablesChangeNothing)
{
    const EngineOverrides none = read({});
    EXPECT_FALSE(none.active());
    RuntimeSupervisor::Settings settings;
    none.applyTo(settings);
    EXPECT_EQ(settings.engineAddress, QStringLiteral("127.0.0.1:8787"));
    EXPECT_FALSE(settings.engineFolders);
    EXPECT_TRUE(settings.useSystemdUnit);
    EXPECT_TRUE(settings.signalEveryEngine);
    EXPECT_EQ(none.baseURL(QUrl(QStringLiteral("http://127.0.0.1:8787"))), QUrl(QStringLiteral("http://127.0.0.1:8787")));
}

TEST_F(EngineOverridesTest, SetVariablesReplaceTheAddressAndFoldersAndKeepTheRealEngineAlone)
{
    const EngineOverrides overrides = read({{QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("127.0.0.1:9123")},
                                            {QStringLiteral("ORVANTA_ENGINE_DIRS"), QStringLiteral("/a/b::relative:/c/")}});
    EXPECT_TRUE(overrides.active());
    RuntimeSupervisor::Settings settings;
    overrides.applyTo(settings);
    EXPECT_EQ(settings.engineAddress, QStringLiteral("127.0.0.1:9123"));
    // "/a/b::relative:/c/" yields only /a/b and /c: the empty and relative entries are dropped and
    // the trailing slash removed.
    EXPECT_EQ(settings.engineFolders, (QStringList{QStringLiteral("/a/b"), QStringLiteral("/c")}));
    EXPECT_FALSE(settings.useSystemdUnit);
    EXPECT_FALSE(settings.signalEveryEngine);
    EXPECT_EQ(overrides.baseURL(QUrl(QStringLiteral("http://127.0.0.1:8787"))), QUrl(QStringLiteral("http://127.0.0.1:9123")));

    // A refused address keeps the default, is logged, and still keeps systemd out.
    const EngineOverrides refused = read({{QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("10.0.0.1:80")}});
    EXPECT_TRUE(refused.active());
    EXPECT_FALSE(refused.address());
    RuntimeSupervisor::Settings kept;
    refused.applyTo(kept);
    EXPECT_EQ(kept.engineAddress, QStringLiteral("127.0.0.1:8787"));
    EXPECT_FALSE(kept.useSystemdUnit);
    bool logged = false;
    // Matched by ending, so whatever the log writes before the message on a line does not matter.
    for (const QString &line : logLines())
        logged = logged || line.endsWith(QStringLiteral("engine.override.refused_address 10.0.0.1:80"));
    EXPECT_TRUE(logged);

    // Folders alone are enough to keep systemd out; an empty list finds no engine at all.
    const EngineOverrides empty = read({{QStringLiteral("ORVANTA_ENGINE_DIRS"), QString()}});
    EXPECT_TRUE(empty.active());
    EXPECT_EQ(empty.folders(), QStringList());
}

TEST_F(EngineOverridesTest, TheProbeNamesTheFoldersSearched)
{
    RuntimeSupervisor::Settings s = settings(TestHttpServer::deadPort());
    s.engineFolders = QStringList{home() + QStringLiteral("/one"), home() + QStringLiteral("/two")};
    // Installed outside both override folders, so it must not be found.
    installEngine(home() + QStringLiteral("/elsewhere"), engineName());
    const RuntimeSupervisor supervisor(preferredAppURL(), s);
    EXPECT_EQ(supervisor.searchFolders(), *s.engineFolders);
    const EngineProbe probe = supervisor.probe();
    EXPECT_FALSE(probe.binaryURL());
    // Folders are named in the order given, joined by " o ".
    EXPECT_EQ(probe.steps().first().detail(),
              QStringLiteral("Motor de IA no encontrado en ") + home() + QStringLiteral("/one o ") + home()
                  + QStringLiteral("/two"));

    // Once the binary is in the second folder, the search finds it there.
    const QString binary = installEngine(home() + QStringLiteral("/two"), engineName());
    EXPECT_EQ(supervisor.locateBinary(), binary);
}

TEST_F(EngineOverridesTest, WithOverridesTheUnitIsNeverRunAndARestartEndsOnlyTheSpawnedEngine)
{
    // The fake systemctl would succeed, so an empty call list later shows the unit was skipped,
    // not that it failed.
    fakeSystemctl(0);   // a unit that would "work"
    const quint16 port = TestHttpServer::freePort();
    RuntimeSupervisor::Settings s = settings(port);
    s.useSystemdUnit = false;
    s.signalEveryEngine = false;
    const QString binary = installEngine(userFolder(), engineName());
    const RuntimeSupervisor supervisor(preferredAppURL(), s);

    // Another engine of the same name, started by someone else.
    QProcess other;
    // Port 0 keeps it off the supervisor's port; with signalEveryEngine false, the restart must
    // leave it running.
    ASSERT_TRUE(startListening(other, binary, {"-http", "127.0.0.1:0"}));

    ASSERT_TRUE(supervisor.ensureRunning());
    const qint64 first = *RuntimeSupervisor::activeProcessId();
    ASSERT_TRUE(supervisor.restart());
    const qint64 second = *RuntimeSupervisor::activeProcessId();

    EXPECT_NE(first, second);
    // Polled, since the old engine may take a moment to exit after being signalled.
    EXPECT_TRUE(waitUntil([&] { return gone(first); }));
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_TRUE(systemctlCalls().isEmpty());
}

} // namespace
