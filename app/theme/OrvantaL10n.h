#pragma once

#include "KavrinState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace orvanta {

class UserDefaults;

// The interface language, Spanish or English, for the whole process (QML singleton `L10n`).
// Settled once from the desktop's preferred languages on the first start, kept in the user
// defaults ("orvanta.ui.language", "orvanta.ui.language.bootstrapped") and after that changed
// only by the user's choice. Views pick their Spanish text while `isSpanish` holds and the
// English one otherwise; the few texts several places share live here. GUI thread only.
//
// A QML binding does not see what a method reads: one that calls a method here must use `code`
// too, so that it follows a change of language:
// `text: L10n.code !== "" ? L10n.stateLabel(model.state) : ""`. A bare read in a comma
// expression is not enough: the compiled bindings drop it.
class OrvantaL10n : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(bool isSpanish READ isSpanish NOTIFY codeChanged)

public:
    struct Bootstrap
    {
        QString code;
        bool didBootstrap = false;
    };

    // The process-wide instance, created on first use from the stored language; it lives
    // until the process ends.
    static OrvantaL10n &shared();
    // The QML engine's instance: the shared one, which the engine never deletes.
    static OrvantaL10n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // "en", "es", in this order.
    static const QStringList &supported();
    // The desktop's languages, most preferred first ($LANGUAGE, else the locale variables).
    static QStringList systemPreferredLanguages();

    // "es" or "en"; "en" until construction has settled it.
    QString code() const { return m_code; }
    bool isSpanish() const { return m_code.startsWith(QLatin1String("es")); }

    // Once per account: unless the bootstrapped flag is stored, the language becomes the first
    // preferred language's when that is Spanish and English otherwise, and the flag is stored.
    // Returns the code and whether this call settled it. The no-argument form asks the desktop.
    Bootstrap bootstrapFromSystemLocale();
    Bootstrap bootstrapFromSystemLocale(const QStringList &preferredLanguages);

    // The user's (or the start-up's) choice: the first two letters of `code`, lower-cased,
    // when supported, else "en"; stores the bootstrapped flag, so the desktop's language is
    // never consulted again.
    Q_INVOKABLE void setManual(const QString &code);

    // The default system prompt for an assistant called `name`, in the current language.
    Q_INVOKABLE QString defaultSystemPrompt(const QString &name) const;

    // The Spanish text in Spanish when there is a non-empty one, else the English text, else "".
    QString localizedNotes(const std::optional<QString> &en, const std::optional<QString> &es) const;
    // The same for QML, where a missing text is undefined or null.
    Q_INVOKABLE QString localizedNotes(const QVariant &en, const QVariant &es) const;

    // "En espera", "Escuchando", "Pensando…", "Hablando" / "Idle", "Listening", "Thinking…",
    // "Speaking".
    Q_INVOKABLE QString stateLabel(orvanta::KavrinStates::KavrinState state) const;

Q_SIGNALS:
    void codeChanged();

private:
    explicit OrvantaL10n(UserDefaults &defaults);
    // Stores `code` in the user defaults on every call; notifies only a change.
    void setCode(const QString &code);

    UserDefaults &m_defaults;
    QString m_code = QStringLiteral("en");
};

} // namespace orvanta
