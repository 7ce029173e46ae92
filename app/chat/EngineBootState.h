#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// What the engine boot screen shows for one combination of the boot flag and the model file's
// state (QML value type `engineBootState`): its stage, copy line, whether the spinner turns,
// which action it offers, the error line, and its fixed texts in the interface language. The
// view binds to this alone; of() is the whole table.
//
//   stage               when                              copy                  spinner              action
//   Downloading         downloading                       downloadLabel         booting or loading   progress bar
//   ModelMissing        not on disk                       "To begin, …"         booting              download button
//   EngineMissing       on disk, and the engine program   (below)               booting              Retry (looks
//                       is not installed                                                              for it again)
//   AnswersUnreadable   on disk, and the engine answers   "The engine answers,  booting              Retry
//                       what cannot be read                but …"
//   EngineUnavailable   on disk, not loaded, and the      "The model is on      booting              Retry
//                       engine cannot be reached           disk, but …"
//   LoadingIntoMemory   on disk, not loaded               "Loading model …"     always               small spinner + Retry
//   ModelLoaded         on disk and loaded                "Loading private, …"  booting              none
//
// (loading = on disk and not loaded, with no engine problem known, the engine's answers read
// and the program there.) A model cannot be loaded into an engine that is missing or silent,
// nor be seen loaded by an engine whose answers cannot be read: then nothing claims it is
// loading, and the copy or the error line says why. While the engine program is missing, in
// every stage, the title says so (instead of "Starting …", which nothing does then) and the
// copy line tells where the program goes; the actions stay those of the stage. The error line
// holds the last download error and the engine problem, each on its own line.
struct EngineBootState
{
    Q_GADGET
    QML_VALUE_TYPE(engineBootState)
    Q_PROPERTY(Stage stage MEMBER stage)
    Q_PROPERTY(Action action MEMBER action)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString copy MEMBER copy)
    Q_PROPERTY(bool showsSpinner MEMBER showsSpinner)
    Q_PROPERTY(bool showsProgress READ showsProgress)
    Q_PROPERTY(bool showsDownloadButton READ showsDownloadButton)
    Q_PROPERTY(bool showsLoadingRow READ showsLoadingRow)
    Q_PROPERTY(bool showsRetry READ showsRetry)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString progressCaption MEMBER progressCaption)
    Q_PROPERTY(QString downloadTitle MEMBER downloadTitle)
    Q_PROPERTY(QString loadingText MEMBER loadingText)
    Q_PROPERTY(QString retryTitle MEMBER retryTitle)
    Q_PROPERTY(QString errorLine MEMBER errorLine)
    Q_PROPERTY(bool showsError READ showsError)
    Q_PROPERTY(bool retryChecksEngine READ retryChecksEngine)

public:
    enum class Stage {
        Downloading,
        ModelMissing,
        LoadingIntoMemory,
        EngineUnavailable,
        ModelLoaded,
        EngineMissing,
        AnswersUnreadable
    };
    Q_ENUM(Stage)
    // What sits under the spinner: the download's progress bar with its caption, the download
    // button, the small spinner with "loading" and the Retry button, the Retry button alone,
    // or nothing.
    enum class Action { Progress, DownloadButton, LoadingRow, RetryButton, None };
    Q_ENUM(Action)

    // What the screen reads from the application state and the model files.
    struct Inputs
    {
        bool booting = false;
        bool downloading = false;
        double downloadProgress = 0;
        QString downloadLabel;
        bool modelOnDisk = false;
        bool modelInRAM = false;
        std::optional<QString> lastError;
        // Why the engine cannot be reached (AppModel::engineProblem); "" when nothing is known.
        QString engineProblem;
        // The engine answers, but its answers cannot be read (AppModel::answersUnreadable).
        bool answersUnreadable = false;
        // The engine program is not on this computer (AppModel::engineInstall), and where it
        // goes (AppModel::engineInstallHint).
        bool engineMissing = false;
        QString engineInstallHint;
        // Spanish texts when it begins with "es", English otherwise.
        QString languageCode = QStringLiteral("en");
    };

    static EngineBootState of(const Inputs &inputs);

    bool showsProgress() const { return action == Action::Progress; }
    bool showsDownloadButton() const { return action == Action::DownloadButton; }
    bool showsLoadingRow() const { return action == Action::LoadingRow; }
    // The Retry button: beside the loading row, or alone while the engine cannot be reached or
    // read.
    bool showsRetry() const { return action == Action::LoadingRow || action == Action::RetryButton; }
    bool showsError() const { return !errorLine.isEmpty(); }
    // Retry looks for the engine program again rather than restarting the engine.
    bool retryChecksEngine() const { return engineMissing; }

    bool operator==(const EngineBootState &) const = default;

    Stage stage = Stage::ModelMissing;
    Action action = Action::DownloadButton;
    bool engineMissing = false;
    QString title;
    // The download's label as the model files wrote it (in their language) while one runs.
    QString copy;
    bool showsSpinner = false;
    // The progress bar's value, 0 to 1, and the text under it, while a download runs.
    double progress = 0;
    QString progressCaption;
    QString downloadTitle;
    QString loadingText;
    QString retryTitle;
    // The last download error as it is and the engine problem, one per line; "" shows no
    // error line.
    QString errorLine;
};

} // namespace orvanta
