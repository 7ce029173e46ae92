#pragma once

// Memory notes as the app writes them, for the memories benchmarks: conversations of two to ten
// messages of a few lines each, about varied subjects, one note a minute, in the vault's
// "Memories" folder of the current home.

#include "conversation/ObsidianMemoryVault.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include <cstdlib>

namespace orvanta::bench {

inline QString memoryNotesFolder()
{
    return Paths::vaultDir() + QStringLiteral("/Memories");
}

// Writes `count` notes into `folder` and returns their size in bytes.
inline qint64 writeMemoryNotes(int count, const QString &folder = memoryNotesFolder())
{
    static const QStringList subjects = {QStringLiteral("Docker"), QStringLiteral("Python"), QStringLiteral("Kubernetes"),
                                         QStringLiteral("PostgreSQL"), QStringLiteral("Rust"), QStringLiteral("Linux"),
                                         QStringLiteral("Orvanta"), QStringLiteral("Madrid")};
    QDir().mkpath(folder);
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc());
    qint64 bytes = 0;
    for (int n = 0; n < count; ++n) {
        QList<PersistedMessage> messages;
        const int length = 2 + 2 * (n % 5);
        for (int m = 0; m < length; ++m) {
            const QString subject = subjects.at((n + m) % subjects.size());
            const QString text = m % 2 == 0
                ? QStringLiteral("Nota %1: ¿cómo configuro %2 para el proyecto %3 sin romper lo que ya funciona?").arg(n).arg(subject).arg(m)
                : QStringLiteral("Para %1 conviene empezar por la configuración mínima, comprobar cada paso y guardar una copia "
                                 "antes de cambiar nada. Después revisa los registros de %2 y ajusta los permisos. (%3)")
                      .arg(subject, subjects.at((n + m + 3) % subjects.size()))
                      .arg(n);
            messages.append(PersistedMessage(QUuid::createUuid(), m % 2 ? QStringLiteral("robot") : QStringLiteral("user"), text,
                                             start));
        }
        const QDateTime date = start.addSecs(qint64(n) * 60);
        QFile file(folder + QLatin1Char('/') + ObsidianMemoryVault::fileName(date, QTimeZone::utc()));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        bytes += file.write(
            ObsidianMemoryVault::generateMarkdown(messages, date, true, QLocale(QLocale::Spanish), QTimeZone::utc()).toUtf8());
    }
    return bytes;
}

} // namespace orvanta::bench
