// The longest stall of the GUI thread while a reply that arrives all at once goes into the real
// chat screen: the test engine (in a process of its own, over loopback) writes the whole stream
// at once, AppModel takes it through sendDraft() as the composer sends it, and the chat screen
// shows it, offscreen with the software renderer. A 5 ms timer runs on the GUI thread from the
// send until the reply is complete and on screen in full; its longest gap is the stall.
//
// Beside each figure, the floor: the longest gap of the same timer while a bare Qt Quick Text
// item (plain text, wrapping, as wide as a reply's text) lays out the same text and draws it
// once. Five replies:
//   prose_8000_tokens   8,000 tokens of prose with paragraphs
//   word_100KB          a 100 KB unbroken word (base64), in tokens of 4 characters
//   line_1MB            one stream line carrying 1 MB of prose without a line break
//   events_100000       100,000 events of one character each
//   links_64KB          64 KB of "[a](" in tokens of 4 characters
//
// Counters: stall_ms (the app), floor_ms (the bare text item), total_ms (send to fully shown),
// longest_frame_ms (the GUI thread's CPU in the longest single frame of the app's run).
//
// Run: build/bench/chat/chat_stall_bench
#include "AppBench.h"
#include "BenchHome.h"
#include "EngineChild.h"

#include <QQuickStyle>

#include <cstdio>
#include <map>
#include <QRandomGenerator>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;

namespace {

QStringList proseWords()
{
    return QString::fromUtf8("el motor local responde con una explicación larga sobre cómo preparar el proyecto "
                             "revisa la configuración antes de instalar las dependencias y ejecutar las pruebas")
        .split(u' ');
}

QStringList proseTokens(int count)
{
    const QStringList words = proseWords();
    QStringList tokens;
    for (int i = 0; i < count; ++i) {
        QString token = (i % 60 == 0 && i > 0 ? QStringLiteral("\n\n") : QStringLiteral(" ")) + words.at(i % words.size());
        if (i % 17 == 16)
            token += u'.';
        tokens.append(token);
    }
    return tokens;
}

QStringList piecesOf(const QString &text, int size)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += size)
        pieces.append(text.mid(at, size));
    return pieces;
}

QString base64Word(qsizetype length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QRandomGenerator random(35);
    QString word;
    word.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        word += QLatin1Char(alphabet[random.bounded(64)]);
    return word;
}

QString proseLine(qsizetype length)
{
    const QStringList words = proseWords();
    QString line;
    line.reserve(length + 32);
    for (int i = 0; line.size() < length; ++i)
        line += words.at(i % words.size()) + u' ';
    line.truncate(length);
    return line;
}

struct Reply
{
    const char *name;
    std::function<QStringList()> tokens;
};

const Reply replies[] = {
    {"prose_8000_tokens", [] { return proseTokens(8000); }},
    {"word_100KB", [] { return piecesOf(base64Word(100 * 1024), 4); }},
    {"line_1MB", [] { return QStringList{proseLine(1024 * 1024)}; }},
    {"events_100000", [] { return piecesOf(proseLine(100000), 1); }},
    {"links_64KB", [] { return piecesOf(QStringLiteral("[a](").repeated(16 * 1024), 4); }},
};

class Bench
{
public:
    Bench()
        : setup(engine.address())
        , screen(*setup.model)
    {
        floorWindow.resize(800, 600);
        floorWindow.show();
    }

    // Sends one turn whose reply arrives at once; the longest stall until it is fully shown.
    double stall(const char *reply, double *totalMs)
    {
        setup.model->messages()->replaceAll({});
        ChatScreenWindow::waitUntil([this] { return screen.settled(); }, std::chrono::seconds(5));

        QElapsedTimer clock;
        clock.start();
        const StallWatch watch;
        app().longestFrame = 0;
        app().traceEvents = qEnvironmentVariableIsSet("ORVANTA_BENCH_TRACE");
        app().longestEventMs = 0;
        app().traced.clear();
        app().traceClock.start();
        const qint64 traceOffset = watch.clock().nsecsElapsed();
        setup.model->setDraft(QStringLiteral("Una respuesta larga, por favor reply=%1").arg(QLatin1String(reply)));
        setup.model->sendDraft();
        const auto shown = [this] {
            const QList<ChatMessage> &messages = setup.model->messages()->messages();
            return messages.size() == 2 && messages.at(1).latencyMs && screen.settled();
        };
        if (!ChatScreenWindow::waitUntil(shown, std::chrono::minutes(10)))
            qFatal("the reply was never shown");
        // And drawn.
        const qint64 frames = app().frames;
        ChatScreenWindow::waitUntil([frames] { return app().frames > frames; }, std::chrono::seconds(10));
        *totalMs = double(clock.nsecsElapsed()) / 1e6;
        longestFrameMs = app().longestFrame * 1e3;
        if (app().traceEvents) {
            std::fprintf(stderr, "longest event: %.1f ms %s\n", app().longestEventMs, app().longestEvent.constData());
            // What ran during the longest gap.
            const qint64 from = watch.longestFrom() - traceOffset;
            const qint64 to = from + qint64(watch.longestMs() * 1e6);
            std::map<QByteArray, std::pair<int, double>> kinds;
            double inEvents = 0;
            for (const auto &event : app().traced) {
                if (event.end >= from && event.start <= to) {
                    auto &kind = kinds[event.what()];
                    ++kind.first;
                    kind.second += double(event.end - event.start) / 1e6;
                    inEvents += double(event.end - event.start) / 1e6;
                }
            }
            std::fprintf(stderr, "  gap %.1f ms, %.1f ms in events:\n", watch.longestMs(), inEvents);
            for (const auto &[what, kind] : kinds)
                std::fprintf(stderr, "    %6d x %8.1f ms  %s\n", kind.first, kind.second, what.constData());
        }
        app().traceEvents = false;
        return watch.longestMs();
    }

    // The floor: a bare Text item laying out and drawing `text` once.
    double floor(const QString &text)
    {
        QQmlComponent component(&screen.engine);
        component.setData("import QtQuick\nText { width: 620; wrapMode: Text.Wrap; textFormat: Text.PlainText; font.pixelSize: 14 }\n",
                          QUrl(QStringLiteral("qrc:/bench/Floor.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        item->setParentItem(floorWindow.contentItem());
        ChatScreenWindow::waitUntil([] { return true; }, std::chrono::milliseconds(50));
        const StallWatch watch;
        const qint64 frames = app().frames;
        item->setProperty("text", text);
        ChatScreenWindow::waitUntil([frames] { return app().frames > frames + 1; }, std::chrono::seconds(120));
        const double longest = watch.longestMs();
        item.reset();
        return longest;
    }

    double longestFrameMs = 0;
    EngineChild engine;
    AppSetup setup;
    ChatScreenWindow screen;
    QQuickWindow floorWindow;
};

Bench *runner = nullptr;

void BM_Stall(benchmark::State &state, const Reply &reply)
{
    const QStringList tokens = reply.tokens();
    double stall = 0;
    double total = 0;
    for (auto _ : state) {
        stall = runner->stall(reply.name, &total);
        state.SetIterationTime(total / 1e3);
    }
    state.counters["stall_ms"] = stall;
    state.counters["total_ms"] = total;
    state.counters["longest_frame_ms"] = runner->longestFrameMs;
    state.counters["floor_ms"] = runner->floor(AppModel::cleanDisplayResponse(tokens.join(QString())));
    state.counters["events"] = double(tokens.size());
}

std::optional<test::ScriptedReply> replyNamed(const QString &name)
{
    for (const Reply &reply : replies) {
        if (name == QLatin1String(reply.name))
            return test::TestEngine::tokenStream(reply.tokens());
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (isEngineChild(argc, argv))
        return serveEngine(argc, argv, replyNamed);
    const BenchHome home;
    useScreenLikeEnvironment();

    FrameTimedApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    for (const Reply &reply : replies) {
        benchmark::RegisterBenchmark((std::string("BM_Stall/") + reply.name).c_str(), BM_Stall, reply)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    {
        Bench ready;
        runner = &ready;
        benchmark::RunSpecifiedBenchmarks();
        runner = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
