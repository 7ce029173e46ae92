#include "runtime/MachineProfile.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class MachineProfileTest : public OrvantaTest
{
protected:
    // Sources pointing at fixture files in the test's home; a null `productName` leaves the
    // file missing, as on ARM boards and in containers.
    MachineProfile::Sources fixture(const QByteArray &cpuInfo, const std::optional<QByteArray> &productName,
                                    std::optional<quint64> memory)
    {
        MachineProfile::Sources sources;
        sources.cpuInfoPath = home() + "/proc/cpuinfo";
        sources.productNamePath = home() + "/sys/product_name";
        sources.drmClassPath = home() + "/sys/class/drm";
        sources.nvidiaGpusPath = home() + "/proc/driver/nvidia/gpus";
        writeFile(sources.cpuInfoPath, cpuInfo);
        if (productName)
            writeFile(sources.productNamePath, *productName);
        sources.totalMemoryBytes = [memory] { return memory; };
        return sources;
    }
};

constexpr quint64 gib16 = 17179869184ULL;

TEST(MachineProfileNames, IdentifierPrefixesGiveFamilyNames)
{
    const struct
    {
        const char *identifier;
        std::optional<QString> name;
    } cases[] = {
        {"MacBookPro18,3", "MacBook Pro"},
        {"MacBookAir10,1", "MacBook Air"},
        {"Mac14,2", "Mac"},
        {"Mac15,3", "Mac"},
        {"Mac16,1", "Mac"},
        {"Mac13,1", std::nullopt},
        {"iMac21,1", "iMac"},
        {"Macmini9,1", "Mac mini"},
        {"MacPro7,1", "Mac Pro"},
        {"MacStudio1,1", "Mac Studio"},
        {"macbookpro18,3", std::nullopt},   // case as written
        {"20XW0026GE", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MachineProfile::modelNameFromIdentifier(QString::fromLatin1(c.identifier)), c.name) << c.identifier;
}

TEST(MachineProfileDisplay, LineRoundsMemoryToWholeGigabytes)
{
    const struct
    {
        double ram;
        const char *line;
    } cases[] = {
        {16.0, "MacBook Pro \u00B7 M2 Pro \u00B7 16 GB"},
        {25.6, "MacBook Pro \u00B7 M2 Pro \u00B7 26 GB"},
        {24.4, "MacBook Pro \u00B7 M2 Pro \u00B7 24 GB"},
        {15.53, "MacBook Pro \u00B7 M2 Pro \u00B7 16 GB"},
        {0.0, "MacBook Pro \u00B7 M2 Pro \u00B7 0 GB"},
    };
    for (const auto &c : cases) {
        const MachineProfile profile{"M2 Pro", "MacBook Pro", "MacBookPro14,9", c.ram, "x86_64", std::nullopt};
        EXPECT_EQ(profile.displayLine(), QString::fromUtf8(c.line)) << c.ram;
    }
}

TEST_F(MachineProfileTest, X86MachineReportsModelNameMemoryAndProductName)
{
    const MachineProfile profile = MachineProfile::detect(fixture(
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"
        "flags\t\t: fpu vme\n\nprocessor\t: 1\nmodel name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n",
        QByteArray("20XW0026GE\n"), gib16));
    EXPECT_EQ(profile.chip, "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(profile.modelIdentifier, "20XW0026GE");
    EXPECT_EQ(profile.modelName, "PC");
    EXPECT_DOUBLE_EQ(profile.ramTotalGb, 16.0);
    EXPECT_EQ(profile.arch, MachineProfile::buildArchitecture());
    EXPECT_EQ(profile.displayLine(),
              QString::fromUtf8("PC \u00B7 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz \u00B7 16 GB"));
}

TEST_F(MachineProfileTest, ProcessorNamesWithoutModelNameLine)
{
    // A server's file, longer than one read: the last core's kind is named only at its end.
    const QByteArray manyCores = [] {
        QByteArray text;
        for (int i = 0; i < 1500; ++i)
            text += "processor\t: " + QByteArray::number(i) + "\nCPU implementer\t: 0x41\nCPU part\t: 0xd05\n\n";
        return text + "processor\t: 1500\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n";
    }();
    const struct
    {
        const char *what;
        QByteArray cpuInfo;
        const char *chip;
    } cases[] = {
        {"Raspberry Pi 4",
         "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\n"
         "CPU part\t: 0xd08\nCPU revision\t: 3\n\nprocessor\t: 1\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n"
         "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n",
         "Cortex-A72"},
        {"big.LITTLE board",
         "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd05\n\nprocessor\t: 4\nCPU implementer\t: 0x41\n"
         "CPU part\t: 0xd0b\n\nprocessor\t: 5\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n",
         "Cortex-A55 + Cortex-A76"},
        {"Linux on an M1 (the brand loses its \"Apple \" as it does at home)",
         "processor\t: 0\nCPU implementer\t: 0x61\nCPU part\t: 0x022\n\nprocessor\t: 4\nCPU implementer\t: 0x61\n"
         "CPU part\t: 0x023\n",
         "M1"},
        {"old 32-bit ARM kernel", "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 38.40\n",
         "ARMv7 Processor rev 10 (v7l)"},
        {"core no table names", "processor\t: 0\nCPU implementer\t: 0x51\nCPU part\t: 0x001\n",
         "Qualcomm CPU part 0x001"},
        {"unknown implementer", "processor\t: 0\nCPU implementer\t: 0x99\nCPU part\t: 0xabc\n", "CPU part 0xabc"},
        {"model name wins over the rest",
         "Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l) r2\n"
         "CPU implementer\t: 0x41\nCPU part\t: 0xc07\n",
         "ARMv7 Processor rev 4 (v7l) r2"},
        {"brand with Apple in it", "processor\t: 0\nmodel name\t: Apple M1 Max\n", "M1 Max"},
        {"an empty model name is no name", "processor\t: 0\nmodel name\t:\nCPU implementer\t: 0x41\nCPU part\t: 0xd03\n",
         "Cortex-A53"},
        {"nothing to name the processor", "processor\t: 0\nBogoMIPS\t: 48.00\n", "local hardware"},
        {"invalid UTF-8 is replaced, not dropped", "model name\t: Caf\xe9 CPU\n", "Caf\xef\xbf\xbd CPU"},
        {"a file of 1,501 cores, read in pieces", manyCores, "Cortex-A55 + Cortex-A76"},
    };
    for (const auto &c : cases) {
        const MachineProfile profile = MachineProfile::detect(fixture(c.cpuInfo, std::nullopt, gib16));
        EXPECT_EQ(profile.chip, QString::fromUtf8(c.chip)) << c.what;
    }
}

TEST_F(MachineProfileTest, AppleHardwareRunningLinuxKeepsItsFamilyName)
{
    const MachineProfile profile = MachineProfile::detect(
        fixture("processor\t: 0\nCPU implementer\t: 0x61\nCPU part\t: 0x028\n", QByteArray("MacBookPro18,4\n"), gib16 * 2));
    EXPECT_EQ(profile.chip, "M1 Max");
    EXPECT_EQ(profile.modelIdentifier, "MacBookPro18,4");
    EXPECT_EQ(profile.modelName, "MacBook Pro");
    EXPECT_EQ(profile.displayLine(), QString::fromUtf8("MacBook Pro \u00B7 M1 Max \u00B7 32 GB"));
}

TEST_F(MachineProfileTest, WhatCannotBeReadFallsBack)
{
    MachineProfile::Sources sources = fixture("model name\t: AMD Ryzen 7 7840U\n", QByteArray("\xff\xfe\x80\n"), std::nullopt);
    const MachineProfile unreadable = MachineProfile::detect(sources);
    EXPECT_EQ(unreadable.modelIdentifier, "PC");   // not UTF-8
    EXPECT_EQ(unreadable.modelName, "PC");
    EXPECT_EQ(unreadable.ramTotalGb, 0.0);         // the memory query failed

    writeFile(sources.productNamePath, " \n");
    const MachineProfile empty = MachineProfile::detect(sources);
    EXPECT_EQ(empty.modelIdentifier, "");           // an empty name stays empty
    EXPECT_EQ(empty.modelName, "PC");

    sources.cpuInfoPath = home() + "/no/such/cpuinfo";
    sources.productNamePath = home() + "/no/such/product_name";
    sources.totalMemoryBytes = nullptr;
    const MachineProfile nothing = MachineProfile::detect(sources);
    EXPECT_EQ(nothing, (MachineProfile{"local hardware", "PC", "PC", 0.0, MachineProfile::buildArchitecture(), std::nullopt}));
    EXPECT_EQ(nothing.displayLine(), QString::fromUtf8("PC \u00B7 local hardware \u00B7 0 GB"));
}

TEST_F(MachineProfileTest, MemoryIsCountedInBinaryGigabytesWithItsFraction)
{
    const struct
    {
        quint64 bytes;
        double gb;
    } cases[] = {
        {gib16, 16.0},
        {16283952ULL * 1024, 15.529586791992188},   // a 16 GB laptop as Linux reports it
        {1ULL << 29, 0.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MachineProfile::detect(fixture("model name\t: x\n", std::nullopt, c.bytes)).ramTotalGb, c.gb);
}

// The display devices as the kernel lists them: each card's driver in its uevent file, the
// connectors beside the cards.
TEST_F(MachineProfileTest, AGpuIsADisplayDeviceDrivenByAGpuDriver)
{
    MachineProfile::Sources sources = fixture("model name\t: x\n", std::nullopt, gib16);
    const auto card = [&](const QString &name, const QByteArray &driver) {
        writeFile(sources.drmClassPath + "/" + name + "/device/uevent",
                  "PCI_CLASS=30000\n" + (driver.isEmpty() ? QByteArray() : "DRIVER=" + driver + "\n") + "PCI_SLOT_NAME=0000:00:02.0\n");
    };
    // No display device at all (a server, a container): no GPU.
    EXPECT_EQ(MachineProfile::detect(sources).gpu, std::nullopt);

    // A firmware framebuffer and a virtual machine's display are no GPU; nor is a device
    // without a driver.
    card("card0", "simpledrm");
    card("card1", "virtio_gpu");
    card("card2", "");
    EXPECT_EQ(MachineProfile::detect(sources).gpu, std::nullopt);

    // A GPU behind them is found, whatever else comes first; a connector is not a card.
    card("card10", "amdgpu");
    card("card1-HDMI-A-1", "i915");
    EXPECT_EQ(MachineProfile::detect(sources).gpu, QStringLiteral("AMD"));

    const struct
    {
        const char *driver;
        const char *maker;
    } drivers[] = {{"i915", "Intel"}, {"xe", "Intel"}, {"nouveau", "NVIDIA"}, {"nvidia", "NVIDIA"}, {"radeon", "AMD"},
                   {"panfrost", "Mali"}, {"msm", "Adreno"}, {"asahi", "Apple"}, {"bochs-drm", nullptr},
                   {"vmwgfx", nullptr}, {"efifb", nullptr}};
    for (const auto &d : drivers)
        EXPECT_EQ(MachineProfile::gpuMakerForDriver(QString::fromLatin1(d.driver)),
                  d.maker ? std::optional<QString>(QString::fromLatin1(d.maker)) : std::nullopt)
            << d.driver;
}

TEST_F(MachineProfileTest, NvidiasOwnDriverListsItsGpus)
{
    MachineProfile::Sources sources = fixture("model name\t: x\n", std::nullopt, gib16);
    QDir().mkpath(sources.nvidiaGpusPath);
    EXPECT_EQ(MachineProfile::detect(sources).gpu, std::nullopt);   // the driver, but no GPU
    writeFile(sources.nvidiaGpusPath + "/0000:01:00.0/information", "Model: \t\t NVIDIA GeForce RTX 4070\n");
    EXPECT_EQ(MachineProfile::detect(sources).gpu, QStringLiteral("NVIDIA"));
}

TEST(MachineProfileArch, BuildArchitectureIsFixedAtBuildTime)
{
#if defined(__x86_64__)
    EXPECT_EQ(MachineProfile::buildArchitecture(), "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(MachineProfile::buildArchitecture(), "aarch64");
#endif
    EXPECT_NE(MachineProfile::buildArchitecture(), "unknown");
}

// The real machine: no name is asserted, only that something real was read.
TEST(MachineProfileDetect, ReadsThisMachinesProcessorAndMemory)
{
    const MachineProfile profile = MachineProfile::detect();
    EXPECT_FALSE(profile.chip.isEmpty());
    EXPECT_FALSE(profile.modelName.isEmpty());
    EXPECT_EQ(profile.arch, MachineProfile::buildArchitecture());

    // sysinfo(2) and /proc/meminfo's MemTotal describe the same memory.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QByteArray first = meminfo.readLine();
    ASSERT_TRUE(first.startsWith("MemTotal:"));
    const double kib = first.mid(9).trimmed().split(' ').first().toDouble();
    EXPECT_GT(profile.ramTotalGb, 0.0);
    EXPECT_NEAR(profile.ramTotalGb, kib / (1024.0 * 1024.0), 0.01);
}

} // namespace
