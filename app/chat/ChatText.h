#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// What the chat views ask of the message logic (QML singleton `ChatText`): the bubble's badge,
// footer texts and avatar letter, the welcome card's texts, copying to the clipboard and
// opening a link of a reply. The rules themselves live in kit/markdown; this is their QML face.
// GUI thread only.
class ChatText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The user avatar's letter, from the account's full name (read once).
    Q_PROPERTY(QString userInitial READ userInitial CONSTANT)

public:
    explicit ChatText(QObject *parent = nullptr);

    QString userInitial() const { return m_userInitial; }

    // Whether a message carries a picture; `imageData` is the list model's role, undefined
    // without one.
    Q_INVOKABLE bool hasImage(const QVariant &imageData) const;

    Q_INVOKABLE QString cleanSystemText(const QString &text) const;
    // {icon: symbol name, color: the theme colour, colorName: "ice" / "ember" / "moss", animated}.
    Q_INVOKABLE QVariantMap systemBadgeInfo(const QString &text) const;

    // Footer texts; "" when the message has no sources or no latency.
    Q_INVOKABLE QString sourcesText(const QVariant &sources) const;
    Q_INVOKABLE QString latencyText(const QVariant &latencyMs) const;

    // The welcome card in the language `languageCode`.
    Q_INVOKABLE QString emptyStateTitle(const QString &languageCode) const;
    Q_INVOKABLE QString emptyStateNote(const QString &languageCode) const;
    Q_INVOKABLE QStringList emptyStatePrompts(const QString &languageCode) const;

    // Opens a link the user clicked in a reply, through the desktop opener, when it is an http,
    // https or mailto address; anything else is refused. Whether it was handed over.
    Q_INVOKABLE bool openLink(const QString &link) const;

    // Replaces the clipboard's content with `text` as plain text.
    Q_INVOKABLE void copy(const QString &text) const;

private:
    QString m_userInitial;
};

} // namespace orvanta
