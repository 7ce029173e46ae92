#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// A home of the benchmark's own, so nothing of the user's is read or written: HOME and the XDG
// folders under a fresh temporary folder, the reporting services switched off. Made before the
// application object; the folder goes with it.
class BenchHome
{
public:
    BenchHome()
    {
        if (!m_folder.isValid())
            qFatal("no temporary folder");
        const QByteArray root = QFile::encodeName(m_folder.path());
        qputenv("HOME", root + "/home");
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, root + '/' + name);
        for (const char *name : {"SENTRY_DSN", "POSTHOG_API_KEY", "POSTHOG_HOST"})
            qputenv(name, "");
    }

private:
    QTemporaryDir m_folder;
};
