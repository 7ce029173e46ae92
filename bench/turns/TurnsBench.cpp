// What a streamed token costs the GUI thread, from the test engine (on its own thread, over
// loopback) into AppModel through sendDraftTask(), as the composer sends it. The GUI thread's
// own CPU time is read whenever the reply's message changes (at most once per frame interval),
// so the figures hold everything that thread does for a token: reading the socket, splitting
// the event stream, resuming the turn, the display clean-up and the one-row edit of the
// messages list, and, with the chat screen, the views.
//
// BM_ChatScreenStream: the 4,000-token Markdown answer (code blocks in every section) at 100
//   tokens per second into the real chat screen, offscreen with the software renderer, frames
//   paced at 60 Hz. For the tokens around 500, 2,000 and 4,000 of the reply: "app_us_N", the
//   GUI thread's CPU per token outside frames (1% of a core at 100 tokens/s is 100 us), and
//   "frame_us_N", its CPU per token inside frames (polish, layout, drawing), reported apart.
//   A cost that grew with the reply would show as app_us_4000 above app_us_500. "idle_app_us"
//   and "idle_frame_us" are the same screen's cost per 10 ms with nothing streaming (its own
//   animations), which the figures above include. "reply_us": the GUI thread's time per token
//   in the reply's own events outside frames (its stream's wake-ups, its message's change once
//   per frame with everything the views do for it, the batches of new rows) over the whole
//   reply.
// BM_BareTextEditStream: the floor under it: the same text at the same rate appended to one bare
//   TextEdit, Qt's own layout and drawing of it and a wake-up per token, nothing else.
// BM_StreamedReply/N: an N-token reply at full speed, no view: the GUI thread's CPU per token
//   (its time). The reply arrives within a few frames, so the message changes a few times
//   ("changes"); what is left per token is taking the event and cleaning the text, which the
//   figure shows flat in N.
// BM_CleanUp*/N: the clean-up alone after every token: incrementally, and as a full re-run
//   over everything received so far.
// (The memory of a turn flooded far past the reply limit, from an engine in another process:
// turns_flood_bench.)
//
// Run: build/bench/turns/turns_bench
#include "StreamedReply.h"

#include "AppBench.h"
#include "BenchHome.h"
#include "TestEngine.h"

#include "conversation/StreamedReplyText.h"

#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

// One change of the reply's message: how many tokens it shows, and the GUI thread's CPU time
// in all and inside frames at that moment.
struct Stamp
{
    qsizetype tokens;
    double cpu;
    double frames;
};

class Turns
{
public:
    Turns()
        : setup(QStringLiteral("127.0.0.1:%1").arg(engine.port()))
    {
        // The reply's display is its raw text trimmed: the tokens shown follow from its length.
        qsizetype length = 0;
        for (const QString &token : replyTokenList()) {
            length += token.size();
            ends.push_back(length);
        }
        QObject::connect(setup.model->messages(), &ChatMessageList::dataChanged, setup.model.get(),
                         [this](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                             if (!roles.contains(ChatMessageList::TextRole))
                                 return;
                             const qsizetype shown = setup.model->messages()->messages().at(from.row()).text.size();
                             const qsizetype tokens = std::upper_bound(ends.begin(), ends.end(), shown) - ends.begin();
                             stamps.push_back({tokens, threadSeconds(), app().frameSeconds});
                         });
    }

    // One turn of the first `tokens` tokens, `gap` apart; the GUI thread's CPU time for it.
    double turn(int tokens, std::chrono::milliseconds gap)
    {
        test::ScriptedReply stream = test::TestEngine::tokenStream(replyTokenList().mid(0, tokens));
        stream.chunkDelay = gap;
        engine.route("POST", QStringLiteral("/api/stream"), stream);
        setup.model->messages()->replaceAll({});
        stamps.clear();
        setup.model->setDraft(QStringLiteral("Explícame cómo preparar el proyecto"));
        const double start = threadSeconds();
        stamps.push_back({0, start, app().frameSeconds});
        test::runTask(setup.model->sendDraftTask(), 10min);
        if (setup.model->messages()->count() != 2 || stamps.back().tokens < tokens - 1)
            qFatal("the turn did not stream %d tokens", tokens);
        return threadSeconds() - start;
    }

    // CPU per token, outside and inside frames, from the last stamp at or before `from` tokens
    // to the first at or after `to`.
    std::pair<double, double> window(qsizetype from, qsizetype to) const
    {
        auto first = stamps.begin();
        for (auto it = stamps.begin(); it != stamps.end() && it->tokens <= from; ++it)
            first = it;
        auto last = std::find_if(stamps.begin(), stamps.end(), [to](const Stamp &s) { return s.tokens >= to; });
        if (last == stamps.end())
            last = std::prev(stamps.end());
        const double tokens = double(std::max<qsizetype>(1, last->tokens - first->tokens));
        const double frames = last->frames - first->frames;
        return {(last->cpu - first->cpu - frames) / tokens, frames / tokens};
    }

    static const QStringList &replyTokenList() { return bench::replyTokenList(); }

    test::TestEngine engine;
    AppSetup setup;
    std::vector<qsizetype> ends;
    std::vector<Stamp> stamps;
};

Turns *turns = nullptr;

void BM_ChatScreenStream(benchmark::State &state)
{
    const ChatScreenWindow screen(*turns->setup.model);
    // For a profiler, which runs the thread slower: fewer tokens further apart.
    const int tokens = qEnvironmentVariableIsSet("ORVANTA_BENCH_TOKENS") ? qEnvironmentVariableIntValue("ORVANTA_BENCH_TOKENS")
                                                                         : bench::replyTokens;
    const std::chrono::milliseconds gap(qEnvironmentVariableIsSet("ORVANTA_BENCH_GAP_MS") ? qEnvironmentVariableIntValue("ORVANTA_BENCH_GAP_MS")
                                                                                         : 10);
    // What the screen costs with nothing streaming, per 10 ms (one token's time at 100 tokens/s),
    // in the event loop alone as during a turn: no wait loop of the bench's own wakes it.
    const auto idle = [](std::chrono::milliseconds time) {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    };
    idle(1s);
    const double idleStart = threadSeconds();
    const double idleFramesStart = app().frameSeconds;
    QElapsedTimer idleClock;
    idleClock.start();
    idle(3s);
    const double idleSlots = double(idleClock.nsecsElapsed()) / 1e7;
    const double idleFrames = app().frameSeconds - idleFramesStart;
    state.counters["idle_app_us"] = (threadSeconds() - idleStart - idleFrames) / idleSlots * 1e6;
    state.counters["idle_frame_us"] = idleFrames / idleSlots * 1e6;
    for (auto _ : state) {
        app().traceEvents = true;
        app().traced.clear();
        app().traceClock.start();
        const double seconds = turns->turn(tokens, gap);
        state.SetIterationTime(seconds / tokens);
        // Where the GUI thread's time went, by the kind of event it handled: the reply's own
        // work (its stream's events, its message's changes once per frame, the rows shown a
        // batch at a time) apart from the frames and from everything else the screen does.
        std::map<QByteArray, std::pair<int, double>> kinds;
        double reply = 0;
        for (const auto &event : app().traced) {
            const QByteArray what = event.what();
            auto &kind = kinds[what];
            ++kind.first;
            const double spent = double(event.end - event.start) / 1e9;
            kind.second += spent * 1e3;
            if (what.contains("KavrinChatStream") || what.contains("streamedReplyFrame") || what.contains("revealRows"))
                reply += spent;
        }
        if (qEnvironmentVariableIsSet("ORVANTA_BENCH_TRACE")) {
            for (const auto &[what, kind] : kinds)
                std::fprintf(stderr, "%8d x %9.1f ms  %s\n", kind.first, kind.second, what.constData());
        }
        state.counters["reply_us"] = reply / tokens * 1e6;
        app().traceEvents = false;
    }
    for (const int at : {500, 2000, 4000}) {
        if (at > tokens)
            continue;
        const auto [app, frames] = turns->window(std::max(0, at - 200), std::min(tokens, at + 200));
        state.counters["app_us_" + std::to_string(at)] = app * 1e6;
        state.counters["frame_us_" + std::to_string(at)] = frames * 1e6;
    }
    // How often the reply's message changed: at most once per frame.
    state.counters["changes_per_token"] = double(turns->stamps.size() - 1) / tokens;
}
BENCHMARK(BM_ChatScreenStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor under BM_ChatScreenStream: Qt's own work for the same reply's text, as plain text
// appended at the end of one bare TextEdit in the same offscreen window, at 100 tokens per
// second and shown once per frame. /0: every token wakes the GUI thread as it arrives, as a
// stream's token does; /1: the tokens due are taken once per frame, no wake-up of their own.
// "app_us": the GUI thread's CPU per token outside frames; "append_us": the part of it spent
// appending and laying out; "frame_us": inside frames.
void BM_BareTextEditStream(benchmark::State &state)
{
    const int tokens = qEnvironmentVariableIsSet("ORVANTA_BENCH_TOKENS") ? qEnvironmentVariableIntValue("ORVANTA_BENCH_TOKENS")
                                                                         : bench::replyTokens;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextEdit { width: 700; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText;"
                      " readOnly: true; font.pixelSize: 14 }\n",
                      QUrl(QStringLiteral("qrc:/bench/Bare.qml")));
    std::unique_ptr<QQuickItem> edit(qobject_cast<QQuickItem *>(component.create()));
    if (!edit)
        qFatal("%s", qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(1100, 760);
    window.setColor(Qt::black);
    edit->setParentItem(window.contentItem());
    window.show();
    if (!ChatScreenWindow::waitUntil([&window] { return window.isExposed() && app().frames > 0; }, 10s))
        qFatal("the window was never drawn");
    QTextDocument *document = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const QStringList &list = bench::replyTokenList();
    for (auto _ : state) {
        int next = 0;
        QString pending;
        double appending = 0;
        QEventLoop loop;
        QTimer arrive;
        arrive.setTimerType(Qt::PreciseTimer);
        arrive.setInterval(10);
        QTimer frame;
        frame.setSingleShot(true);
        frame.setInterval(16);
        const bool wakePerToken = state.range(0) == 0;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&arrive, &QTimer::timeout, [&] {
            if (next >= tokens) {
                arrive.stop();
                return;
            }
            pending += list.at(next++);
            if (!frame.isActive())
                frame.start();
        });
        QObject::connect(&frame, &QTimer::timeout, [&] {
            if (!wakePerToken) {
                for (const qint64 due = std::min<qint64>(tokens, clock.elapsed() / 10 + 1); next < due;)
                    pending += list.at(next++);
                if (next < tokens)
                    frame.start();
            }
            const double start = threadSeconds();
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(std::exchange(pending, QString()));
            appending += threadSeconds() - start;
            if (next >= tokens)
                loop.quit();
        });
        const double start = threadSeconds();
        const double framesStart = app().frameSeconds;
        if (wakePerToken)
            arrive.start();
        else
            frame.start();
        loop.exec();
        const double frames = app().frameSeconds - framesStart;
        state.SetIterationTime((threadSeconds() - start) / tokens);
        state.counters["app_us"] = (threadSeconds() - start - frames) / tokens * 1e6;
        state.counters["append_us"] = appending / tokens * 1e6;
        state.counters["frame_us"] = frames / tokens * 1e6;
    }
}
BENCHMARK(BM_BareTextEditStream)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StreamedReply(benchmark::State &state)
{
    const int tokens = int(state.range(0));
    for (auto _ : state) {
        const double seconds = turns->turn(tokens, 0ms);
        state.SetIterationTime(seconds / tokens);
    }
    state.counters["changes"] = double(turns->stamps.size() - 1);
}
BENCHMARK(BM_StreamedReply)
    ->Arg(500)->Arg(2000)->Arg(4000)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

void cleanUp(benchmark::State &state, bool incremental)
{
    const QStringList tokens = bench::replyTokenList().mid(0, int(state.range(0)));
    for (auto _ : state) {
        StreamedReplyText text;
        QString raw;
        for (const QString &token : tokens) {
            if (incremental) {
                benchmark::DoNotOptimize(text.append(token));
            } else {
                raw += token;
                benchmark::DoNotOptimize(StreamedReplyText::clean(raw));
            }
        }
    }
    state.counters["per_token"] = benchmark::Counter(double(tokens.size()), benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
}

void BM_CleanUpIncremental(benchmark::State &state)
{
    cleanUp(state, true);
}
BENCHMARK(BM_CleanUpIncremental)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_CleanUpFullRerun(benchmark::State &state)
{
    cleanUp(state, false);
}
BENCHMARK(BM_CleanUpFullRerun)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    useScreenLikeEnvironment();

    FrameTimedApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    {
        Turns ready;
        turns = &ready;
        benchmark::RunSpecifiedBenchmarks();
        turns = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
