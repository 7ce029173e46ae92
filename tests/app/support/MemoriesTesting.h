#pragma once

#include "MemoriesBrowser.h"
#include "StateTesting.h"
#include "ViewHarness.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvanta::test {

// Memory notes in the test home's vault, and the memories tab built over them.
class MemoriesTest : public StateTest
{
protected:
    struct Turn
    {
        QString speaker;   // the heading's name: "User", "Usuario" or "Orvanta"
        QString text;
    };

    // 2026-03-<day> at <hour>:00 UTC.
    static QDateTime march(int day, int hour = 12);

    // "<vault>/Memories".
    static QString notesFolder();
    // A note written by hand at `relative` inside the notes folder; returns its path.
    static QString putNote(const QString &relative, const QString &text);
    // A note's text in the writer's layout: front matter (the title quoted, `created` unless
    // invalid, `turns`), concept links and the transcript.
    static QString noteText(const QString &title, const QDateTime &created, const QStringList &concepts,
                            const QList<Turn> &turns, int frontMatterTurns = 0);
    // A conversation saved by the application's own note writer; returns the note's path.
    static QString saveConversation(const QStringList &userAndReplies, const QDateTime &date, bool isSpanish = false);

    // The memories tab, built as the chat screen builds it, once its notes are in.
    QObject *loadView(ViewHarness &view);
    static MemoriesBrowser *browserOf(ViewHarness &view);

    // The visible items called `objectName`, top to bottom, then left to right.
    static QList<QQuickItem *> shown(ViewHarness &view, const QString &objectName);
    // The visible items called `objectName` inside `root`, in the same order.
    static QList<QQuickItem *> shownWithin(QQuickItem *root, const QString &objectName);
    static QStringList texts(const QList<QQuickItem *> &items, const char *property = "text");
    static void clickItem(ViewHarness &view, QQuickItem *item);

    std::unique_ptr<AppModel> model;
};

} // namespace orvanta::test
