#include "runtime/MachineProfile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <sys/sysinfo.h>

#include <cstdio>

namespace orvanta {

namespace {

// /proc/cpuinfo is a few hundred kilobytes on the largest machines; anything past this is not
// a cpuinfo file.
constexpr qint64 maxCpuInfoBytes = 4 * 1024 * 1024;
constexpr qint64 maxProductNameBytes = 4096;
constexpr qint64 cpuInfoPieceBytes = 64 * 1024;

struct ArmPart
{
    int implementer;
    int part;
    const char *name;
};

// ARM boards without a "model name" report only the core's implementer and part numbers; these
// are the cores people run desktops and small servers on. Apple's cores (Linux on Apple
// hardware) are named after the chip, as the brand text is on their own system.
constexpr ArmPart armParts[] = {
    {0x41, 0xc05, "Cortex-A5"},   {0x41, 0xc07, "Cortex-A7"},     {0x41, 0xc08, "Cortex-A8"},
    {0x41, 0xc09, "Cortex-A9"},   {0x41, 0xc0e, "Cortex-A17"},    {0x41, 0xc0f, "Cortex-A15"},
    {0x41, 0xd01, "Cortex-A32"},  {0x41, 0xd03, "Cortex-A53"},    {0x41, 0xd04, "Cortex-A35"},
    {0x41, 0xd05, "Cortex-A55"},  {0x41, 0xd06, "Cortex-A65"},    {0x41, 0xd07, "Cortex-A57"},
    {0x41, 0xd08, "Cortex-A72"},  {0x41, 0xd09, "Cortex-A73"},    {0x41, 0xd0a, "Cortex-A75"},
    {0x41, 0xd0b, "Cortex-A76"},  {0x41, 0xd0c, "Neoverse-N1"},   {0x41, 0xd0d, "Cortex-A77"},
    {0x41, 0xd40, "Neoverse-V1"}, {0x41, 0xd41, "Cortex-A78"},    {0x41, 0xd44, "Cortex-X1"},
    {0x41, 0xd46, "Cortex-A510"}, {0x41, 0xd47, "Cortex-A710"},   {0x41, 0xd48, "Cortex-X2"},
    {0x41, 0xd49, "Neoverse-N2"}, {0x41, 0xd4d, "Cortex-A715"},   {0x41, 0xd4e, "Cortex-X3"},
    {0x41, 0xd4f, "Neoverse-V2"},
    {0x61, 0x022, "Apple M1"},    {0x61, 0x023, "Apple M1"},      {0x61, 0x024, "Apple M1 Pro"},
    {0x61, 0x025, "Apple M1 Pro"}, {0x61, 0x028, "Apple M1 Max"}, {0x61, 0x029, "Apple M1 Max"},
    {0x61, 0x032, "Apple M2"},    {0x61, 0x033, "Apple M2"},      {0x61, 0x034, "Apple M2 Pro"},
    {0x61, 0x035, "Apple M2 Pro"}, {0x61, 0x038, "Apple M2 Max"}, {0x61, 0x039, "Apple M2 Max"},
    {0xc0, 0xac3, "Ampere-1"},    {0xc0, 0xac4, "Ampere-1a"},
};

struct Implementer
{
    int id;
    const char *name;
};

constexpr Implementer implementers[] = {
    {0x41, "ARM"},     {0x42, "Broadcom"}, {0x43, "Cavium"},   {0x46, "Fujitsu"}, {0x48, "HiSilicon"},
    {0x4e, "NVIDIA"},  {0x50, "APM"},      {0x51, "Qualcomm"}, {0x53, "Samsung"}, {0x56, "Marvell"},
    {0x61, "Apple"},   {0x69, "Intel"},    {0x70, "Phytium"},  {0xc0, "Ampere"},
};

QString armCoreName(int implementer, int part)
{
    for (const ArmPart &entry : armParts) {
        if (entry.implementer == implementer && entry.part == part)
            return QString::fromLatin1(entry.name);
    }
    const QString number = QStringLiteral("CPU part 0x%1").arg(part, 3, 16, QLatin1Char('0'));
    for (const Implementer &entry : implementers) {
        if (entry.id == implementer)
            return QString::fromLatin1(entry.name) + QLatin1Char(' ') + number;
    }
    return number;
}

// "0x41" as well as "65"; -1 for anything else.
int parseNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 0);
    return ok && value >= 0 ? value : -1;
}

// The processor's name from the text of /proc/cpuinfo: "model name" (x86 and most others),
// else the old ARM kernels' "Processor" line, else the ARM cores named by their part numbers.
std::optional<QString> brandFromCpuInfo(const QByteArray &bytes)
{
    std::optional<QString> modelName;
    std::optional<QString> processor;
    QStringList cores;
    int implementer = -1;

    const qsizetype end = bytes.indexOf('\0');   // the text ends at a zero byte, if any
    const QList<QByteArray> lines = (end < 0 ? bytes : bytes.left(end)).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            if (line.trimmed().isEmpty())
                implementer = -1;   // a blank line ends one processor's block
            continue;
        }
        // The key is case-sensitive: "processor" (lower case) is only the CPU's number.
        const QByteArray key = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        if (value.isEmpty())
            continue;
        if (key == "model name" && !modelName) {
            modelName = value;
        } else if (key == "Processor" && !processor) {
            processor = value;
        } else if (key == "CPU implementer") {
            implementer = parseNumber(value);
        } else if (key == "CPU part" && implementer >= 0) {
            if (const int part = parseNumber(value); part >= 0) {
                const QString name = armCoreName(implementer, part);
                if (!cores.contains(name))
                    cores.append(name);
            }
        }
    }
    if (modelName)
        return modelName;
    if (processor)
        return processor;
    if (!cores.isEmpty())
        return cores.join(QStringLiteral(" + "));   // big.LITTLE boards have two kinds of core
    return std::nullopt;
}

std::optional<QString> readCpuBrand(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // procfs files report a size of 0, so read until the end rather than by size, a piece at
    // a time: one read of the whole limit first sets aside 4 MiB (milliseconds of the start,
    // on the GUI thread) for what is a few kilobytes on most machines.
    QByteArray bytes;
    while (bytes.size() < maxCpuInfoBytes) {
        const QByteArray piece = file.read(std::min(cpuInfoPieceBytes, maxCpuInfoBytes - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return brandFromCpuInfo(bytes);
}

// The firmware's product name. Nothing when the file is missing (no DMI on most ARM boards and
// containers) or is not UTF-8; an empty file gives an empty name.
std::optional<QString> readProductName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxProductNameBytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

// The driver named by a display device's uevent file ("DRIVER=amdgpu").
std::optional<QString> driverOf(const QString &ueventPath)
{
    QFile file(ueventPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(maxProductNameBytes).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("DRIVER="))
            return QString::fromUtf8(line.mid(7)).trimmed();
    }
    return std::nullopt;
}

// The first display device with a GPU driver ("card0", "card1": the connectors beside them,
// "card0-HDMI-A-1", are skipped), else a GPU that NVIDIA's own driver lists.
std::optional<QString> detectGpu(const MachineProfile::Sources &sources)
{
    static const QRegularExpression card(QStringLiteral("^card[0-9]+$"));
    QStringList cards = QDir(sources.drmClassPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    std::sort(cards.begin(), cards.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &name : std::as_const(cards)) {
        if (!card.match(name).hasMatch())
            continue;
        if (const std::optional<QString> driver = driverOf(sources.drmClassPath + QLatin1Char('/') + name
                                                           + QStringLiteral("/device/uevent"))) {
            if (std::optional<QString> maker = MachineProfile::gpuMakerForDriver(*driver))
                return maker;
        }
    }
    if (!QDir(sources.nvidiaGpusPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return QStringLiteral("NVIDIA");
    return std::nullopt;
}

} // namespace

MachineProfile MachineProfile::detect()
{
    return detect(Sources{});
}

MachineProfile MachineProfile::detect(const Sources &sources)
{
    MachineProfile profile;

    const QString brand = readCpuBrand(sources.cpuInfoPath).value_or(fallbackBrand());
    profile.chip = QString(brand).remove(QStringLiteral("Apple "));

    const std::optional<quint64> bytes = sources.totalMemoryBytes ? sources.totalMemoryBytes() : std::nullopt;
    profile.ramTotalGb = bytes ? double(*bytes) * 0x1p-30 : 0.0;

    profile.modelIdentifier = readProductName(sources.productNamePath).value_or(fallbackModel());
    profile.modelName = modelNameFromIdentifier(profile.modelIdentifier).value_or(fallbackModel());
    profile.arch = buildArchitecture();
    profile.gpu = detectGpu(sources);
    return profile;
}

QString MachineProfile::displayLine() const
{
    // printf's rounding, as everywhere else the memory is shown: 25.6 → "26", 24.4 → "24".
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.0f", ramTotalGb);
    const QString separator = QStringLiteral(" \u00B7 ");
    return modelName + separator + chip + separator + QString::fromLatin1(memory) + QStringLiteral(" GB");
}

std::optional<QString> MachineProfile::modelNameFromIdentifier(const QString &identifier)
{
    static const struct
    {
        const char *prefix;
        const char *name;
    } table[] = {
        {"MacBookPro", "MacBook Pro"},
        {"MacBookAir", "MacBook Air"},
        {"Mac14", "Mac"},
        {"Mac15", "Mac"},
        {"Mac16", "Mac"},
        {"iMac", "iMac"},
        {"Macmini", "Mac mini"},
        {"MacPro", "Mac Pro"},
        {"MacStudio", "Mac Studio"},
    };
    for (const auto &entry : table) {
        if (identifier.startsWith(QLatin1String(entry.prefix)))
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}

QString MachineProfile::buildArchitecture()
{
#if defined(__x86_64__)
    return QStringLiteral("x86_64");
#elif defined(__aarch64__)
    return QStringLiteral("aarch64");
#elif defined(__i386__)
    return QStringLiteral("i386");
#elif defined(__arm__)
    return QStringLiteral("arm");
#elif defined(__riscv) && __riscv_xlen == 64
    return QStringLiteral("riscv64");
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return QStringLiteral("ppc64le");
#elif defined(__s390x__)
    return QStringLiteral("s390x");
#else
    return QStringLiteral("unknown");
#endif
}

std::optional<QString> MachineProfile::gpuMakerForDriver(const QString &driver)
{
    static const struct
    {
        const char *driver;
        const char *maker;
    } table[] = {
        {"amdgpu", "AMD"},       {"radeon", "AMD"},          {"i915", "Intel"},     {"xe", "Intel"},
        {"nouveau", "NVIDIA"},   {"nvidia", "NVIDIA"},       {"nvidia-drm", "NVIDIA"},
        {"panfrost", "Mali"},    {"panthor", "Mali"},        {"lima", "Mali"},      {"mali", "Mali"},
        {"mali_kbase", "Mali"},  {"msm", "Adreno"},          {"v3d", "VideoCore"},  {"etnaviv", "Vivante"},
        {"asahi", "Apple"},      {"powervr", "PowerVR"},     {"pvrsrvkm", "PowerVR"}, {"tegra", "NVIDIA"},
    };
    for (const auto &entry : table) {
        if (driver == QLatin1String(entry.driver))
            return QString::fromLatin1(entry.maker);
    }
    return std::nullopt;
}

std::optional<quint64> MachineProfile::systemMemoryBytes()
{
    struct sysinfo info = {};
    if (::sysinfo(&info) != 0)
        return std::nullopt;
    return quint64(info.totalram) * quint64(info.mem_unit ? info.mem_unit : 1);
}

} // namespace orvanta
