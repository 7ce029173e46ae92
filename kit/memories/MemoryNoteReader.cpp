#include "memories/MemoryNoteReader.h"

#include "platform/FolderWalk.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "vault/LocalVaultWatcher.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace orvanta {

namespace {

const QString defaultTitle = QStringLiteral("Sesión de Diálogo");
const QString userSpeaker = QStringLiteral("User");
const QString assistantSpeaker = QStringLiteral("Orvanta");

// Strings that differ only in how an accent is encoded are one and the same to a reader.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool containsIgnoringCase(const QString &haystack, const QString &needle)
{
    return canonical(haystack).contains(canonical(needle), Qt::CaseInsensitive);
}

bool containsConcept(const QStringList &concepts, const QString &term)
{
    const QString wanted = canonical(term);
    return std::any_of(concepts.cbegin(), concepts.cend(), [&wanted](const QString &c) { return canonical(c) == wanted; });
}

// Code-point order, which UTF-16 order is not once characters beyond U+FFFF come in.
bool codePointLess(const QString &a, const QString &b)
{
    auto weight = [](char16_t u) -> char32_t {
        if (u >= 0xD800 && u < 0xE000)
            return char32_t(u) + 0x2000;   // surrogates: above every other code unit
        if (u >= 0xE000)
            return char32_t(u) - 0x800;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return weight(x) < weight(y);
    }
    return a.size() < b.size();
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Every newline character ends a line, so "\r\n" leaves an empty line between the two.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString strip(const QString &text, QLatin1StringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin)))
        ++begin;
    while (end > begin && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString spacesAndTabsTrimmed(const QString &text)
{
    return strip(text, QLatin1StringView(" \t"));
}

// The escapes of a YAML double-quoted scalar, the form the memory-note writer gives the title.
// Nothing when the value is not exactly one well-formed double-quoted scalar.
std::optional<QString> decodeDoubleQuoted(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return std::nullopt;
    const qsizetype closing = value.size() - 1;
    QString decoded;
    for (qsizetype i = 1; i < closing; ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"'))
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            decoded += c;
            continue;
        }
        if (++i >= closing)
            return std::nullopt;   // the backslash escapes the closing quote
        int hexDigits = 0;
        switch (value.at(i).unicode()) {
        case u'0': decoded += QChar(0x00); break;
        case u'a': decoded += QChar(0x07); break;
        case u'b': decoded += QChar(0x08); break;
        case u't':
        case u'\t': decoded += QChar(0x09); break;
        case u'n': decoded += QChar(0x0A); break;
        case u'v': decoded += QChar(0x0B); break;
        case u'f': decoded += QChar(0x0C); break;
        case u'r': decoded += QChar(0x0D); break;
        case u'e': decoded += QChar(0x1B); break;
        case u' ': decoded += QChar(0x20); break;
        case u'"': decoded += QChar(0x22); break;
        case u'/': decoded += QChar(0x2F); break;
        case u'\\': decoded += QChar(0x5C); break;
        case u'N': decoded += QChar(0x85); break;
        case u'_': decoded += QChar(0xA0); break;
        case u'L': decoded += QChar(0x2028); break;
        case u'P': decoded += QChar(0x2029); break;
        case u'x': hexDigits = 2; break;
        case u'u': hexDigits = 4; break;
        case u'U': hexDigits = 8; break;
        default: return std::nullopt;
        }
        if (hexDigits == 0)
            continue;
        if (i + hexDigits >= closing)
            return std::nullopt;
        bool ok = false;
        const uint codePoint = value.mid(i + 1, hexDigits).toUInt(&ok, 16);
        if (!ok || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        decoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        i += hexDigits;
    }
    return decoded;
}

// The title of a "title:" line. A value in double quotes is read as YAML reads it, so that a
// title the writer escaped ("Say \"hi\"", "C:\\Users") comes back as written; any other value
// loses spaces and quote characters at both ends. Only the key is removed, never the same word
// inside the title.
std::optional<QString> titleValue(const QString &trimmedLine)
{
    const QString value = strip(trimmedLine.mid(qsizetype(sizeof("title:") - 1)), QLatin1StringView(" "));
    QString title = decodeDoubleQuoted(value).value_or(strip(value, QLatin1StringView(" \"'")));
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

QString keyValue(const QString &trimmedLine, const QString &key)
{
    QString value = trimmedLine;
    value.remove(key);
    return spacesAndTabsTrimmed(value);
}

// An internet date-time and nothing else: "2026-03-05T14:07:09Z" or "…+01:00", whole seconds.
std::optional<QDateTime> internetDateTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto field = [&m](int n) { return m.captured(n).toInt(); };
    const QDate date(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (m.captured(7).isEmpty()) {
        if (field(9) > 23 || field(10) > 59)
            return std::nullopt;
        offsetSeconds = (field(9) * 3600 + field(10) * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

// A decimal integer with an optional sign, as a 64-bit count; nothing for anything else.
std::optional<qint64> decimalInteger(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isRuleLine(const QString &line)
{
    return spacesAndTabsTrimmed(line) == QLatin1String("---");
}

// A footer line: wiki links and the bars between them ("[[Orvanta Knowledge Hub]] | [[Memory
// Vault]]"), or nothing.
bool isFooterLine(const QString &line)
{
    static const QRegularExpression links(QStringLiteral(R"(^(?:\[\[[^\]]*\]\][ \t]*(?:\|[ \t]*)?)*$)"));
    return links.match(spacesAndTabsTrimmed(line)).hasMatch();
}

// Where the note's footer begins: its last "---" line when only links and blank lines follow it
// (the writer's closing rule and footer); the end of the note when there is no such footer.
qsizetype footerStart(const QStringList &lines, qsizetype bodyStart)
{
    for (qsizetype i = lines.size() - 1; i >= bodyStart; --i) {
        if (isRuleLine(lines.at(i)))
            return i;
        if (!isFooterLine(lines.at(i)))
            break;
    }
    return lines.size();
}

std::optional<QString> speakerOfHeading(const QString &trimmed)
{
    if (trimmed.startsWith(QLatin1String("### **User**")) || trimmed.startsWith(QLatin1String("### **Usuario**")))
        return userSpeaker;
    if (trimmed.startsWith(QLatin1String("### **Orvanta**")))
        return assistantSpeaker;
    return std::nullopt;
}

bool isSkippedTranscriptLine(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1String("## ")) || trimmed.startsWith(QLatin1String("# "))
        || trimmed.startsWith(QLatin1String("> "));
}

// A note's bytes and their text; nothing when the file cannot be read or is not valid UTF-8.
struct NoteText
{
    QByteArray bytes;
    QString text;
};

std::optional<NoteText> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless: a sequence cut off at the end is an error too, not state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return NoteText{std::move(bytes), std::move(text)};
}

// Whether a note's text (UTF-8) contains `needle` as containsIgnoringCase() finds it. The text
// is decoded into `buffer`, which keeps its room from one note to the next, so a search over
// thousands of notes allocates next to nothing.
bool textContainsIgnoringCase(const QByteArray &text, const QString &needle, QString &buffer)
{
    buffer.resize(text.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(buffer.data(), text);
    buffer.truncate(end - buffer.constData());
    return containsIgnoringCase(buffer, needle);
}

} // namespace

MemoryNoteReader::MemoryNoteReader(QString notesFolder, Clock now)
    : m_notesFolder(std::move(notesFolder))
    , m_now(std::move(now))
{
}

QString MemoryNoteReader::defaultNotesFolder()
{
    return LocalVaultWatcher::defaultVaultURL() + QStringLiteral("/Memories");
}

void MemoryNoteReader::loadMemories()
{
    if (std::optional<QList<MemoryNoteItem>> loaded = readMemories(m_notesFolder, m_now))
        replaceMemories(std::move(*loaded));
}

namespace {

// A note as read, with its key: sorted newest first (stable), then only the first note of each
// key is kept, so of repeated notes the newest survives.
struct KeyedNote
{
    MemoryNoteItem memory;
    QString key;
};

QList<MemoryNoteItem> newestFirstUnique(std::vector<KeyedNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const KeyedNote &a, const KeyedNote &b) { return a.memory.created > b.memory.created; });
    QSet<QString> keys;
    keys.reserve(qsizetype(notes.size()));
    QList<MemoryNoteItem> kept;
    kept.reserve(qsizetype(notes.size()));
    for (KeyedNote &note : notes) {
        if (keys.contains(note.key))
            continue;
        keys.insert(std::move(note.key));
        kept.append(std::move(note.memory));
    }
    return kept;
}

} // namespace

std::optional<QList<MemoryNoteItem>> MemoryNoteReader::readMemories(const QString &notesFolder, const Clock &now,
                                                                    Transcripts transcripts)
{
    std::vector<KeyedNote> notes;
    const bool listed = FolderWalk::walk(notesFolder, [&](const QFileInfo &entry) {
        // The link test first: isFile() answers for a link's target.
        if (entry.isSymLink() || !entry.isFile() || Paths::extension(entry.fileName()).toLower() != QLatin1String("md"))
            return;
        std::optional<NoteText> note = readUtf8(entry.filePath());
        if (!note)
            return;
        ParsedMemoryContent parsed = parseMemoryContent(note->text, now());
        // The text is kept as the file holds it, half the size of its decoded form; the path
        // once for both fields.
        const QString path = entry.filePath();
        MemoryNoteItem memory{path, path, entry.fileName(), std::move(parsed.title), parsed.date,
                              parsed.turns, std::move(parsed.concepts), std::move(note->bytes), std::move(parsed.dialogTurns)};
        QString key = canonical(deduplicationKey(memory));
        if (transcripts == Transcripts::Dropped)
            memory.dialogTurns = {};
        notes.push_back({std::move(memory), std::move(key)});
    });
    if (!listed)
        return std::nullopt;
    return newestFirstUnique(std::move(notes));
}

void MemoryNoteReader::replaceMemories(QList<MemoryNoteItem> memories)
{
    m_memories = std::move(memories);
    m_transcript.reset();
    const bool stillThere = m_selectedMemoryId
        && std::any_of(m_memories.cbegin(), m_memories.cend(),
                       [this](const MemoryNoteItem &m) { return m.id == *m_selectedMemoryId; });
    if (!stillThere)
        m_selectedMemoryId = m_memories.isEmpty() ? std::nullopt : std::optional<QString>(m_memories.first().id);
}

ParsedMemoryContent MemoryNoteReader::parseMemoryContent(const QString &text, const QDateTime &fallbackDate)
{
    ParsedMemoryContent result{defaultTitle, fallbackDate, 0, {}, {}};
    qint64 frontMatterTurns = 0;
    std::optional<QString> speaker;
    QStringList pending;
    QSet<QString> conceptsSeen;

    auto closeTurn = [&] {
        if (speaker && !pending.isEmpty())
            result.dialogTurns.append({QUuid::createUuid(), *speaker, pending.join(QLatin1Char('\n')).trimmed()});
        pending.clear();
    };

    const QStringList lines = splitLines(text);
    // Front matter only as the note's first block: a "---" line further down belongs to a
    // message, which the writer keeps as it was said.
    qsizetype bodyStart = 0;
    if (!lines.isEmpty() && isRuleLine(lines.first())) {
        bodyStart = lines.size();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString trimmed = spacesAndTabsTrimmed(lines.at(i));
            if (trimmed == QLatin1String("---")) {
                bodyStart = i + 1;
                break;
            }
            if (trimmed.startsWith(QLatin1String("title:"))) {
                if (std::optional<QString> title = titleValue(trimmed))
                    result.title = *title;
            } else if (trimmed.startsWith(QLatin1String("created:"))) {
                if (std::optional<QDateTime> date = internetDateTime(keyValue(trimmed, QStringLiteral("created:"))))
                    result.date = *date;
            } else if (trimmed.startsWith(QLatin1String("turns:"))) {
                if (std::optional<qint64> turns = decimalInteger(keyValue(trimmed, QStringLiteral("turns:"))))
                    frontMatterTurns = *turns;
            }
        }
    }
    const qsizetype bodyEnd = footerStart(lines, bodyStart);

    for (qsizetype index = bodyStart; index < bodyEnd; ++index) {
        const QString &line = lines.at(index);
        const QString trimmed = spacesAndTabsTrimmed(line);
        if (trimmed.startsWith(QLatin1String("- [[")) && trimmed.endsWith(QLatin1String("]]"))) {
            QString term = trimmed;
            term.remove(QStringLiteral("- [[")).remove(QStringLiteral("]]"));
            if (!term.isEmpty() && !conceptsSeen.contains(canonical(term))) {
                conceptsSeen.insert(canonical(term));
                result.concepts.append(term);
            }
            // A concept line inside a turn is also part of the turn: go on.
        }

        if (const std::optional<QString> heading = speakerOfHeading(trimmed)) {
            closeTurn();
            speaker = heading;
            continue;
        }
        // Before the first speaker: the note's heading, callout and sections.
        if (!speaker || isSkippedTranscriptLine(trimmed))
            continue;
        pending.append(line);
    }
    closeTurn();
    result.turns = frontMatterTurns != 0 ? frontMatterTurns : result.dialogTurns.size();
    return result;
}

QList<MemoryNoteItem> MemoryNoteReader::newestFirstWithoutRepeats(QList<MemoryNoteItem> memories)
{
    std::vector<KeyedNote> notes;
    notes.reserve(std::size_t(memories.size()));
    for (MemoryNoteItem &memory : memories) {
        QString key = canonical(deduplicationKey(memory));
        notes.push_back({std::move(memory), std::move(key)});
    }
    return newestFirstUnique(std::move(notes));
}

QString MemoryNoteReader::deduplicationKey(const MemoryNoteItem &memory)
{
    const QString firstTurn = memory.dialogTurns.isEmpty() ? QString()
                                                           : Graphemes::prefix(memory.dialogTurns.first().text, keyTextLength);
    return memory.title.trimmed() + QStringLiteral("::") + QString::number(memory.turns) + QStringLiteral("::") + firstTurn;
}

QStringList MemoryNoteReader::allUniqueConcepts() const
{
    // Canonical form → the form first met.
    QHash<QString, QString> concepts;
    for (const MemoryNoteItem &memory : m_memories) {
        for (const QString &term : memory.concepts) {
            const QString key = canonical(term);
            if (!concepts.contains(key))
                concepts.insert(key, term);
        }
    }
    QList<QString> keys = concepts.keys();
    std::sort(keys.begin(), keys.end(), codePointLess);
    QStringList sorted;
    sorted.reserve(keys.size());
    for (const QString &key : std::as_const(keys))
        sorted.append(concepts.value(key));
    return sorted;
}

QList<MemoryNoteItem> MemoryNoteReader::filteredMemories() const
{
    QList<MemoryNoteItem> result;
    const bool searching = !m_filterQuery.trimmed().isEmpty();
    QString decoded;
    for (const MemoryNoteItem &memory : m_memories) {
        if (m_selectedConceptFilter && !containsConcept(memory.concepts, *m_selectedConceptFilter))
            continue;
        if (searching && !containsIgnoringCase(memory.title, m_filterQuery)
            && std::none_of(memory.concepts.cbegin(), memory.concepts.cend(),
                            [this](const QString &term) { return containsIgnoringCase(term, m_filterQuery); })
            && !textContainsIgnoringCase(memory.rawContent, m_filterQuery, decoded))
            continue;
        result.append(memory);
    }
    return result;
}

std::optional<MemoryNoteItem> MemoryNoteReader::selectedMemory() const
{
    if (m_selectedMemoryId) {
        for (const MemoryNoteItem &memory : m_memories) {
            if (memory.id == *m_selectedMemoryId)
                return withTranscript(memory);
        }
        return std::nullopt;
    }
    const QList<MemoryNoteItem> filtered = filteredMemories();
    if (filtered.isEmpty())
        return std::nullopt;
    return withTranscript(filtered.first());
}

MemoryNoteItem MemoryNoteReader::withTranscript(MemoryNoteItem memory) const
{
    if (!memory.dialogTurns.isEmpty() || memory.rawContent.isEmpty())
        return memory;
    if (!m_transcript || m_transcript->first != memory.id)
        m_transcript.emplace(memory.id, parseMemoryContent(QString::fromUtf8(memory.rawContent), memory.created).dialogTurns);
    memory.dialogTurns = m_transcript->second;
    return memory;
}

QString MemoryNoteReader::countsText(bool isSpanish) const
{
    const QString sessions = QString::number(m_memories.size());
    const QString concepts = QString::number(allUniqueConcepts().size());
    return isSpanish ? sessions + QStringLiteral(" sesiones · ") + concepts + QStringLiteral(" conceptos")
                     : sessions + QStringLiteral(" sessions · ") + concepts + QStringLiteral(" concepts");
}

QStringList MemoryNoteReader::conceptStripConcepts() const
{
    return allUniqueConcepts().mid(0, conceptStripLength);
}

bool MemoryNoteReader::isConceptFilterChip(const QString &term) const
{
    return m_selectedConceptFilter && canonical(*m_selectedConceptFilter) == canonical(term);
}

void MemoryNoteReader::toggleConceptFilter(const QString &term)
{
    if (isConceptFilterChip(term))
        m_selectedConceptFilter.reset();
    else
        m_selectedConceptFilter = term;
}

bool MemoryNoteReader::isSelected(const QString &memoryId) const
{
    const std::optional<MemoryNoteItem> selected = selectedMemory();
    return selected && selected->id == memoryId;
}

} // namespace orvanta
