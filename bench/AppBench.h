#pragma once

// What the benchmarks that drive the real application share: a ready AppModel in a private
// home talking to a test engine (or any engine address), the real chat screen on it in an
// offscreen window, the GUI thread's CPU time inside and outside the window's frames, and the
// longest stall of the GUI thread as a 5 ms timer sees it.
//
// Made after a BenchHome and a FrameTimedApplication exist.

#include "FakeMediaDevices.h"
#include "FakeSpeaker.h"
#include "RunTask.h"

#include "AppModel.h"
#include "ConversationRows.h"
#include "OnboardingCompletion.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace orvanta::bench {

inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Offscreen with the software renderer, frames at 60 Hz as on a screen, unless the caller's
// environment says otherwise. Call before the application is made.
inline void useScreenLikeEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");
}

// The application object, measuring every frame of every Qt Quick window: a frame is the
// window's handling of its update request (polish, sync and, with the software renderer,
// drawing), all on the GUI thread.
class FrameTimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (traceEvents && depth == 0 && QThread::currentThread() == thread()) {
            ++depth;
            // Only what names the event is kept here, cheaply: the tracing's own cost is part
            // of the thread's time being measured.
            const char *className = receiver->metaObject()->className();
            const int type = int(event->type());
            QString objectName = receiver->objectName();
            const qint64 start = traceClock.nsecsElapsed();
            const bool handled = notify(receiver, event);
            --depth;
            const qint64 end = traceClock.nsecsElapsed();
            traced.push_back({start, end, className, type, std::move(objectName)});
            const double ms = double(end - start) / 1e6;
            if (ms > longestEventMs) {
                longestEventMs = ms;
                longestEvent = traced.back().what();
            }
            return handled;
        }
        if (event->type() != QEvent::UpdateRequest || !qobject_cast<QQuickWindow *>(receiver))
            return QGuiApplication::notify(receiver, event);
        const double start = threadSeconds();
        const bool handled = QGuiApplication::notify(receiver, event);
        const double spent = threadSeconds() - start;
        frameSeconds += spent;
        longestFrame = std::max(longestFrame, spent);
        ++frames;
        return handled;
    }

    double frameSeconds = 0;
    double longestFrame = 0;
    qint64 frames = 0;
    // The longest single event handled, when traced.
    bool traceEvents = false;
    struct Traced
    {
        qint64 start;
        qint64 end;
        const char *className;
        int type;
        QString objectName;

        QByteArray what() const
        {
            QByteArray what = QByteArray(className) + " event " + QByteArray::number(type);
            if (!objectName.isEmpty())
                what += " " + objectName.toUtf8();
            return what;
        }
    };
    QElapsedTimer traceClock;
    std::vector<Traced> traced;
    int depth = 0;
    double longestEventMs = 0;
    QByteArray longestEvent;
};

inline FrameTimedApplication &app()
{
    return *static_cast<FrameTimedApplication *>(QCoreApplication::instance());
}

// A ready application state in a private home, its engine at `address`.
class AppSetup
{
public:
    explicit AppSetup(const QString &address, std::function<void(AppModel::Options &)> adjust = {})
    {
        const QString root = home.path();
        writeFile(root + QStringLiteral("/catalog.json"), R"({"version": "bench",
            "tiers": [{"id": "balanced", "chips": [], "label": "Balanced", "min_ram_gb": 0, "max_ram_gb": 1000}],
            "models": [{"id": "bench-chat", "role": "reasoning", "name": "Bench", "file": "bench.gguf",
                        "approx_ram_gb": 1, "min_ram_gb": 1, "tiers": ["balanced"], "quality": 5, "speed": 5,
                        "languages": ["multilingual"]}]})");
        writeFile(root + QStringLiteral("/models/bench.gguf"), "gguf");

        AppModel::Options options;
        options.engineBaseURL = QUrl(QStringLiteral("http://") + address);
        options.supervisor.engineAddress = address;
        options.supervisor.engineFolders = QStringList{root + QStringLiteral("/no-engine")};
        options.supervisor.useSystemdUnit = false;
        options.supervisor.signalEveryEngine = false;
        options.catalogPath = root + QStringLiteral("/catalog.json");
        options.modelFiles.modelsDir = root + QStringLiteral("/models");
        options.modelFiles.hubToolFolders = {};
        options.machine.cpuInfoPath = root + QStringLiteral("/cpuinfo");
        options.machine.productNamePath = root + QStringLiteral("/product_name");
        options.machine.totalMemoryBytes = [] { return std::optional<quint64>(quint64(16) << 30); };
        options.supportDir = root + QStringLiteral("/support");
        options.engineConfigPath = root + QStringLiteral("/kavrin.json");
        options.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        options.updates = [] { return static_cast<AppUpdateManager *>(nullptr); };
        options.vaultFolder = [root] {
            const QString folder = root + QStringLiteral("/vault");
            QDir().mkpath(folder);
            return folder;
        };
        options.mediaDevices = [] {
            MediaController::Devices devices;
            devices.microphone = std::make_unique<test::FakeMicrophone>(std::make_shared<test::FakeMicrophone::State>());
            devices.camera = std::make_unique<test::FakeCamera>(std::make_shared<test::FakeCamera::State>());
            devices.recognizers = test::FakeRecognizers::factory(std::make_shared<test::FakeRecognizers::State>());
            devices.settings = std::make_unique<test::RecordingSettingsOpener>(
                std::make_shared<QList<SystemSettingsOpener::Pane>>());
            return devices;
        };
        const auto speaker = std::make_shared<test::FakeSpeaker::State>();
        options.replyOutput = [speaker] { return std::unique_ptr<AudioOutput>(std::make_unique<test::FakeSpeaker>(speaker)); };
        options.replyVoices = test::FakeVoice::factory(std::make_shared<test::FakeVoice::State>(), speaker);
        if (adjust)
            adjust(options);

        model = std::make_unique<AppModel>(std::move(options));
        test::runTask(model->refreshHealth());
        test::runTask(model->warmupModel());
        if (!model->engineReady())
            qFatal("the bench's engine is not ready");
    }

    QTemporaryDir home;
    std::unique_ptr<AppModel> model;
};

// The real chat screen on a model, offscreen, with the onboarding behind it.
class ChatScreenWindow
{
public:
    explicit ChatScreenWindow(AppModel &model, QSize size = {1100, 760})
    {
        UserDefaults::standard().setBool(OnboardingCompletion::completedKey(), true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Orvanta\nChatScreen {}\n", QUrl(QStringLiteral("qrc:/bench/Screen.qml")));
        screen.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
        if (!screen)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(size);
        window.setColor(Qt::black);
        screen->setParentItem(window.contentItem());
        screen->setSize(size);
        window.show();
        if (!waitUntil([this] { return window.isExposed() && app().frames > 0; }, std::chrono::seconds(10)))
            qFatal("the window was never drawn");
    }

    // Whether every split of every message on screen is shown whole, and every message made
    // into its rows.
    bool settled() const { return settled(window.contentItem()); }

    static bool settled(const QQuickItem *item)
    {
        for (const ConversationRows *rows : item->findChildren<ConversationRows *>(Qt::FindDirectChildrenOnly)) {
            if (rows->building())
                return false;
        }
        const QList<QQuickItem *> children = item->childItems();
        return std::all_of(children.begin(), children.end(), [](const QQuickItem *child) { return settled(child); });
    }

    // Runs the event loop until `done` holds; false after `deadline`.
    static bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > deadline.count())
                return false;
            // Waits for events as the application's own loop does, a few milliseconds at most.
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
};

// The longest the GUI thread went without running a 5 ms timer, while it runs.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestFrom = m_last;
            }
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    // The longest gap so far, the current one included, in milliseconds.
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    // When the longest gap began, on `clock()`.
    qint64 longestFrom() const { return m_longestFrom; }
    const QElapsedTimer &clock() const { return m_clock; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
};

} // namespace orvanta::bench
