#pragma once

#include "KavrinState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// What the voice mode screen shows for the assistant's state (QML singleton
// `VoiceModeContent`): the waveform moves while something is heard or said, and the microphone
// button shows an open microphone, lighting up in turn, only while listening.
class VoiceModeContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VoiceModeContent(QObject *parent = nullptr);

    // The waveform's bars move and shine: listening or speaking.
    Q_INVOKABLE bool waveformActive(orvanta::KavrinStates::KavrinState state) const;
    // "mic.fill" while listening, "mic.slash.fill" otherwise.
    Q_INVOKABLE QString micSymbol(orvanta::KavrinStates::KavrinState state) const;
    // The microphone symbol's repeating light-up: while listening, unless motion is reduced.
    Q_INVOKABLE bool micEffect(orvanta::KavrinStates::KavrinState state, bool reduceMotion) const;
};

} // namespace orvanta
