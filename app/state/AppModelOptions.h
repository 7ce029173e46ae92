#pragma once

#include "MediaController.h"
#include "ModelRuntime.h"
#include "OrvantaL10n.h"
#include "audio/AudioOutput.h"
#include "audio/SpeechSynthesizer.h"
#include "conversation/ChatHistoryStore.h"
#include "conversation/ChatHistoryWriter.h"
#include "engine/KavrinCancellation.h"
#include "engine/KavrinClient.h"
#include "platform/Paths.h"
#include "runtime/MachineProfile.h"
#include "runtime/ModelCatalog.h"
#include "runtime/RuntimeSupervisor.h"
#include "vault/LocalVaultWatcher.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <functional>
#include <future>
#include <memory>

namespace orvanta {

class AppUpdateManager;
class TelemetryConfig;

// Everything AppModel takes from outside: addresses, folders, the clock, the desktop's
// languages. Every default is the real one, so `AppModel model;` is the application's model;
// tests replace what they must (a loopback engine, their own supervisor settings, a fixed
// clock, a Spanish desktop). These are test seams, not user settings. Add a seam for a new
// service here, with its real default, in the section of the part that uses it.
struct AppModelOptions
{
    // The real values, with the executable's test seams ORVANTA_ENGINE_ADDRESS and
    // ORVANTA_ENGINE_DIRS applied to the engine's address and folders (see EngineOverrides).
    AppModelOptions();

    // ---- Engine --------------------------------------------------------------------------
    // The engine the client talks to ("http://127.0.0.1:8787").
    QUrl engineBaseURL = KavrinClient::defaultBaseURL();
    // When set, the client's idle timeout for every request instead of its per-request ones.
    std::optional<std::chrono::milliseconds> engineIdleTimeout;
    // The separately installed engine the supervisor prefers (~/.local/opt/pelmora-core).
    QString preferredAppURL = RuntimeSupervisor::defaultPreferredAppURL();
    // Address, executable names, folders and waits of the supervisor.
    RuntimeSupervisor::Settings supervisor;
    // The largest reply taken from the engine, in bytes: one line of a streamed reply, a whole
    // streamed reply, any other reply but a voice turn's. Past it the turn fails as a cut reply
    // would. A stored message past it is kept as it is but shown shortened.
    qsizetype replyByteLimit = KavrinChatStream::defaultByteLimit;
    // The largest voice-turn reply taken, in bytes: its answer and its spoken answer in Base64.
    // Past it the turn fails with "Respuesta demasiado grande: …".
    qsizetype voiceTurnReplyByteLimit = KavrinClient::defaultVoiceTurnByteLimit;
    // A streamed reply shows what has arrived at most once per interval (a frame): tokens that
    // come together change the message once.
    std::chrono::milliseconds streamFrameInterval{16};

    // ---- Machine and catalog -------------------------------------------------------------
    // Where the hardware profile is read from.
    MachineProfile::Sources machine;
    // The model catalog (the bundled resource).
    QString catalogPath = ModelCatalog::bundledPath();

    // ---- Clock ---------------------------------------------------------------------------
    // The current time, for the session id, the user profile's dates, new chat lines, reply
    // latencies, memory notes and the boot breaker's schedule.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // ---- Files ---------------------------------------------------------------------------
    // The per-user folder: "personality.json", "user_discovery.json", "chat_history.json".
    QString supportDir = Paths::appSupportDir();
    // The stored conversation when it is already being read (the app's start reads it on a
    // worker while the window's documents are read); otherwise the model reads it itself.
    std::shared_future<ChatHistoryStore::Reading> storedHistory;
    // A conversation holding this much text or more is saved on a thread of its own
    // (ChatHistoryWriter); a smaller one at once.
    qsizetype historyInlineCharacters = ChatHistoryWriter::defaultInlineCharacters;

    // ---- Language ------------------------------------------------------------------------
    // The desktop's preferred languages, most preferred first, for the first start's language.
    std::function<QStringList()> preferredLanguages = &OrvantaL10n::systemPreferredLanguages;

    // ---- Engine readiness ----------------------------------------------------------------
    // The poll loop's pause after a pass with the engine online, and offline.
    std::chrono::milliseconds onlinePollInterval{3500};
    std::chrono::milliseconds offlinePollInterval{1500};
    // How the poll loop, a typed turn's reply audio and the ingestion's wait for an offline engine
    // pause: returns after `duration`, or as soon as `cancellation` is cancelled. Tests give a
    // clock of their own together with `now`.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds duration,
                                              std::shared_ptr<KavrinCancellation> cancellation)>;
    Sleep sleep = &AppModelOptions::timerSleep;

    // ---- Models --------------------------------------------------------------------------
    // The models folder, the hub tool's folders and the download's progress interval.
    ModelRuntime::Settings modelFiles;
    // The engine's configuration file (~/.pelmora/config/kavrin.json).
    QString engineConfigPath = Paths::engineConfigFile();

    // ---- Capture and reply audio ---------------------------------------------------------
    // The microphone, camera, recognisers and settings programs.
    std::function<MediaController::Devices()> mediaDevices = &MediaController::Devices::system;
    // The speaker and the system voice replies are played and spoken with.
    std::function<std::unique_ptr<AudioOutput>()> replyOutput = &AudioOutput::system;
    SpeechSynthesizer::Factory replyVoices = SpeechSynthesizer::system();

    // ---- Document ingestion --------------------------------------------------------------
    // The vault folder ("<documents>/Orvanta Vault"), asked at every use; the answer is a
    // folder that exists, made when it was missing.
    std::function<QString()> vaultFolder = &LocalVaultWatcher::defaultVaultURL;

    // ---- Updates and telemetry -----------------------------------------------------------
    // The update manager (the process-wide one); nothing is checked while it answers null.
    std::function<AppUpdateManager *()> updates;
    // The telemetry switch the settings show (the process-wide one).
    std::function<TelemetryConfig &()> telemetry;

    // A QTimer's sleep, ended early by the cancellation.
    static QCoro::Task<> timerSleep(std::chrono::milliseconds duration,
                                    std::shared_ptr<KavrinCancellation> cancellation);
};

} // namespace orvanta
