#pragma once

#include "markdown/MessageSegment.h"
#include "markdown/SystemBadgeInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace orvanta {

// What a chat bubble makes of its message before drawing it: the split into prose and fenced
// code, the system badge, the footer texts and the user's initial. Pure functions; the bubble
// view only lays out what these return.
class ChatBubbleText
{
public:
    ChatBubbleText() = delete;

    // Splits at every "```". Pieces alternate prose, code, prose…, so an unclosed fence makes
    // the rest code and a text opening with a fence starts with code. Prose and code lose the
    // line breaks around them (other white space stays); a code piece whose first line is one
    // word of fewer than 20 characters takes it as its language. A text without any fence is
    // one prose piece, unchanged.
    static QList<MessageSegment> parseSegments(const QString &text);
    // The segments parseSegments() makes of one piece between fences (even index: prose, odd:
    // code), and of a text without any fence. MessageSegmentSplit builds on these.
    static MessageSegment proseSegment(QStringView part);
    static MessageSegment codeSegment(QStringView part);
    static MessageSegment wholeProseSegment(const QString &text);
    // Where those segments' content lies in the piece, from and to (and the code's language).
    static std::pair<qsizetype, qsizetype> proseContent(QStringView part);
    static std::pair<qsizetype, qsizetype> codeContent(QStringView part, std::optional<QString> *language);

    // A message whose text is only white space and which carries no picture draws nothing.
    static bool showsNothing(const QString &text, bool hasImage);

    // The system message without its status emoji, trimmed.
    static QString cleanSystemText(const QString &text);
    // Chosen by keywords of the text as stored (emoji included), progress first, then failure,
    // then success.
    static SystemBadgeInfo systemBadgeInfo(const QString &text);

    // The user avatar's letter: the first character of the full name, upper-cased; "U" when the
    // name is empty.
    static QString userInitial(const QString &fullName);

    // The code block's label: the language upper-cased, "CODE" when there is none.
    static QString codeLanguageLabel(const std::optional<QString> &language);

    // Footer: the sources joined with " · ", absent when there are none.
    static std::optional<QString> sourcesText(const std::optional<QStringList> &sources);
    // Footer: "320 ms".
    static QString latencyText(qint64 latencyMs);
};

} // namespace orvanta
