#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace orvanta {

// Turns the text of one parsed block into Qt rich text for a Text / TextEdit whose textFormat is
// RichText: strong, emphasis, inline code, strike-through and links show styled.
//
// The text comes from the engine and is never trusted: it is escaped as text first, and only the
// marks below produce tags, so HTML, entities and pictures written in a reply show literally and
// load nothing. Block syntax is never read here: the block parser has decided it, so "####",
// "- " or "1." inside a paragraph stay text and every line feed stays a line break.
//
// Output contract (what the view can rely on):
// - "" for a text that is empty once trailing line endings are dropped; otherwise one
//   <span style="white-space:pre-wrap">…</span> (spaces and indentation are kept as written).
// - Inside it, only: <b>…</b> (**x**, __x__), <i>…</i> (*x*, _x_), <s>…</s> (~x~, ~~x~~),
//   <code>…</code> (`x`, ``x``; its content is never marked up further), <a href="…">…</a>,
//   <br /> for each line ending (LF, CR LF or CR), and text in which &, <, > and " are written
//   &amp; &lt; &gt; &quot;. Tags are always properly nested. No colour, font or size is set: the
//   view's color, font and linkColor apply; <code> selects the monospace family.
// - <a> is written only for http and https addresses with a host and for mailto addresses: from
//   [text](address) and from <address> / <name@example.com>. Any other link shows its text
//   without an anchor. The href is the address fully percent-encoded (ASCII).
// - ![alt](address) (a picture) is shown as written, never as an image.
// - Backslash escapes of ASCII punctuation apply (\* shows *); HTML entities are not decoded.
// - Emphasis follows CommonMark's delimiter rules (flanking, intraword "_"); strike-through is
//   GitHub's (one or two tildes, matched by a run of the same length).
class MarkdownInlineRenderer
{
public:
    MarkdownInlineRenderer() = delete;

    static QString toRichText(const QString &text);

    // What toRichText() writes inside its span, from `from` on: 0, or a place an earlier
    // rendering of a text that began the same way up to there named in `resumeAt`. A text that
    // grows is then rendered again only from the last such place: before it, nothing waits for
    // what follows (every mark is closed or never will be, no link or code span is open), so
    // the rich text before it stays as it was. `resumeAt` is the last such place after `from`
    // (-1 when there is none), just after a space, and `resumeOffset` where its rich text
    // begins in `text`.
    //
    // Only while no lone surrogate follows the place: a surrogate without its partner stops
    // autolinks before it from being found (lastStraySurrogate()), so a text that gains one
    // is rendered again whole.
    struct Body
    {
        QString text;
        qsizetype resumeAt = -1;
        qsizetype resumeOffset = -1;
    };
    static Body renderBody(QStringView text, qsizetype from);

    // The last surrogate without its partner in `text` from `from` on, or -1.
    static qsizetype lastStraySurrogate(QStringView text, qsizetype from = 0);

    // The only addresses a click may open: http and https with a host, mailto with an address.
    // The view checks the activated link again before handing it to the opener.
    static bool isOpenableLink(const QUrl &url);
};

} // namespace orvanta
