#include "DesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace orvanta::test {

bool putDesktopAnimations(const QString &folder, bool animations)
{
    const QString schemas = folder + QStringLiteral("/schemas");
    const QString config = folder + QStringLiteral("/config");
    const QString settings = config + QStringLiteral("/glib-2.0/settings");
    if (!QDir().mkpath(schemas) || !QDir().mkpath(settings)) {
        ADD_FAILURE() << "cannot make the settings folders in " << folder.toStdString();
        return false;
    }
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        if (!written)
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return written;
    };
    if (!write(schemas + QStringLiteral("/org.gnome.desktop.interface.gschema.xml"), R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
</schemalist>
)"))
        return false;
    QProcess compile;
    compile.start(QStringLiteral("glib-compile-schemas"), {schemas});
    if (!compile.waitForFinished(30000) || compile.exitCode() != 0) {
        ADD_FAILURE() << "glib-compile-schemas: " << compile.errorString().toStdString()
                      << compile.readAllStandardError().toStdString();
        return false;
    }
    if (!write(settings + QStringLiteral("/keyfile"),
               QByteArray("[org/gnome/desktop/interface]\nenable-animations=") + (animations ? "true" : "false") + "\n"))
        return false;
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    return true;
}

} // namespace orvanta::test
