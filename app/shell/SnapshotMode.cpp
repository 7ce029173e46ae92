/*
 * Renders the chat screen once with sample content and saves it as PNG files, without showing any
 * window. runSnapshots() fills a fresh AppModel with fixed sample values and messages,
 * buildScene() makes the chat screen inside a hidden QQuickWindow, and a timer then runs poll()
 * until no image or loader is still loading and the settle time has passed. The window is then
 * grabbed, checked against the expected pixel size and encoded by renderSnapshot(). finish()
 * writes those bytes under every name in fileNames(), prints the outcome, and hands exit code 0 or
 * 1 to the optional exitProcess callback.
 */
#include "SnapshotMode.h"

#include "AppModel.h"
#include "ChatMessageList.h"
#include "DesktopMotion.h"
#include "OrvantaTheme.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

using namespace std::chrono_literals;

namespace orvanta {

namespace {

// Image and Loader share these status values; 2 is Loading.
constexpr int loadingStatus = 2;

// The lines are joined with newlines into one message text, so an empty QString among them becomes
// a blank line. Only the robot samples are given a latency.
ChatMessage sample(ChatMessage::Role role, QStringList lines, std::optional<qint64> latencyMs = std::nullopt)
{
    ChatMessage message(role, lines.join(QLatin1Char('\n')));
    message.latencyMs = latencyMs;
    return message;
}

} // namespace

// The timer only fires once runSnapshots() has built the scene and started it.
SnapshotMode::SnapshotMode(QQmlEngine &engine, Options options, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_options(std::move(options))
{
    m_poll.setInterval(25ms);
    connect(&m_poll, &QTimer::timeout, this, &SnapshotMode::poll);
}

SnapshotMode::~SnapshotMode()
{
    // The screen holds the model: it goes first.
    delete m_screen;
    // The window goes after the screen, which buildScene() placed inside the window's content
    // item.
    m_window.reset();
}

// A non-empty ORVANTA_SNAPSHOT_DIR is used exactly as given. Otherwise the folder sits under the
// user's pictures location.
QString SnapshotMode::defaultOutputFolder()
{
    const QString chosen = qEnvironmentVariable("ORVANTA_SNAPSHOT_DIR");
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .filePath(QStringLiteral("Orvanta Snapshots"));
}

// finish() writes the same PNG bytes under each of these names.
QStringList SnapshotMode::fileNames()
{
    return {QStringLiteral("orvanta-chat.png"), QStringLiteral("orvanta-app-preview.png")};
}

// Four messages, alternating user and robot. The robot replies carry latencies of 380 and 420 ms.
QList<ChatMessage> SnapshotMode::sampleMessages()
{
    using Role = ChatMessage::Role;
    return {
        sample(Role::user,
               {QStringLiteral("Attached: Project-Alpha-Merger-Agreement.pdf (34 pages)"),
                QStringLiteral("Analyze Section 4 (Exclusivity & Non-Solicitation) and summarize all restrictions on senior leadership.")}),
        sample(Role::robot,
               {QStringLiteral("Analyzing document locally via local hardware (0 ms cloud latency):"),
                QString(),
                QStringLiteral("1. Exclusivity Period: Binding 90-day exclusivity window through December 31, 2026. Neither party may solicit third-party acquisition proposals."),
                QStringLiteral("2. Non-Solicitation: Section 4.2 prohibits hiring or soliciting any VP-level or above personnel for 24 months post-closing."),
                QStringLiteral("3. Sovereign Privacy: 34 pages indexed and evaluated 100% in this computer's unified memory. Zero telemetry sent to external servers.")},
               380),
        sample(Role::user,
               {QStringLiteral("Draft a confidential briefing memo for outside counsel outlining potential antitrust questions in Clause 7.")}),
        sample(Role::robot,
               {QStringLiteral("Drafting confidential memo for outside legal counsel..."),
                QString(),
                QStringLiteral("• Clause 7.1 outlines market-share disclosure thresholds under UK CMA guidelines."),
                QStringLiteral("• Recommendation: Include standard safe-harbor carve-out language for regional commercial filings."),
                QString(),
                QStringLiteral("Ready to export to Markdown or PDF.")},
               420),
    };
}

// The messages are in the model before buildScene(), so the screen's first layout already has its
// rows. When buildScene() fails it has already called finish(), so polling is never started.
// m_sinceStart is the clock for the load limit.
void SnapshotMode::runSnapshots()
{
    m_sinceStart.start();
    // The pictures move as the desktop says, whether or not the main window has drawn yet.
    OrvantaTheme::shared().setReduceMotion(DesktopMotion::reducesMotion());
    // Its full construction runs; start() is never called on it.
    m_model = new AppModel(m_options.model, this);
    m_model->setSampleValues(QStringLiteral("Linux Workstation · AMD Ryzen 9 7950X · 64 GB"),
                             QStringLiteral("Qwen2.5 7B Instruct (local hardware)"), true);
    m_model->messages()->replaceAll(sampleMessages());
    buildScene();
    if (!m_screen)
        return;
    m_poll.start();
}

void SnapshotMode::buildScene()
{
    QQmlComponent component(&m_engine);
    // The QML is given inline; the URL only names the component.
    component.setData("import Orvanta\nChatScreen {}\n", QUrl(QStringLiteral("qrc:/Orvanta/Snapshot.qml")));
    // The model is set as an initial property, so the screen never exists without it.
    QObject *object = component.isError()
        ? nullptr
        : component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_model)}});
    auto *screen = qobject_cast<QQuickItem *>(object);
    if (!screen) {
        delete object;
        QStringList reasons;
        for (const QQmlError &error : component.errors())
            reasons.append(error.toString());
        finish(std::nullopt, QStringLiteral("the chat screen could not be made (%1)").arg(reasons.join(QStringLiteral("; "))));
        return;
    }

    // A window that is never shown: the picture needs no desktop and shows nothing on it. The
    // screen is laid out at its own size and drawn magnified; on a screen whose pixels are
    // already finer, the window's own pixel ratio does part of the magnifying.
    m_window = std::make_unique<QQuickWindow>();
    // A ratio of 0 or less falls back to 1. With sceneScale 2 and ratio 2, for example, the window
    // gets sceneSize in logical pixels, the screen is scaled by 1, and the grab comes out at
    // sceneSize × 2 device pixels.
    const qreal ratio = m_window->devicePixelRatio() > 0 ? m_window->devicePixelRatio() : 1;
    m_window->setColor(OrvantaTheme::bg());
    m_window->resize((QSizeF(sceneSize) * sceneScale / ratio).toSize());
    screen->setParentItem(m_window->contentItem());
    screen->setSize(sceneSize);
    screen->setTransformOrigin(QQuickItem::TopLeft);
    screen->setScale(sceneScale / ratio);
    m_screen = screen;
    // The screen is kept away from the engine's garbage collector; the destructor deletes it.
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);

    // One grab lays the screen out (a hidden window is polished only when drawn), so that
    // the list makes its rows and their images start loading.
    m_window->grabWindow();
    // The picture shows the conversation from its head (the onboarding, boot or welcome view
    // above the messages): the screen is never shown, so the scroll to the newest row that a
    // first showing makes does not apply.
    if (QQuickItem *list = screen->findChild<QQuickItem *>(QStringLiteral("messageList"))) {
        list->setProperty("followEnd", false);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        m_window->grabWindow();
    }
    // The settle time counts from the finished layout, not from the start.
    m_sinceLaidOut.start();
}

// Walks the whole item tree from the content item. Only an image or loader whose status is Loading
// holds the picture back; one that failed counts as done.
bool SnapshotMode::sceneComplete() const
{
    QList<QQuickItem *> pending{m_window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if ((item->inherits("QQuickImageBase") || item->inherits("QQuickLoader"))
            && item->property("status").toInt() == loadingStatus)
            return false;
        pending.append(item->childItems());
    }
    return true;
}

void SnapshotMode::poll()
{
    if (!m_screen) {
        m_poll.stop();
        finish(std::nullopt, QStringLiteral("the chat screen went away"));
        return;
    }
    const bool complete = sceneComplete();
    // The limit is measured from runSnapshots(). The message truncates to whole seconds, so a
    // limit of 1500 ms reads as 1 s.
    if (!complete && m_sinceStart.elapsed() > m_options.loadLimit.count()) {
        m_poll.stop();
        finish(std::nullopt, QStringLiteral("the chat screen did not finish loading within %1 s")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(m_options.loadLimit).count()));
        return;
    }
    // A complete scene is still not taken until settleTime has passed since layout, so late
    // changes can finish drawing.
    if (!complete || m_sinceLaidOut.elapsed() < m_options.settleTime.count())
        return;
    m_poll.stop();
    QString error;
    const std::optional<QByteArray> png = renderSnapshot(*m_window, sceneSize, sceneScale, &error);
    finish(png, error);
}

// Fails with a reason in error when the grab is empty or its size differs from size × scale,
// rounded. For example, 400×300 at scale 2 must give exactly 800×600.
std::optional<QByteArray> SnapshotMode::renderSnapshot(QQuickWindow &window, QSize size, qreal scale, QString *error)
{
    const QImage image = window.grabWindow();
    const QSize expected = (QSizeF(size) * scale).toSize();
    if (image.isNull()) {
        *error = QStringLiteral("the window gave no picture");
        return std::nullopt;
    }
    if (image.size() != expected) {
        *error = QStringLiteral("the picture is %1×%2 pixels instead of %3×%4")
                     .arg(image.width()).arg(image.height()).arg(expected.width()).arg(expected.height());
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    QImage plain = image;
    // Only the copy's pixel ratio is reset before encoding; the grab itself is left unchanged.
    plain.setDevicePixelRatio(1);
    if (!writer.write(plain)) {
        *error = QStringLiteral("PNG encoding failed (%1)").arg(writer.errorString());
        return std::nullopt;
    }
    return png;
}

bool SnapshotMode::exportSnapshot(const QByteArray &png, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Atomic: a failed write leaves no half picture and keeps an earlier one.
    QSaveFile file(path);
    // The conditions short-circuit, so commit() is never reached after a failed open or a short
    // write. The uncommitted file is then discarded and any earlier picture at the path stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        printError(QStringLiteral("Could not write snapshot %1 to %2: %3")
                       .arg(name, QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file.errorString()));
        return false;
    }
    printLine(QStringLiteral("Exported snapshot via ImageRenderer: %1 (%2 bytes)").arg(name).arg(png.size()));
    return true;
}

void SnapshotMode::finish(const std::optional<QByteArray> &png, const QString &renderError)
{
    // allWritten starts false when there is no picture. The call comes before the && so every file
    // is still tried after an earlier one fails. The mkpath result is not checked; a missing
    // folder shows up as write errors.
    bool allWritten = png.has_value();
    if (png) {
        QDir().mkpath(m_options.outputFolder);
        for (const QString &name : fileNames())
            allWritten = exportSnapshot(*png, QDir(m_options.outputFolder).filePath(name)) && allWritten;
    } else {
        // Without a picture, every file name gets its own error line carrying the render reason.
        for (const QString &name : fileNames())
            printError(QStringLiteral("Could not render snapshot %1: %2").arg(name, renderError));
    }
    if (allWritten)
        printLine(QStringLiteral("ALL SNAPSHOTS COMPLETED"));
    // The exit code is 0 only when every file was written. With no callback set, the process is
    // left running.
    if (m_options.exitProcess)
        m_options.exitProcess(allWritten ? 0 : 1);
}

void SnapshotMode::printLine(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Flushed at once so output is complete even when exitProcess ends the process right after.
    std::fflush(stdout);
}

void SnapshotMode::printError(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    // Flushed at once, like printLine(), so no error line is lost at exit.
    std::fflush(stderr);
}

} // namespace orvanta
