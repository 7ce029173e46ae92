#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// What the onboarding's downloads stage shows for one state of the model files (QML value type
// `onboardingDownloads`): its three check rows and its status area, with every fixed text in
// the interface language. of() is the whole table.
//
// Rows (a row that is not done spins only while a download or the prepare step is at work;
// otherwise it rests, marked as still to be fetched, so nothing seems to run that does not):
//   chat     done while the chat model's file is on disk: "Ready in memory" (without the engine
//            program, that the engine to load it is missing); else, while work runs,
//            "Downloading GGUF weights…", and at rest "Not downloaded"
//   memory   done once the catalog's first embedding model is on disk and no longer being
//            written, or when the catalog has none; until then the download's label while that
//            model downloads, else "Memory model missing"
//   media    done while the engine reports its voice ("tts") and vision components ready:
//            "Piper TTS + Moondream enabled"; otherwise at rest, "Not available from the local
//            engine yet" (its title names the GPU only where there is one)
// Status area, the first that applies:
//   Progress  a download runs: its progress and label
//   Ready     the chat model is on disk: the ready line (which moves the onboarding on); without
//             the engine program it says the models are there and the engine is missing, never
//             that the assistant is ready
//   Waiting   the prepare step is still at work between two downloads: nothing
//   Retry     nothing downloads, the chat model is missing and no prepare step runs (it failed,
//             or the app was reopened at this stage): the last error, if any, and a Retry
//             button that runs the prepare step again, so the user is never left waiting
class OnboardingDownloads
{
    Q_GADGET
    QML_VALUE_TYPE(onboardingDownloads)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString chatTitle MEMBER chatTitle)
    Q_PROPERTY(QString chatDetail MEMBER chatDetail)
    Q_PROPERTY(bool chatDone MEMBER chatDone)
    Q_PROPERTY(bool chatBusy MEMBER chatBusy)
    Q_PROPERTY(QString memoryTitle MEMBER memoryTitle)
    Q_PROPERTY(QString memoryDetail MEMBER memoryDetail)
    Q_PROPERTY(bool memoryDone MEMBER memoryDone)
    Q_PROPERTY(bool memoryBusy MEMBER memoryBusy)
    Q_PROPERTY(QString mediaTitle MEMBER mediaTitle)
    Q_PROPERTY(QString mediaDetail MEMBER mediaDetail)
    Q_PROPERTY(bool mediaDone MEMBER mediaDone)
    Q_PROPERTY(Status status MEMBER status)
    Q_PROPERTY(bool showsProgress READ showsProgress)
    Q_PROPERTY(bool showsReady READ showsReady)
    Q_PROPERTY(bool showsRetry READ showsRetry)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString progressLabel MEMBER progressLabel)
    Q_PROPERTY(QString readyText MEMBER readyText)
    Q_PROPERTY(QString errorLine MEMBER errorLine)
    Q_PROPERTY(bool showsError READ showsError)
    Q_PROPERTY(QString retryTitle MEMBER retryTitle)

public:
    enum class Status { Progress, Ready, Waiting, Retry };
    Q_ENUM(Status)

    struct Inputs
    {
        bool downloading = false;
        double downloadProgress = 0;
        QString downloadLabel;
        bool modelOnDisk = false;
        std::optional<QString> lastError;
        // The catalog recommends an embedding model for this machine; whether its file is on
        // disk; whether the running download is that model's.
        bool hasEmbeddingModel = false;
        bool embeddingOnDisk = false;
        bool embeddingDownloading = false;
        // The onboarding's prepare step is running.
        bool preparing = false;
        // The engine's last health report has its speech-synthesis and vision components
        // ready (voiceAndVisionReady()); the machine has a GPU.
        bool voiceAndVisionReady = false;
        bool hasGpu = false;
        // The engine program is known to be missing (EngineInstall::Missing).
        bool engineMissing = false;
        // Spanish texts when it begins with "es", English otherwise.
        QString languageCode = QStringLiteral("en");
    };

    static OnboardingDownloads of(const Inputs &inputs);

    // Whether a component's state, as the engine names it, says it is up: "ready", "ok",
    // "healthy", "loaded", "active", "enabled", "running", "online" or "up", in any case.
    static bool componentReady(const std::optional<QString> &state);

    bool showsProgress() const { return status == Status::Progress; }
    bool showsReady() const { return status == Status::Ready; }
    bool showsRetry() const { return status == Status::Retry; }
    bool showsError() const { return showsRetry() && !errorLine.isEmpty(); }

    bool operator==(const OnboardingDownloads &) const = default;

    QString title;
    QString chatTitle;
    QString chatDetail;
    bool chatDone = false;
    // Not done, and a download or the prepare step is at work on it: the row's spinner turns.
    bool chatBusy = false;
    QString memoryTitle;
    QString memoryDetail;
    bool memoryDone = false;
    bool memoryBusy = false;
    QString mediaTitle;
    QString mediaDetail;
    bool mediaDone = false;
    Status status = Status::Waiting;
    double progress = 0;
    QString progressLabel;
    QString readyText;
    // The last download error as the model files wrote it; "" when there is none.
    QString errorLine;
    QString retryTitle;
};

} // namespace orvanta
