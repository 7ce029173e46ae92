#pragma once

#include "memories/MemoryNoteItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orvanta {

// Reads the memory notes of the vault's "Memories" folder: every note parsed, newest first,
// repeats dropped. Keeps no state and never writes, moves or deletes a file: it may run on a
// worker. The browser's state over what it read is MemoryBrowserState.
class MemoryNoteReader
{
public:
    MemoryNoteReader() = delete;

    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype keyTextLength = 60;   // characters of the first turn in a note's key

    // The largest file read as a note: 64 MiB, as much stored text as the chat history reads
    // back whole, far more than the note of one conversation holds. The browser keeps the text
    // of every note and searches all of it at each keystroke: a file past the memory it would
    // take could not even be held (a sparse file of any size takes no disk). It is dropped
    // unread, as an unreadable file is.
    static constexpr qint64 maxNoteBytes = qint64(64) << 20;

    // "<vault>/Memories". Asking for it recreates a missing vault folder, as every use of the
    // vault folder does; the notes folder itself is never created.
    static QString defaultNotesFolder();

    // The notes under `notesFolder`, at any depth: hidden entries are passed over with whatever
    // is inside them, a symbolic link is followed to a note but never entered as a folder, and
    // only regular files whose extension is "md" in any case are read (a FIFO would never
    // finish reading). A file that cannot be read, is not valid UTF-8 or is larger than
    // maxNoteBytes is dropped. Each note is parsed with `now()` taken just before as its
    // fallback date. The result is newest first, stable for equal dates (walk order: depth
    // first, names in order), with repeats dropped. Nothing when the folder cannot be listed.
    //
    // The notes are read one at a time and only what is kept of each stays: with `Dropped`, a
    // note's transcript (`dialogTurns`) is read for its turn count and its key and then let go,
    // since the browser shows one transcript at a time (read again from the note's text when it
    // is shown).
    enum class Transcripts { Kept, Dropped };
    static std::optional<QList<MemoryNoteItem>> readMemories(const QString &notesFolder, const Clock &now,
                                                             Transcripts transcripts = Transcripts::Kept);

    // Sorts newest first (stable) and keeps only the first note of each `deduplicationKey`, so of
    // repeated notes the newest survives.
    static QList<MemoryNoteItem> newestFirstWithoutRepeats(QList<MemoryNoteItem> memories);

    // "<title trimmed>::<turns>::<first 60 characters of the first turn>" (nothing after the
    // last "::" for a note without turns). Keys that are canonically equivalent count as equal.
    static QString deduplicationKey(const MemoryNoteItem &memory);
};

} // namespace orvanta
