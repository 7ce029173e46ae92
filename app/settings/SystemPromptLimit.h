#pragma once

#include "AppModel.h"

#include "conversation/SystemPromptSynthesizer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// The length rule of the assistant's system prompt as the settings edit it: a counter of
// characters (what a reader sees as one: an emoji sequence, a flag, a letter with its accents)
// that warns from `warningThreshold` on, and a cut to the first `maximum` characters after
// every change of the prompt past the limit. A prompt that was already longer when the editor
// came up stays whole until it next changes.
//
// While the editor composes with an input method the cut waits: replacing the text then would
// throw the half-typed character away. It runs once the composition ends.
//
//     SystemPromptLimit { id: limit; model: root.model; composing: editor.inputMethodComposing }
//
// GUI thread only.
class SystemPromptLimit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvanta::AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool composing READ composing WRITE setComposing NOTIFY composingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY countChanged)
    Q_PROPERTY(bool nearLimit READ nearLimit NOTIFY countChanged)

public:
    // The prompt synthesiser and the save keep to the same length.
    static constexpr int maximum = SystemPromptSynthesizer::maxPromptLength;
    static constexpr int warningThreshold = 950;

    // How an editor that shows `shown`, its caret at `caret`, comes to show the prompt `prompt`.
    struct EditorUpdate
    {
        enum class Kind { none, removeTail, replace };
        Kind kind = Kind::none;
        // removeTail: everything from here on goes (the editor keeps its caret and its undo).
        // replace: the whole text is set and the caret put back here.
        int position = 0;

        bool operator==(const EditorUpdate &) const = default;
    };

    explicit SystemPromptLimit(QObject *parent = nullptr);

    // "<count> / 1000".
    static QString counterText(qsizetype count);
    static bool nearLimit(qsizetype count) { return count >= warningThreshold; }
    // The first `maximum` characters of `text`, or nothing when it is within the limit.
    static std::optional<QString> cut(const QString &text);
    static EditorUpdate editorUpdate(const QString &shown, int caret, const QString &prompt);
    // The same for the view: {kind: "none" | "removeTail" | "replace", position}.
    Q_INVOKABLE static QVariantMap editorUpdateForQml(const QString &shown, int caret, const QString &prompt);

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    bool composing() const { return m_composing; }
    void setComposing(bool composing);
    int count() const { return m_count; }
    QString counterText() const { return counterText(m_count); }
    bool nearLimit() const { return nearLimit(m_count); }

Q_SIGNALS:
    void modelChanged();
    void composingChanged();
    void countChanged();

private:
    void personalityChanged();
    void applyCut();
    void setCount(int count);

    QPointer<AppModel> m_model;
    QMetaObject::Connection m_watch;
    // The prompt as last seen: a change is a prompt that differs from it.
    QString m_seen;
    bool m_composing = false;
    // A change past the limit arrived during a composition.
    bool m_cutPending = false;
    int m_count = 0;
};

} // namespace orvanta
