/*
 * Composer rules exposed to QML, built on Graphemes so limits count what a reader sees as
 * characters while positions stay in UTF-16 units. Paste clamping works out the room left after
 * the selection is replaced and cuts the paste to that many characters. The remaining methods are
 * small lookups: the counter's text and colour, the action symbol, the engine hint chosen by
 * precedence, the clipboard's text and the importer's filters and start folder.
 */
#include "ComposerContent.h"

#include "AppModel.h"
#include "OrvantaTheme.h"

#include "platform/Graphemes.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QMimeData>

namespace orvanta {

// The build fails if the composer's limit and the model's draft limit ever differ.
static_assert(ComposerContent::limit == AppModel::maxDraftCharacters, "the composer and the draft share one limit");

ComposerContent::ComposerContent(QObject *parent)
    : QObject(parent)
{
}

QColor ComposerContent::placeholderColor()
{
    return QColor::fromRgbF(0.42f, 0.435f, 0.502f);
}

int ComposerContent::count(const QString &text) const
{
    return int(Graphemes::count(text));
}

QString ComposerContent::prefix(const QString &text, int n) const
{
    return Graphemes::prefix(text, n);
}

// Example: "e" + combining accent + "x" is 3 units but 2 characters; with limit 2 the prefix keeps
// all 3 units, so the result is -1. With "ab" followed by a flag (4 units) and limit 2 the prefix
// is 2 units long, so cutting starts at 2.
int ComposerContent::cutPosition(const QString &text, int limit) const
{
    // A text of no more UTF-16 units than the limit cannot hold more characters.
    if (text.size() <= limit)
        return -1;
    const qsizetype kept = Graphemes::prefix(text, limit).size();
    return kept < text.size() ? int(kept) : -1;
}

std::optional<QString> ComposerContent::clampedPaste(const QString &pasted, const QString &text, int selectionStart,
                                                     int selectionEnd, int limit)
{
    // The ends may come in either order and beyond the text: a selection (5, 2) in a 4-unit text
    // becomes [2, 4); end is never below start.
    const qsizetype start = qBound(qsizetype(0), qsizetype(qMin(selectionStart, selectionEnd)), text.size());
    const qsizetype end = qBound(start, qsizetype(qMax(selectionStart, selectionEnd)), text.size());
    // What stays of the text is counted as characters too, so the room is exact whatever the
    // selection holds (an emoji sequence is one character, however many units it takes).
    const qsizetype kept = Graphemes::count(text.left(start) + text.mid(end));
    // Floored at 0, so a text already over the limit leaves room for nothing rather than a
    // negative count.
    const qsizetype room = qMax(qsizetype(0), qsizetype(limit) - kept);
    // Example: limit 10, 8 characters kept and "hello" pasted gives room 2, so "he" goes in; a
    // paste of 2 characters or fewer passes untouched.
    if (Graphemes::count(pasted) <= room)
        return std::nullopt;
    return Graphemes::prefix(pasted, room);
}

QVariant ComposerContent::clampPaste(const QString &pasted, const QString &text, int selectionStart, int selectionEnd,
                                     int limit) const
{
    const std::optional<QString> piece = clampedPaste(pasted, text, selectionStart, selectionEnd, limit);
    // An empty QVariant reaches QML as undefined, meaning the paste goes ahead unchanged.
    return piece ? QVariant(*piece) : QVariant();
}

bool ComposerContent::isBlank(const QString &text) const
{
    // The same test the send makes.
    return text.trimmed().isEmpty();
}

QString ComposerContent::counterText(int count, const QLocale &locale)
{
    // The limit is formatted in the same locale, so both sides group alike, e.g. "8.999 / 12.000"
    // in German.
    return locale.toString(count) + QStringLiteral(" / ") + locale.toString(limit);
}

QString ComposerContent::counterText(int count) const
{
    return counterText(count, QLocale());
}

QColor ComposerContent::counterColor(int count) const
{
    // The limit is tested first because it lies above the warning threshold.
    if (count >= limit)
        return OrvantaTheme::ember();
    if (count >= warningFrom)
        return OrvantaTheme::systemOrange();
    return OrvantaTheme::textDim();
}

QString ComposerContent::actionSymbol(bool sends, bool voiceMode, KavrinState state) const
{
    if (sends)
        return QStringLiteral("arrow.up");
    return voiceMode || state == KavrinState::listening ? QStringLiteral("stop.fill") : QStringLiteral("waveform");
}

QString ComposerContent::engineHint(const EngineWait &wait, bool spanish)
{
    const auto text = [spanish](const char *es, const char *en) { return QString::fromUtf8(spanish ? es : en); };
    // The missing engine wins over everything; unreadable answers are named only while no boot
    // runs; any other case, Checking included, waits.
    if (wait.install == EngineInstall::Missing)
        return text("No se puede conversar: el motor de IA no está instalado.",
                    "Chat is unavailable: the AI engine is not installed.");
    if (wait.answersUnreadable && !wait.booting)
        return text("El motor responde, pero no se pudieron leer sus respuestas.",
                    "The engine answers, but its answers could not be read.");
    return text("Esperando el motor local…", "Waiting for the local engine…");
}

QString ComposerContent::engineHint(EngineInstall install, bool booting, bool answersUnreadable,
                                    const QString &languageCode) const
{
    // Any code starting with "es" picks Spanish; the test is case-sensitive.
    return engineHint(EngineWait{install, booting, answersUnreadable}, languageCode.startsWith(QLatin1String("es")));
}

QVariant ComposerContent::clipboardText() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A clipboard without mime data or without text gives undefined, not "".
    if (!data || !data->hasText())
        return {};
    return data->text();
}

QStringList ComposerContent::importerNameFilters(bool spanish) const
{
    struct Type
    {
        const char *spanish;
        const char *english;
        const char *patterns;
    };
    // The documents and pictures the vault takes, the kinds of text and image they belong to,
    // and, last, anything: what the vault refuses is refused there, with its own notice.
    static constexpr Type types[] = {
        {"PDF", "PDF", "*.pdf"},
        {"DOCX", "DOCX", "*.docx"},
        {"XLSX", "XLSX", "*.xlsx"},
        {"CSV", "CSV", "*.csv"},
        {"Texto sin formato", "Plain text", "*.txt *.text"},
        {"Texto", "Text",
         "*.txt *.text *.md *.markdown *.csv *.tsv *.json *.xml *.html *.htm *.rtf *.log *.yaml *.yml"},
        {"Imagen", "Image", "*.png *.jpg *.jpeg *.gif *.webp *.heic *.heif *.tif *.tiff *.bmp"},
        {"JPEG", "JPEG", "*.jpg *.jpeg"},
        {"PNG", "PNG", "*.png"},
        {"WebP", "WebP", "*.webp"},
        {"JSON", "JSON", "*.json"},
        {"XML", "XML", "*.xml"},
        {"Todos los archivos", "All files", "*"},
    };
    QStringList filters;
    for (const Type &type : types) {
        // Each entry reads like "Plain text (*.txt *.text)", the label in the chosen language.
        filters.append(QString::fromUtf8(spanish ? type.spanish : type.english) + QStringLiteral(" (") +
                       QLatin1String(type.patterns) + QLatin1Char(')'));
    }
    return filters;
}

} // namespace orvanta

namespace orvanta {

QUrl ComposerContent::importerFolder() const
{
    // The documents location may be empty or name a folder that does not exist; either case opens
    // the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder of its own the location falls back to the home folder itself.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

} // namespace orvanta
