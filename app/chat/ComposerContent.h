#pragma once

#include "EngineInstall.h"
#include "KavrinState.h"

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// The composer's text rules for QML (singleton `ComposerContent`). Characters are what a reader
// sees as one (grapheme clusters: "é" as e + accent, a flag, an emoji sequence), never UTF-16
// units, so the limit of the input means the same whatever the text is made of. Positions in a
// text (cut points, selections) are in UTF-16 units, as the text items count them.
//
// Besides: the counter under the input, the action button's symbol, the clipboard's plain text,
// and the file types the importer offers. GUI thread only.
class ComposerContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int maxCharacters READ maxCharacters CONSTANT)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor CONSTANT)

public:
    // The draft's limit, as the state object keeps it.
    static constexpr int limit = 12000;
    // The counter turns orange from here on.
    static constexpr int warningFrom = 9000;

    explicit ComposerContent(QObject *parent = nullptr);

    static int maxCharacters() { return limit; }
    // The input's placeholder; the palette has no colour of this shade.
    static QColor placeholderColor();

    Q_INVOKABLE int count(const QString &text) const;
    // The first `n` characters, never half of one.
    Q_INVOKABLE QString prefix(const QString &text, int n) const;
    // Where `text` goes past its first `limit` characters (the position to cut from), or -1 when
    // it holds no more than that.
    Q_INVOKABLE int cutPosition(const QString &text, int limit) const;

    // What of `pasted` goes into `text` when it replaces the selection [selectionStart,
    // selectionEnd) and the result may hold `limit` characters: nothing when all of it fits
    // (the paste goes ahead as it is), otherwise its first characters that fit, possibly none.
    static std::optional<QString> clampedPaste(const QString &pasted, const QString &text, int selectionStart,
                                               int selectionEnd, int limit);
    // The same for QML: undefined when it all fits, else the cut text.
    Q_INVOKABLE QVariant clampPaste(const QString &pasted, const QString &text, int selectionStart,
                                    int selectionEnd, int limit) const;

    // Nothing but white space and line breaks: there is nothing to send.
    Q_INVOKABLE bool isBlank(const QString &text) const;

    // "8,999 / 12,000": both numbers in `locale`'s format, grouping included.
    static QString counterText(int count, const QLocale &locale);
    // The same in the default locale (the system's regional one).
    Q_INVOKABLE QString counterText(int count) const;
    // textDim below 9,000, orange up to 11,999, ember from 12,000.
    Q_INVOKABLE QColor counterColor(int count) const;

    // The action button: "arrow.up" while there is something to send; otherwise "stop.fill" in
    // voice mode or while listening, else "waveform".
    Q_INVOKABLE QString actionSymbol(bool sends, bool voiceMode, orvanta::KavrinStates::KavrinState state) const;

    // What the line above the input says while the engine cannot take a message: "Waiting for
    // the local engine…" wherever that is so (the engine starting, the model loading or
    // downloading, an engine that does not answer yet); only where it would be false, why it
    // cannot be: the engine program is missing, or its answers cannot be read (while no boot
    // runs). Spanish for a code beginning with "es".
    struct EngineWait
    {
        EngineInstall install = EngineInstall::Checking;
        bool booting = false;
        bool answersUnreadable = false;
    };
    static QString engineHint(const EngineWait &wait, bool spanish);
    Q_INVOKABLE QString engineHint(orvanta::EngineInstalls::EngineInstall install, bool booting, bool answersUnreadable,
                                   const QString &languageCode) const;

    // The clipboard's plain text; undefined when it holds none (a picture, a file, nothing).
    Q_INVOKABLE QVariant clipboardText() const;

    // The importer's file types in order, as name filters ("Label (*.ext …)"); the last one
    // lets any file through.
    Q_INVOKABLE QStringList importerNameFilters(bool spanish) const;
    // Where the importer opens: the user's documents folder, or the home folder when there is
    // none (never the folder the app was started from).
    Q_INVOKABLE QUrl importerFolder() const;
};

} // namespace orvanta
