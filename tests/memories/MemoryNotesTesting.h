#pragma once

// What the memory-note tests share: notes as the note writer writes them, a clock that moves at
// every reading, and a fixture with the vault's "Memories" folder of the test's home.

#include "memories/MemoryBrowserState.h"
#include "memories/MemoryNoteItem.h"
#include "platform/Paths.h"

#include "OrvantaTest.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace orvanta::test {

inline QDateTime utc(int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

// A clock that moves one second at every reading, from 2031-01-01.
struct SteppingClock
{
    std::shared_ptr<int> readings = std::make_shared<int>(0);
    QDateTime operator()() const
    {
        return QDateTime(QDate(2031, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs((*readings)++);
    }
};

inline QString note(const QString &title, const QDateTime &created, const QStringList &concepts = {},
                    const QString &firstTurn = QStringLiteral("Hola"), int turns = 0)
{
    QString text = QStringLiteral("---\ntype: memory\ntitle: \"") + title + QStringLiteral("\"\n");
    if (created.isValid())
        text += QStringLiteral("created: ") + created.toString(Qt::ISODate) + QLatin1Char('\n');
    text += QStringLiteral("turns: ") + QString::number(turns) + QStringLiteral("\n---\n\n# ") + title + QStringLiteral("\n\n");
    for (const QString &c : concepts)
        text += QStringLiteral("- [[") + c + QStringLiteral("]]\n");
    text += QStringLiteral("\n## 💬 Conversation Transcript\n\n### **User**\n") + firstTurn
        + QStringLiteral("\n\n### **Orvanta**\nRespuesta\n\n---\n[[Orvanta Knowledge Hub]] | [[Memory Vault]]\n");
    return text;
}

class MemoryNotesTest : public OrvantaTest
{
protected:
    QString vault() const { return Paths::vaultDir(); }
    QString folder() const { return vault() + QStringLiteral("/Memories"); }

    QString put(const QString &relative, const QString &text)
    {
        return putBytes(relative, text.toUtf8());
    }
    QString putBytes(const QString &relative, const QByteArray &bytes)
    {
        const QString path = folder() + QLatin1Char('/') + relative;
        writeFile(path, bytes);
        return path;
    }

    // A browser's state over the folder, with the test's clock.
    MemoryBrowserState state() const { return MemoryBrowserState(folder(), clock); }

    static QStringList relativeIds(const QList<MemoryNoteItem> &notes, const QString &base)
    {
        QStringList ids;
        for (const MemoryNoteItem &n : notes)
            ids.append(n.id.mid(base.size() + 1));
        return ids;
    }
    QStringList loadedIds(const MemoryBrowserState &s) const { return relativeIds(s.memories(), folder()); }
    QStringList filteredIds(const MemoryBrowserState &s) const { return relativeIds(s.filteredMemories(), folder()); }

    SteppingClock clock;
};

} // namespace orvanta::test
