#pragma once

#include "AppModelOptions.h"
#include "ChatMessage.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace orvanta {

class AppModel;

// `orvanta --snapshot`: renders the chat screen with a fixed sample conversation into two PNG
// product pictures, prints one line per file and a completion line, and ends the process.
//
// It builds its own AppModel (never started: no engine boot, poll loop or watcher) and its own
// chat screen in a window that is never shown, so the app's own model and window are left
// alone. The picture is taken once the screen is complete (its images and loaders done and its
// motion settled), and both files get the same picture.
//
// A picture that cannot be rendered or written is reported on standard error, naming the file
// and the reason; the completion line is then left out and the process ends with status 1.
//
// Lives on the GUI thread.
class SnapshotMode : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Where the pictures go; created when missing.
        QString outputFolder = defaultOutputFolder();
        // The sample model's seams; the defaults are the real ones.
        AppModelOptions model;
        // Ends the process with the status.
        std::function<void(int)> exitProcess;
        // How long the screen's motion is given to settle once it is laid out.
        std::chrono::milliseconds settleTime = std::chrono::milliseconds(800);
        // How long images and loaders may take before the run gives up.
        std::chrono::milliseconds loadLimit = std::chrono::seconds(20);
    };

    // The chat screen is made by `engine`, which must import the module Orvanta.
    SnapshotMode(QQmlEngine &engine, Options options, QObject *parent = nullptr);
    ~SnapshotMode() override;

    // $ORVANTA_SNAPSHOT_DIR when set, otherwise "Orvanta Snapshots" in the user's pictures
    // folder.
    static QString defaultOutputFolder();

    // The sample conversation, each message with a fresh id and the current time.
    static QList<ChatMessage> sampleMessages();
    static constexpr QSize sceneSize{1100, 720};
    static constexpr qreal sceneScale = 2;
    static QStringList fileNames();

    // Builds the sample model and screen, waits for the screen to be complete, writes the
    // pictures and ends the process. Returns at once.
    void runSnapshots();

    // The sample model, once runSnapshots() has built it.
    AppModel *sampleModel() const { return m_model; }

    // `window`'s content at `scale` times `size` pixels, as PNG bytes; nothing, with the
    // reason in `error`, when it cannot be rendered at that size or encoded.
    static std::optional<QByteArray> renderSnapshot(QQuickWindow &window, QSize size, qreal scale, QString *error);
    // Writes `png` to `path` and prints its line; on a failed write prints the error line
    // instead. Whether the file was written.
    static bool exportSnapshot(const QByteArray &png, const QString &path);

private:
    void buildScene();
    void poll();
    bool sceneComplete() const;
    void finish(const std::optional<QByteArray> &png, const QString &renderError);
    static void printLine(const QString &line);
    static void printError(const QString &line);

    QQmlEngine &m_engine;
    Options m_options;
    AppModel *m_model = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_screen;
    QTimer m_poll;
    QElapsedTimer m_sinceLaidOut;
    QElapsedTimer m_sinceStart;
};

} // namespace orvanta
