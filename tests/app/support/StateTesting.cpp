/*
 * Builds AppModel options that keep a state object inside the test home. Machine files, support
 * folder and engine folders all lie under home(), the engine address is a port where nothing
 * listens, the clock is fixed and the desktop languages are the ones given. SetUp writes a
 * two-processor cpuinfo file, and putGpu adds a DRM card for states built afterwards. The
 * remaining helpers read back what a model left on disk (files set aside as corrupt, permission
 * bits) or produce personality JSON to seed.
 */
#include "StateTesting.h"

#include "TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace orvanta::test {

void StateTest::SetUp()
{
    OrvantaTest::SetUp();
    // Two processor entries that share one model name.
    writeFile(home() + QStringLiteral("/machine/cpuinfo"),
              "processor\t: 0\nmodel name\t: Test Processor 9000\n\nprocessor\t: 1\nmodel name\t: Test Processor 9000\n");
}

QDateTime StateTest::fixedNow()
{
    return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 900), QTimeZone::utc());
}

AppModel::Options StateTest::options(const QStringList &preferredLanguages) const
{
    AppModel::Options options;
    // One host:port string feeds both the HTTP base URL and the supervisor's engine address, so
    // both point at the same dead port.
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::deadPort());
    options.engineBaseURL = QUrl(QStringLiteral("http://") + nowhere);
    options.supervisor.engineAddress = nowhere;
    options.supervisor.bundledEngineFolder = home() + QStringLiteral("/no-engine");
    // Never the user's engine, unit or hub tool: no engine folder holds anything, systemd is
    // left alone, a restart signals only what this test spawned.
    options.supervisor.engineFolders = QStringList{home() + QStringLiteral("/no-engine")};
    options.supervisor.useSystemdUnit = false;
    options.supervisor.signalEveryEngine = false;
    options.modelFiles.hubToolFolders = {};
    options.machine.cpuInfoPath = home() + QStringLiteral("/machine/cpuinfo");
    options.machine.productNamePath = home() + QStringLiteral("/machine/product_name");
    // No GPU unless a test puts one there (gpuFixture()).
    options.machine.drmClassPath = home() + QStringLiteral("/machine/drm");
    options.machine.nvidiaGpusPath = home() + QStringLiteral("/machine/nvidia-gpus");
    // 16 << 30 is 17179869184 bytes, 16 GiB, the figure the machine line shows as 16 GB.
    options.machine.totalMemoryBytes = [] { return std::optional<quint64>(quint64(16) << 30); };
    options.now = [] { return fixedNow(); };
    options.supportDir = supportDir();
    // Captured by value, so the lambda keeps returning the list after the caller's copy is gone.
    options.preferredLanguages = [preferredLanguages] { return preferredLanguages; };
    return options;
}

std::unique_ptr<AppModel> StateTest::makeModel(const QStringList &preferredLanguages) const
{
    return std::make_unique<AppModel>(options(preferredLanguages));
}

QString StateTest::supportDir() const
{
    return home() + QStringLiteral("/support/Orvanta");
}

QStringList StateTest::setAside(const QString &path)
{
    const QFileInfo info(path);
    QStringList result;
    for (const QString &name :
         QDir(info.path()).entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::AllEntries | QDir::Hidden))
        result.append(info.path() + QLatin1Char('/') + name);
    return result;
}

QFile::Permissions StateTest::mode(const QString &path)
{
    // Only the owner, group and other bits: the user-id flavours repeat the owner's.
    return QFileInfo(path).permissions()
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
           | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// Compact JSON with all three keys; obsidianPath is always present as an empty string.
QByteArray StateTest::personalityJson(const QString &name, const QString &prompt)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("systemPrompt"), prompt},
                                     {QStringLiteral("obsidianPath"), QString()}})
        .toJson(QJsonDocument::Compact);
}

void StateTest::putGpu()
{
    // The card appears as card0 under the drm folder that options() points at, with a driver line
    // and a PCI class line as a kernel uevent file has.
    writeFile(home() + QStringLiteral("/machine/drm/card0/device/uevent"), "DRIVER=amdgpu\nPCI_CLASS=30000\n");
}

} // namespace orvanta::test
