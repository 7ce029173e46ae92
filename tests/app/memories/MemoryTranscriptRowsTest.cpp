// The rows of the detail pane's transcript: read at once or on a worker, handed over whole, long
// lines cut where their layout starts a line and cut again at a new width.
#include "MemoryTranscriptRows.h"
#include "TranscriptLineLayout.h"

#include "OrvantaTest.h"

#include "async/LongWait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

QString words(qsizetype length)
{
    static const QStringList list = {QStringLiteral("memoria"), QStringLiteral("the"), QStringLiteral("índice"),
                                      QStringLiteral("engine"), QStringLiteral("a"), QStringLiteral("búsqueda")};
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + list.at(i % list.size());
    text.truncate(length);
    return text.trimmed();
}

// A note as the note writer writes it, with these turns (user first, then by turns).
MemoryNoteItem note(const QString &id, const QStringList &turns)
{
    QString text = QStringLiteral("---\ntitle: \"") + id + QStringLiteral("\"\n---\n\n## 💬 Conversation Transcript\n\n");
    for (qsizetype i = 0; i < turns.size(); ++i)
        text += (i % 2 == 0 ? QStringLiteral("### **User**\n") : QStringLiteral("### **Orvanta**\n")) + turns.at(i)
            + QStringLiteral("\n\n");
    MemoryNoteItem item;
    item.id = id;
    item.title = id;
    item.rawContent = text.toUtf8();
    return item;
}

QVariant role(const MemoryTranscriptRows &rows, int row, MemoryTranscriptRows::Roles r)
{
    return rows.data(rows.index(row), r);
}

// Each turn read back from the rows: its pieces joined, a line break where a piece starts a line.
QStringList turnTexts(const MemoryTranscriptRows &rows)
{
    QStringList texts;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (role(rows, row, MemoryTranscriptRows::FirstPieceRole).toBool())
            texts.append(QString());
        else if (role(rows, row, MemoryTranscriptRows::StartsLineRole).toBool())
            texts.last() += QLatin1Char('\n');
        texts.last() += role(rows, row, MemoryTranscriptRows::TextRole).toString();
    }
    return texts;
}

bool waitCut(const MemoryTranscriptRows &rows)
{
    return test::waitUntil([&] { return !rows.reading() && !rows.cutting(); });
}

// Every piece of a long line starts where the whole line laid out at `width` starts a line.
void expectCutAt(const MemoryTranscriptRows &rows, qreal width)
{
    const TranscriptLineLayout layout(rows.textFont(), width);
    int checked = 0;
    for (const TranscriptPieces::Piece &piece : rows.pieces()) {
        const QString &text = rows.turns().at(piece.turn).text;
        const qsizetype lineStart = piece.start == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), piece.start - 1) + 1;
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), piece.start);
        const QStringView line = QStringView(text).sliced(lineStart, (lineEnd < 0 ? text.size() : lineEnd) - lineStart);
        if (line.size() <= TranscriptPieces::pieceLimit || piece.start == lineStart)
            continue;
        const std::vector<qsizetype> whole = layout.lineStarts(line);
        EXPECT_TRUE(std::find(whole.begin(), whole.end(), piece.start - lineStart) != whole.end()) << "piece at " << piece.start;
        ++checked;
    }
    EXPECT_GT(checked, 1);
}

class MemoryTranscriptRowsTest : public test::OrvantaTest
{
};

TEST_F(MemoryTranscriptRowsTest, AShortNoteIsShownAtOnceALongOneOnceReadOnAWorker)
{
    MemoryTranscriptRows rows;
    rows.show(note(QStringLiteral("short"), {QStringLiteral("Hola"), QStringLiteral("- uno\n- dos")}));
    EXPECT_FALSE(rows.reading());
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(turnTexts(rows), QStringList({QStringLiteral("Hola"), QStringLiteral("- uno\n- dos")}));
    EXPECT_EQ(role(rows, 0, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("User"));
    EXPECT_EQ(role(rows, 0, MemoryTranscriptRows::SymbolRole).toString(), QStringLiteral("person.fill"));
    EXPECT_TRUE(role(rows, 0, MemoryTranscriptRows::IsUserRole).toBool());
    EXPECT_FALSE(role(rows, 0, MemoryTranscriptRows::LastTurnRole).toBool());
    EXPECT_EQ(role(rows, 1, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Orvanta"));
    EXPECT_EQ(role(rows, 1, MemoryTranscriptRows::SymbolRole).toString(), QStringLiteral("sparkles"));
    EXPECT_TRUE(role(rows, 1, MemoryTranscriptRows::LastTurnRole).toBool());

    // A language change tells the rows of the user's label.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    rows.setSpanish(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>({MemoryTranscriptRows::SpeakerLabelRole}));
    EXPECT_EQ(role(rows, 0, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Usuario"));
    EXPECT_EQ(role(rows, 1, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Orvanta"));

    // A note longer than what is read at once: its rows come once a worker has read it; the
    // last note's go at once.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many.append(QStringLiteral("Turno %1: ").arg(i) + words(1000));
    const MemoryNoteItem longNote = note(QStringLiteral("long"), many);
    ASSERT_GT(longNote.rawContent.size(), MemoryTranscriptRows::readAtOnceBytes);
    rows.show(longNote);
    EXPECT_TRUE(rows.reading());
    EXPECT_EQ(rows.rowCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !rows.reading(); }));
    EXPECT_EQ(turnTexts(rows), many);
}

TEST_F(MemoryTranscriptRowsTest, ANoteShownMeanwhileWinsOverOneStillBeingRead)
{
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many.append(words(1000));
    MemoryTranscriptRows rows;
    rows.show(note(QStringLiteral("long"), many));
    ASSERT_TRUE(rows.reading());
    rows.show(note(QStringLiteral("short"), {QStringLiteral("Hola")}));
    EXPECT_FALSE(rows.reading());
    LongWait::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(turnTexts(rows), QStringList({QStringLiteral("Hola")}));

    // The same note read again (the same text, another copy) keeps its rows; none clears them.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    MemoryNoteItem again = note(QStringLiteral("short"), {QStringLiteral("Hola")});
    again.rawContent.detach();
    rows.show(again);
    EXPECT_EQ(resets.size(), 0);
    rows.show(std::nullopt);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(MemoryTranscriptRowsTest, LongLinesAreCutWhereTheirLinesStartAndAgainAtAnotherWidth)
{
    const QString longLine = words(15000);
    const QString lines = QStringLiteral("Primera línea\n\n") + longLine + QStringLiteral("\n\nÚltima línea");
    MemoryTranscriptRows rows;
    rows.show(note(QStringLiteral("long line"), {QStringLiteral("¿Y?"), lines}));
    EXPECT_FALSE(rows.cutting());   // not before its width is known
    EXPECT_EQ(turnTexts(rows), QStringList({QStringLiteral("¿Y?"), lines}));

    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    rows.setTextWidth(400);
    EXPECT_TRUE(rows.cutting());
    ASSERT_TRUE(waitCut(rows));
    expectCutAt(rows, 400);
    EXPECT_EQ(turnTexts(rows), QStringList({QStringLiteral("¿Y?"), lines}));

    rows.setTextWidth(250.5);
    ASSERT_TRUE(waitCut(rows));
    expectCutAt(rows, 250.5);
    EXPECT_EQ(turnTexts(rows), QStringList({QStringLiteral("¿Y?"), lines}));
    // Cut again in place: rows inserted, removed and changed, the list never reset.
    EXPECT_EQ(resets.size(), 0);
    // Only the last row of a turn ends its bubble; the turn's first says who spoke.
    int firsts = 0;
    int lasts = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        firsts += role(rows, row, MemoryTranscriptRows::FirstPieceRole).toBool();
        lasts += role(rows, row, MemoryTranscriptRows::LastPieceRole).toBool();
    }
    EXPECT_EQ(firsts, 2);
    EXPECT_EQ(lasts, 2);
}

} // namespace
