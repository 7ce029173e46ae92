#include "memories/MemoryNoteReader.h"

#include "memories/MemoryNoteParser.h"
#include "platform/FolderWalk.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "vault/LocalVaultWatcher.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <unistd.h>

namespace orvanta {

namespace {

// A note's bytes, in a block of their size (a note is held for as long as the browser shows
// it), decoded as UTF-8 into `text`, which keeps its room from one note to the next. Nothing
// when the file cannot be read, is not valid UTF-8 or is larger than a note can be (measured
// before anything of it is held, so no size can fail the reading of the notes beside it).
std::optional<QByteArray> readUtf8(const QString &path, QString &text)
{
    // A link is followed, and what it leads to read only when that is a regular file, checked
    // again once open: a FIFO put there would never finish reading.
    PrivateFile::Content refused;
    const int fd = PrivateFile::openForReading(path, refused);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Unbuffered: the note is read in one call into its block, and the device's read buffer
    // would only be another block made and dropped for every note.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 expected = file.size();
    if (expected > MemoryNoteReader::maxNoteBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(expected), Qt::Uninitialized);
    const qint64 read = file.read(bytes.data(), expected);
    if (read < 0)
        return std::nullopt;
    bytes.truncate(qsizetype(read));
    // A file that grew since it was measured: the rest as well, up to one byte past the limit.
    char more = 0;
    if (file.getChar(&more)) {
        bytes.append(more);
        bytes.append(file.read(MemoryNoteReader::maxNoteBytes + 1 - bytes.size()));
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > MemoryNoteReader::maxNoteBytes)
        return std::nullopt;
    // Stateless: a sequence cut off at the end is an error too, not state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text.resize(bytes.size());
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    if (decoder.hasError())
        return std::nullopt;
    return bytes;
}


// The notes of one reading with their keys: sorted newest first (stable), then only the first
// note of each key is kept, so of repeated notes the newest survives.
//
// The keys live until the end of the reading, the notes kept far longer: each key in a block of
// its own would leave, once freed, a hole beside every kept note that the process could never
// give back. So they are written one after another into one text. The notes are put in order
// where they lie, in the list that is returned: a second list of thousands of notes would be
// memory written once and dropped.
class KeyedNotes
{
public:
    void add(MemoryNoteItem memory, const QString &key)
    {
        const QDateTime &created = memory.created;
        m_ranks.push_back({created.isValid() ? created.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                           m_notes.size(), m_keys.size(), key.size()});
        m_notes.append(std::move(memory));
        m_keys += key;
    }

    QList<MemoryNoteItem> newestFirstUnique() &&
    {
        // Sorted as instants with their walk order, not as notes: moving thousands of notes
        // about while sorting costs more than reading them.
        std::sort(m_ranks.begin(), m_ranks.end(), [](const Rank &a, const Rank &b) {
            return a.instant != b.instant ? a.instant > b.instant : a.index < b.index;
        });
        // Where each note goes: its place in the result, or nowhere for a repeat.
        constexpr qsizetype dropped = -1;
        std::vector<qsizetype> target(std::size_t(m_notes.size()), dropped);
        QSet<QStringView> keys;
        keys.reserve(m_notes.size());
        qsizetype kept = 0;
        for (const Rank &rank : m_ranks) {
            const QStringView key = QStringView(m_keys).sliced(rank.keyStart, rank.keyLength);
            if (keys.contains(key))
                continue;
            keys.insert(key);
            target[std::size_t(rank.index)] = kept++;
        }
        // Each swap puts one note in its place for good; the repeats end up behind the kept ones.
        for (qsizetype i = 0; i < m_notes.size(); ++i) {
            while (target[std::size_t(i)] != dropped && target[std::size_t(i)] != i) {
                const qsizetype to = target[std::size_t(i)];
                m_notes.swapItemsAt(i, to);
                std::swap(target[std::size_t(i)], target[std::size_t(to)]);
            }
        }
        m_notes.resize(kept);
        m_notes.squeeze();
        return std::move(m_notes);
    }

private:
    struct Rank
    {
        qint64 instant;
        qsizetype index;
        qsizetype keyStart;
        qsizetype keyLength;
    };
    std::vector<Rank> m_ranks;
    QList<MemoryNoteItem> m_notes;
    QString m_keys;
};

} // namespace

QString MemoryNoteReader::defaultNotesFolder()
{
    return LocalVaultWatcher::defaultVaultURL() + QStringLiteral("/Memories");
}

std::optional<QList<MemoryNoteItem>> MemoryNoteReader::readMemories(const QString &notesFolder, const Clock &now,
                                                                    Transcripts transcripts)
{
    KeyedNotes notes;
    QString text;
    // Notes share most of their concepts: each term is held once, however many notes carry it.
    QSet<QString> terms;
    const bool listed = FolderWalk::walk(notesFolder, [&](const QFileInfo &entry) {
        // A link to a note is read as the note (isFile() answers for the link's target); a
        // link to a folder is never entered.
        if (!entry.isFile() || Paths::extension(entry.fileName()).toLower() != QStringView(u"md"))
            return;
        std::optional<QByteArray> bytes = readUtf8(entry.filePath(), text);
        if (!bytes)
            return;
        // Without transcripts, only the first turn's text is made: the key needs no more.
        ParsedMemoryContent parsed = MemoryNoteParser::parseMemoryContent(
            text, now(), transcripts == Transcripts::Kept ? MemoryNoteParser::Turns::All : MemoryNoteParser::Turns::FirstOnly);
        for (QString &term : parsed.concepts) {
            const auto known = terms.constFind(term);
            if (known != terms.cend())
                term = *known;
            else
                terms.insert(term);
        }
        parsed.concepts.squeeze();
        // The text is kept as the file holds it, half the size of its decoded form; the path
        // once for both fields.
        const QString path = entry.filePath();
        MemoryNoteItem memory{path, path, entry.fileName(), std::move(parsed.title), parsed.date,
                              parsed.turns, std::move(parsed.concepts), std::move(*bytes), std::move(parsed.dialogTurns)};
        const QString key = MemoryNoteParser::canonical(deduplicationKey(memory));
        if (transcripts == Transcripts::Dropped)
            memory.dialogTurns = {};
        notes.add(std::move(memory), key);
    });
    // What the last note's text took is not kept for the list's lifetime.
    text = QString();
    if (!listed)
        return std::nullopt;
    return std::move(notes).newestFirstUnique();
}

QList<MemoryNoteItem> MemoryNoteReader::newestFirstWithoutRepeats(QList<MemoryNoteItem> memories)
{
    KeyedNotes notes;
    for (MemoryNoteItem &memory : memories) {
        const QString key = MemoryNoteParser::canonical(deduplicationKey(memory));
        notes.add(std::move(memory), key);
    }
    return std::move(notes).newestFirstUnique();
}

QString MemoryNoteReader::deduplicationKey(const MemoryNoteItem &memory)
{
    const QString firstTurn = memory.dialogTurns.isEmpty() ? QString()
                                                           : Graphemes::prefix(memory.dialogTurns.first().text, keyTextLength);
    return memory.title.trimmed() + QStringLiteral("::") + QString::number(memory.turns) + QStringLiteral("::") + firstTurn;
}

} // namespace orvanta
