#include "RichTextDocument.h"

#include "OrvantaTheme.h"

#include <QObject>
#include <QStringView>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace orvanta {

namespace {

constexpr QStringView opening = u"<span style=\"white-space:pre-wrap\">";
constexpr QStringView closing = u"</span>";

// One of the renderer's entities at `at` (just after "&"), and how long it is with its ";".
bool readEntity(QStringView text, qsizetype at, QChar *c, qsizetype *length)
{
    struct Entity
    {
        QStringView name;
        QChar c;
    };
    static constexpr Entity entities[] = {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}};
    for (const Entity &entity : entities) {
        if (text.sliced(at).startsWith(entity.name)) {
            *c = entity.c;
            *length = entity.name.size();
            return true;
        }
    }
    return false;
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c;
        qsizetype length = 0;
        if (text.at(i) == u'&' && readEntity(text, i + 1, &c, &length)) {
            out += c;
            i += length;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// The format a tag adds, as setHtml() gives it; false for a tag the renderer does not write.
bool applyTag(QStringView tag, const QColor &linkColor, QTextCharFormat *format)
{
    if (tag == u"<b>") {
        format->setFontWeight(QFont::Bold);
    } else if (tag == u"<i>") {
        format->setFontItalic(true);
    } else if (tag == u"<s>") {
        format->setFontStrikeOut(true);
    } else if (tag == u"<code>") {
        // The family the code blocks use: "monospace" alone can name a face with unequal advances.
        format->setFontFamilies(QStringList{OrvantaTheme::monoFamily()});
    } else if (tag.startsWith(u"<a href=\"") && tag.endsWith(u"\">")) {
        const QStringView href = tag.sliced(9, tag.size() - 11);
        if (href.contains(u'"'))
            return false;
        // As an HTML colour: opaque, 8 bits a channel.
        format->setForeground(QColor(linkColor.name(QColor::HexRgb)));
        format->setFontUnderline(true);
        format->setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format->setAnchor(true);
        format->setAnchorHref(unescaped(href));
    } else {
        return false;
    }
    return true;
}

struct Run
{
    QString text;
    QTextCharFormat format;

    bool operator==(const Run &) const = default;
};

// The runs a document was last filled with, kept as its child: the next fill of the same
// document edits it from the first run that differs instead of building it again, so a
// growing block costs what it gained (the layout of its paragraph aside). Anything else that
// changes the document makes it start over.
class FilledRuns : public QObject
{
public:
    explicit FilledRuns(QTextDocument *document)
        : QObject(document)
    {
        setObjectName(name());
        QObject::connect(document, &QTextDocument::contentsChanged, this, [this] {
            if (!editing)
                valid = false;
        });
    }

    static QString name() { return QStringLiteral("orvantaFilledRuns"); }

    static FilledRuns *of(QTextDocument *document)
    {
        return static_cast<FilledRuns *>(document->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    std::vector<Run> runs;
    qreal lineSpacing = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    bool valid = false;
    bool editing = false;
};

// The renderer's output read into runs of text and format; false when it is not the renderer's.
bool read(const QString &richText, const QColor &linkColor, std::vector<Run> *runs)
{
    const QStringView whole(richText);
    if (!whole.startsWith(opening) || !whole.endsWith(closing))
        return false;
    const QStringView body = whole.sliced(opening.size(), whole.size() - opening.size() - closing.size());

    std::vector<QTextCharFormat> formats{QTextCharFormat()};
    QString text;
    const auto flush = [&] {
        if (!text.isEmpty())
            runs->push_back({std::exchange(text, QString()), formats.back()});
    };
    for (qsizetype at = 0; at < body.size();) {
        const QChar c = body.at(at);
        if (c == u'<') {
            const qsizetype end = body.indexOf(u'>', at);
            if (end < 0)
                return false;
            const QStringView tag = body.sliced(at, end + 1 - at);
            at = end + 1;
            if (tag == u"<br />") {
                text += QChar(QChar::LineSeparator);
                continue;
            }
            flush();
            if (tag.startsWith(u"</")) {
                if (formats.size() < 2)
                    return false;
                formats.pop_back();
                continue;
            }
            QTextCharFormat format = formats.back();
            if (!applyTag(tag, linkColor, &format))
                return false;
            formats.push_back(format);
            continue;
        }
        if (c == u'&') {
            QChar entity;
            qsizetype length = 0;
            if (!readEntity(body, at + 1, &entity, &length))
                return false;
            text += entity;
            at += 1 + length;
            continue;
        }
        qsizetype end = at + 1;
        while (end < body.size() && body.at(end) != u'<' && body.at(end) != u'&')
            ++end;
        text += body.sliced(at, end - at);
        at = end;
    }
    flush();
    return formats.size() == 1;
}

// False when `richText` is not the renderer's output; the document is then untouched.
bool build(QTextDocument *document, const QString &richText, const QColor &linkColor, qreal lineSpacing,
           Qt::LayoutDirection direction)
{
    // Read everything first: a piece that is not the renderer's leaves the document untouched.
    std::vector<Run> runs;
    if (!read(richText, linkColor, &runs))
        return false;

    FilledRuns *filled = FilledRuns::of(document);
    if (!filled)
        filled = new FilledRuns(document);
    filled->editing = true;
    QTextCursor cursor(document);
    if (filled->valid && filled->lineSpacing == lineSpacing && filled->direction == direction) {
        // The runs both fills share stay, and so does the common start of the first that differs.
        const std::vector<Run> &old = filled->runs;
        size_t same = 0;
        qsizetype position = 0;
        while (same < old.size() && same < runs.size() && old[same] == runs[same])
            position += old[same++].text.size();
        qsizetype kept = 0;
        if (same < old.size() && same < runs.size() && old[same].format == runs[same].format) {
            const QString &a = old[same].text;
            const QString &b = runs[same].text;
            while (kept < a.size() && kept < b.size() && a.at(kept) == b.at(kept))
                ++kept;
            // Never between the halves of a surrogate pair.
            if (kept > 0 && b.at(kept - 1).isHighSurrogate())
                --kept;
        }
        position += kept;
        if (same < old.size() || same < runs.size()) {
            cursor.beginEditBlock();
            cursor.setPosition(int(position));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (cursor.hasSelection())
                cursor.removeSelectedText();
            for (size_t r = same; r < runs.size(); ++r)
                cursor.insertText(r == same ? runs[r].text.sliced(kept) : runs[r].text, runs[r].format);
            cursor.endEditBlock();
        }
    } else {
        document->clear();
        cursor.beginEditBlock();
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        if (direction != Qt::LayoutDirectionAuto)
            block.setLayoutDirection(direction);
        cursor.setBlockFormat(block);
        for (const Run &run : runs)
            cursor.insertText(run.text, run.format);
        cursor.endEditBlock();
    }
    filled->editing = false;
    filled->runs = std::move(runs);
    filled->lineSpacing = lineSpacing;
    filled->direction = direction;
    filled->valid = true;
    return true;
}

} // namespace

bool RichTextDocument::fill(QTextDocument *document, const QString &richText, const QColor &linkColor, qreal lineSpacing,
                            Qt::LayoutDirection direction)
{
    // A display never undoes: edits keep no history.
    if (document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(false);
    if (richText.isEmpty()) {
        document->clear();
        return true;
    }
    if (build(document, richText, linkColor, lineSpacing, direction))
        return true;
    document->setHtml(html(richText, linkColor, lineSpacing));
    return false;
}

std::optional<QString> RichTextDocument::plainText(const QString &richText)
{
    if (richText.isEmpty())
        return QString();
    std::vector<Run> runs;
    if (!read(richText, QColor(), &runs))
        return std::nullopt;
    QString text;
    for (const Run &run : runs) {
        if (run.format != QTextCharFormat())
            return std::nullopt;
        text += run.text;
    }
    return text;
}

QString RichTextDocument::html(const QString &richText, const QColor &linkColor, qreal lineSpacing)
{
    if (richText.isEmpty())
        return {};
    // The renderer writes "<a href=" for its own links only (a reply's "<" arrives as "&lt;"),
    // so giving each of them a colour cannot touch the reply's text.
    QString html = richText;
    html.replace(QLatin1String("<a href="), QStringLiteral("<a style=\"color:%1\" href=").arg(linkColor.name(QColor::HexRgb)));
    html.replace(QLatin1String("<code>"), QStringLiteral("<code style=\"font-family:'%1'\">").arg(OrvantaTheme::monoFamily()));
    return QStringLiteral("<p style=\"margin:0; line-height:%1px; -qt-line-height-type:line-distance\">%2</p>")
        .arg(QString::number(lineSpacing), html);
}

} // namespace orvanta
