#include "conversation/ObsidianMemoryVault.h"

#include "log/OrvantaLog.h"
#include "platform/DisplayFormats.h"
#include "platform/Graphemes.h"
#include "platform/IcuRegex.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace orvanta {

namespace {

const QString userRole = QStringLiteral("user");
const QString robotRole = QStringLiteral("robot");
const QString transcriptMarker = QStringLiteral("## 💬");

const QStringList &conceptTerms()
{
    static const QStringList terms = {
        QStringLiteral("Pelmora Orvanta"), QStringLiteral("Orvanta"), QStringLiteral("Kavrin"),
        QStringLiteral("Obsidian"), QStringLiteral("FastAPI"), QStringLiteral("Python"), QStringLiteral("Swift"),
        QStringLiteral("SwiftUI"), QStringLiteral("Go"), QStringLiteral("Golang"),
        QStringLiteral("Llama"), QStringLiteral("Whisper"),
        QStringLiteral("BigQuery"), QStringLiteral("Supabase"), QStringLiteral("PostgreSQL"), QStringLiteral("SQLite"),
        QStringLiteral("FTS5"), QStringLiteral("RAG"),
        QStringLiteral("Apple Silicon"), QStringLiteral("Neural Engine"), QStringLiteral("Metal"), QStringLiteral("MCP"),
        QStringLiteral("Docker"),
    };
    return terms;
}

const QSet<QString> &stopWords()
{
    static const QSet<QString> words = {
        QStringLiteral("Hola"), QStringLiteral("Buenos"), QStringLiteral("Buenas"), QStringLiteral("Gracias"),
        QStringLiteral("Por"), QStringLiteral("Favor"), QStringLiteral("Para"), QStringLiteral("Este"),
        QStringLiteral("Esta"), QStringLiteral("Estos"), QStringLiteral("Estas"), QStringLiteral("Como"),
        QStringLiteral("Cuando"), QStringLiteral("Donde"), QStringLiteral("User"), QStringLiteral("Usuario"),
        QStringLiteral("Assistant"), QStringLiteral("Asistente"), QStringLiteral("Sistema"), QStringLiteral("System"),
    };
    return words;
}

// Any line break: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString firstLine(const QString &text)
{
    const auto end = std::find_if(text.begin(), text.end(), isLineBreak);
    return text.left(end - text.begin());
}

struct NoteCandidate
{
    QFileInfo info;
    QDateTime modified;   // invalid: unreadable, counts as oldest
};

// The newest ".md" entry of the notes folder, hidden files left out; ties go to the later name,
// so "…_2.md" counts as newer than the note it sits beside.
std::optional<QFileInfo> newestNote(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    QList<NoteCandidate> notes;
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() == QLatin1String("md"))
            notes.append({entry, entry.lastModified()});
    }
    if (notes.isEmpty())
        return std::nullopt;
    std::stable_sort(notes.begin(), notes.end(), [](const NoteCandidate &a, const NoteCandidate &b) {
        if (!b.modified.isValid())
            return a.modified.isValid();
        return a.modified.isValid() && a.modified > b.modified;
    });
    return notes.first().info;
}

// The transcript part of a note: from its transcript heading to the footer.
std::optional<QString> transcriptPart(const QString &note)
{
    const QStringList pieces = note.split(transcriptMarker);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(1).trimmed();
}

bool isDuplicate(const QFileInfo &existing, const QString &note)
{
    // Never waits on a FIFO or a device that carries a note's name.
    const PrivateFile::Content content = PrivateFile::read(existing.absoluteFilePath());
    if (content.status != PrivateFile::Content::Status::read)
        return false;
    const QString text = QString::fromUtf8(content.bytes);
    const std::optional<QString> old = transcriptPart(text);
    const std::optional<QString> fresh = transcriptPart(note);
    return old && fresh && *old == *fresh;
}

// ".Memoria_<date>.md.<token>": what a note's save writes before renaming it into place.
bool isNoteTemporary(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return name.startsWith(QLatin1String(".Memoria_")) && dot > 1
        && PrivateFile::isTemporaryName(name, name.mid(1, dot - 1)) && name.mid(1, dot - 1).endsWith(QLatin1String(".md"));
}

bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString ObsidianMemoryVault::quotedTitle(const QString &title)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\')) {
            quoted += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('"')) {
            quoted += QStringLiteral("\\\"");
        } else if ((u < 0x20 && u != 0x09) || (u >= 0x7F && u <= 0x9F) || u == 0xFFFE || u == 0xFFFF) {
            // YAML allows none of these raw; a raw one would leave the note's header unreadable.
            quoted += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        } else {
            quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

QString ObsidianMemoryVault::calloutDate(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    return DisplayFormats::mediumDateShortTime(date, locale, timeZone);
}

QString ObsidianMemoryVault::fileName(const QDateTime &date, const QTimeZone &timeZone, int attempt)
{
    // QDateTime::toString(format) always writes in the C locale: digits stay ASCII.
    QString name = QStringLiteral("Memoria_") + date.toTimeZone(timeZone).toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (attempt > 1)
        name += QLatin1Char('_') + QString::number(attempt);
    return name + QStringLiteral(".md");
}

QStringList ObsidianMemoryVault::extractEntities(const QString &text)
{
    QSet<QString> found;
    for (const QString &term : conceptTerms()) {
        if (text.contains(term, Qt::CaseInsensitive))
            found.insert(term);
    }

    // ICU's word boundaries: "Martínez" is one word and yields no "Mart", also with its accent
    // written as a combining mark, and a soft hyphen or zero-width space does not end a word.
    static const IcuRegex phrase(QStringLiteral(R"(\b[A-Z][a-z0-9]+(?:[ \t]+[A-Z][a-z0-9]+)*\b)"));
    IcuRegex::Matcher matcher = phrase.matcher(text);
    while (const std::optional<IcuRegex::Match> match = matcher.next()) {
        const QString candidate = match->captured(text).toString().trimmed();
        if (Graphemes::count(candidate) < 3 || stopWords().contains(candidate) || candidate.contains(QLatin1Char('\n')))
            continue;
        found.insert(candidate);
    }

    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());   // all ASCII: UTF-16 order is code-point order
    return sorted;
}

QString ObsidianMemoryVault::generateMarkdown(const QList<PersistedMessage> &messages, const QDateTime &date,
                                              bool isSpanish, const QLocale &locale, const QTimeZone &timeZone)
{
    QList<PersistedMessage> transcript;
    for (const PersistedMessage &message : messages) {
        if ((message.role == userRole || message.role == robotRole) && !message.text.trimmed().isEmpty())
            transcript.append(message);
    }
    if (transcript.isEmpty())
        return {};

    const auto firstUser = std::find_if(transcript.cbegin(), transcript.cend(),
                                        [](const PersistedMessage &m) { return m.role == userRole; });
    const QString source = firstUser != transcript.cend()
        ? firstUser->text
        : (isSpanish ? QStringLiteral("Sesión de Diálogo") : QStringLiteral("Dialogue Session"));
    const QString title = Graphemes::prefix(firstLine(source), maxTitleLength).trimmed();

    QStringList texts;
    for (const PersistedMessage &message : std::as_const(transcript))
        texts.append(message.text);
    const QStringList concepts = extractEntities(texts.join(QLatin1Char('\n'))).mid(0, maxConcepts);

    QStringList lines = {
        QStringLiteral("---"),
        QStringLiteral("type: memory"),
        QStringLiteral("title: ") + quotedTitle(title),
        QStringLiteral("created: ") + date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
        QStringLiteral("tags:"),
        QStringLiteral("  - orvanta/memory"),
        QStringLiteral("  - knowledge-graph"),
        QStringLiteral("turns: ") + QString::number(transcript.size()),
        QStringLiteral("---"),
        QString(),
        QStringLiteral("# ") + title,
        QString(),
        (isSpanish ? QStringLiteral("> *Memoria sintetizada automáticamente por [[Pelmora Orvanta]] el ")
                   : QStringLiteral("> *Memory automatically synthesized by [[Pelmora Orvanta]] on "))
            + calloutDate(date, locale, timeZone) + QStringLiteral(".*"),
        QString(),
        isSpanish ? QStringLiteral("## 🌐 Conceptos Clave (Grafo de Conocimiento)") : QStringLiteral("## 🌐 Key Concepts (Knowledge Graph)"),
    };
    if (concepts.isEmpty())
        lines.append(QStringLiteral("- [[Pelmora Orvanta]]"));
    for (const QString &name : concepts)
        lines.append(QStringLiteral("- [[") + name + QStringLiteral("]]"));
    lines.append(QString());
    lines.append(isSpanish ? QStringLiteral("## 💬 Registro de la Conversación") : QStringLiteral("## 💬 Conversation Transcript"));
    lines.append(QString());
    for (const PersistedMessage &message : std::as_const(transcript)) {
        const QString speaker = message.role == userRole ? (isSpanish ? QStringLiteral("**Usuario**") : QStringLiteral("**User**"))
                                                         : QStringLiteral("**Orvanta**");
        lines.append(QStringLiteral("### ") + speaker);
        lines.append(message.text.trimmed());
        lines.append(QString());
    }
    lines.append(QStringLiteral("---"));
    lines.append(isSpanish ? QStringLiteral("[[Orvanta Knowledge Hub]] | [[Bóveda de Recuerdos]]")
                           : QStringLiteral("[[Orvanta Knowledge Hub]] | [[Memory Vault]]"));
    lines.append(QString());
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> ObsidianMemoryVault::saveMemoryNote(const QList<PersistedMessage> &messages, const QDateTime &date,
                                                           bool isSpanish, const QString &vaultDir, const QLocale &locale,
                                                           const QTimeZone &timeZone)
{
    return save(messages, date, isSpanish, vaultDir, locale, timeZone).note;
}

ObsidianMemoryVault::SaveResult ObsidianMemoryVault::save(const QList<PersistedMessage> &messages, const QDateTime &date,
                                                          bool isSpanish, const QString &vaultDir, const QLocale &locale,
                                                          const QTimeZone &timeZone)
{
    const QString note = generateMarkdown(messages, date, isSpanish, locale, timeZone);
    if (note.isEmpty())
        return SaveResult{std::nullopt, false};

    // The vault is one of the user's folders; the notes in it hold whole conversations, which
    // no one else may read.
    const QString folder = vaultDir + QStringLiteral("/Memories");
    PrivateFile::makeStoreFolder(vaultDir, PrivateFile::Access::usual);
    PrivateFile::makeStoreFolder(folder);

    if (const std::optional<QFileInfo> newest = newestNote(folder); newest && isDuplicate(*newest, note)) {
        OrvantaLog::crumb(QStringLiteral("obsidian.memory_skip_duplicate"), {{QStringLiteral("file"), newest->fileName()}});
        return SaveResult{newest->absoluteFilePath(), false};
    }

    // Another conversation closed in the same second keeps its note: take the next free name.
    int attempt = 1;
    QString name = fileName(date, timeZone, attempt);
    while (nameTaken(folder + QLatin1Char('/') + name))
        name = fileName(date, timeZone, ++attempt);
    const QString path = folder + QLatin1Char('/') + name;

    // Every note has a name of its own, so the leftovers of notes cut short are looked for here.
    PrivateFile::removeStaleTemporaries(folder, isNoteTemporary);
    QString description;
    if (!PrivateFile::writeAtomically(path, note.toUtf8(), &description)) {
        OrvantaLog::error(QStringLiteral("obsidian.memory_save_fail ") + description);
        return SaveResult{std::nullopt, true};
    }
    OrvantaLog::info(QStringLiteral("obsidian.memory_saved [") + name + QLatin1Char(']'));
    return SaveResult{QFileInfo(path).absoluteFilePath(), false};
}

} // namespace orvanta
