/*
 * The QML face of the chat bubble rules: each method turns what the list model hands over (often a
 * QVariant that is undefined or null when a message lacks the field) into plain arguments for
 * ChatBubbleText, EmptyStateContent or MarkdownInlineRenderer and returns their result. Missing
 * values become an empty text or false before any rule runs. Links go through the renderer's test
 * before the shared desktop opener sees them.
 */
#include "ChatText.h"

#include "DesktopOpener.h"
#include "OrvantaTheme.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/EmptyStateContent.h"
#include "markdown/MarkdownInlineRenderer.h"
#include "platform/UserAccount.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocument>
#include <QUrl>

namespace orvanta {

namespace {

// Any name other than "ember" or "moss", the empty one included, gives the ice colour.
QColor themeColor(const QString &name)
{
    if (name == QLatin1String("ember"))
        return OrvantaTheme::ember();
    if (name == QLatin1String("moss"))
        return OrvantaTheme::moss();
    return OrvantaTheme::ice();
}

// QML undefined arrives as an invalid variant and null as a null one; both mean the field is
// missing.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

ChatText::ChatText(QObject *parent)
    : QObject(parent)
    , m_userInitial(ChatBubbleText::userInitial(UserAccount::fullUserName()))
{
}

bool ChatText::hasImage(const QVariant &imageData) const
{
    // A byte array that is present but empty also counts as no picture.
    return !isAbsent(imageData) && !imageData.toByteArray().isEmpty();
}

QString ChatText::cleanSystemText(const QString &text) const
{
    return ChatBubbleText::cleanSystemText(text);
}

QVariantMap ChatText::systemBadgeInfo(const QString &text) const
{
    const SystemBadgeInfo info = ChatBubbleText::systemBadgeInfo(text);
    // The colour is given both resolved and by name, so a view can bind it directly or compare the
    // name.
    return {{QStringLiteral("icon"), info.icon},
            {QStringLiteral("color"), themeColor(info.color)},
            {QStringLiteral("colorName"), info.color},
            {QStringLiteral("animated"), info.animated}};
}

QString ChatText::sourcesText(const QVariant &sources) const
{
    if (isAbsent(sources))
        return {};
    // The rule's empty optional becomes "", the same as a message without sources.
    return ChatBubbleText::sourcesText(sources.toStringList()).value_or(QString());
}

QString ChatText::latencyText(const QVariant &latencyMs) const
{
    if (isAbsent(latencyMs))
        return {};
    // A value that does not convert to a number is passed on as 0.
    return ChatBubbleText::latencyText(latencyMs.toLongLong());
}

QString ChatText::emptyStateTitle(const QString &languageCode) const
{
    return EmptyStateContent::title(languageCode);
}

QString ChatText::emptyStateNote(const QString &languageCode) const
{
    return EmptyStateContent::note(languageCode);
}

QStringList ChatText::emptyStatePrompts(const QString &languageCode) const
{
    return EmptyStateContent::prompts(languageCode);
}

bool ChatText::openLink(const QString &link) const
{
    // Strict parsing makes a malformed link an invalid URL instead of a repaired one, before the
    // openable test runs.
    const QUrl url(link, QUrl::StrictMode);
    if (!MarkdownInlineRenderer::isOpenableLink(url))
        return false;
    return DesktopOpener::shared().openUrl(url);
}

void ChatText::copy(const QString &text) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first drops every format the clipboard held, so only the plain text remains.
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace orvanta
