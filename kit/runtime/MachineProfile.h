#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace orvanta {

// What this computer is, for the status line, the usage events and the model catalog: the
// processor's name, a family name for the machine, the firmware's product name, the memory
// and the instruction set this build targets.
struct MachineProfile
{
    QString chip;              // the processor's brand text, less every "Apple "
    QString modelName;         // a family name such as "MacBook Pro", or "PC"
    QString modelIdentifier;   // the firmware's product name, or "PC"
    double ramTotalGb = 0;     // physical memory in units of 2^30 bytes; 0 when unknown
    QString arch;              // fixed when the app is built ("x86_64", "aarch64", …)
    // The maker of a graphics processor that can run models ("NVIDIA", "AMD", "Intel", …):
    // a display device driven by a GPU driver (not a plain framebuffer or a virtual display),
    // or NVIDIA's own driver reporting a GPU. Nothing on a machine without one.
    std::optional<QString> gpu;

    bool operator==(const MachineProfile &) const = default;

    // Where detect() looks. Every default is the real source; tests point them at fixtures.
    struct Sources
    {
        QString cpuInfoPath = QStringLiteral("/proc/cpuinfo");
        QString productNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
        // Total memory in bytes, or nothing when the system will not say.
        std::function<std::optional<quint64>()> totalMemoryBytes = &MachineProfile::systemMemoryBytes;
        // The kernel's display devices ("card0", "card1", … each with device/uevent naming its
        // driver) and the folder NVIDIA's driver lists its GPUs in.
        QString drmClassPath = QStringLiteral("/sys/class/drm");
        QString nvidiaGpusPath = QStringLiteral("/proc/driver/nvidia/gpus");
    };

    // Never fails: whatever cannot be read falls back to the texts below.
    static MachineProfile detect();
    static MachineProfile detect(const Sources &sources);

    // "MacBook Pro · M2 Pro · 16 GB"
    QString displayLine() const;

    // The family name for a hardware model identifier ("MacBookPro18,3" → "MacBook Pro"), by the
    // start of the identifier; nothing for an identifier no entry matches.
    static std::optional<QString> modelNameFromIdentifier(const QString &identifier);

    // The instruction set of this build.
    static QString buildArchitecture();

    // The maker for a kernel display driver that drives a GPU ("amdgpu" → "AMD"); nothing for
    // framebuffers and virtual displays ("simpledrm", "virtio_gpu", "bochs-drm", …).
    static std::optional<QString> gpuMakerForDriver(const QString &driver);

    // sysinfo(2)'s total RAM in bytes, or nothing when the call fails.
    static std::optional<quint64> systemMemoryBytes();

    // Stand-ins for what cannot be read.
    static QString fallbackBrand() { return QStringLiteral("local hardware"); }
    static QString fallbackModel() { return QStringLiteral("PC"); }
};

} // namespace orvanta
