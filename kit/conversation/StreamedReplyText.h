#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace orvanta {

// What the chat shows of a reply while it streams in. Models answer in three shapes: plain
// text, text behind a reasoning part ("…</think>") or a "CONTENT:" label, and a JSON object
// whose "content" (or "answer") is the reply. clean() turns the whole text received so far into
// the text to show:
// - the text is trimmed of white space and line breaks;
// - beginning with "{": the "content", else the "answer", of the text as a JSON object when it
//   is one and that string is not empty; otherwise the string that follows the first
//   "\"content\":" (spaces and tabs skipped, then an opening quote), without a closing quote
//   and brace, with \n and \" decoded; nothing when there is no such string (yet);
// - otherwise what follows the first "CONTENT:", else the first "</think>", else the text,
//   trimmed again.
//
// A reply grows one token at a time and the chat shows it after every token, so an instance
// follows one growing text: append() takes the next piece and says how the shown text changed.
// Its cost depends on the piece, not on the text received before it (a marker found late or a
// finished JSON object replaces the shown text once). display() always equals clean(raw()).
class StreamedReplyText
{
public:
    // The clean-up of a whole text at once.
    static QString clean(QStringView raw);

    // How the shown text changes: keep its first `keep` characters, then add `append`.
    struct Edit
    {
        qsizetype keep = 0;
        QString append;
    };

    // The most a reply may grow to, in characters: a long one grows into room for that at once
    // (GrowingText).
    void setLongest(qsizetype characters) { m_longest = characters; }

    // Adds the next piece of the reply.
    Edit append(QStringView piece);

    // Everything received so far.
    const QString &raw() const { return m_raw; }
    // The text to show: clean(raw()). Plain text shows a stretch of what was received, so it is
    // not kept twice: a reply of megabytes grows one buffer, not two. Valid until the next
    // append().
    QStringView display() const;

private:
    Edit appendPlain(qsizetype from);
    Edit appendJson(qsizetype from);
    // The "content" string after the marker, as far as it can be told yet.
    Edit advanceContentString(qsizetype from);
    QString contentDisplay() const { return m_decoded + m_decodedTail; }

    QString m_raw;
    qsizetype m_longest = 0;
    // The shown text's length; JSON's shown text is decoded, so it is kept (m_display).
    qsizetype m_displaySize = 0;
    QString m_display;
    // First and one-past-last characters of the trimmed text; m_start is -1 while there is none.
    qsizetype m_start = -1;
    qsizetype m_end = 0;
    bool m_json = false;

    // Plain text: the first "CONTENT:" and "</think>", where the shown part begins (after the
    // marker, or the text's start) and its first character that is not white space.
    qsizetype m_contentLabel = -1;
    qsizetype m_thinkEnd = -1;
    qsizetype m_shownFrom = -1;
    qsizetype m_shownStart = -1;

    // JSON: the object's structure as far as scanned (strings and nesting), and where its
    // top level closed.
    qsizetype m_structureScanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    qsizetype m_closedAt = -1;
    bool m_parsed = false;
    std::optional<QString> m_wholeAnswer;
    bool m_showingWhole = false;

    // JSON: the first "\"content\":", its value's first character, and the value decoded up to
    // m_decodedUpTo (characters that no later piece can change), plus the rest decoded as of now.
    qsizetype m_contentKey = -1;
    qsizetype m_valueStart = -1;
    qsizetype m_decodedUpTo = -1;
    QString m_decoded;
    QString m_decodedTail;
};

} // namespace orvanta
