// What a streamed token costs the GUI thread: the 4,000-token Markdown answer streamed at full
// speed from the test engine (on its own thread, over loopback) into AppModel through
// sendDraftTask(), as the composer sends it. The GUI thread's own CPU time is read at every
// change of the reply's text, so the figures hold everything that thread does for a token:
// reading the socket, splitting the event stream, resuming the turn, the display clean-up and
// the one-row edit of the messages list.
//
// BM_StreamedReply/N streams an N-token reply (500, 2,000, 4,000). Its time is the average per
// token over the whole reply; "first_250" and "last_250" are the averages over the reply's first
// and last 250 tokens. A cost that grew with the reply would show in last_250 rising with N.
//
// BM_CleanUp*/N compares the clean-up alone after every token: incrementally, and as a full
// re-run over everything received so far.
//
// Run: build/bench/turns/turns_bench
#include "StreamedReply.h"

#include "FakeMediaDevices.h"
#include "FakeSpeaker.h"
#include "RunTask.h"
#include "TestEngine.h"

#include "AppModel.h"
#include "conversation/StreamedReplyText.h"

#include "BenchHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A ready application state in a private home, talking to a test engine on loopback.
class Setup
{
public:
    Setup()
    {
        const QString root = home.path();
        writeFile(root + QStringLiteral("/catalog.json"), R"({"version": "bench",
            "tiers": [{"id": "balanced", "chips": [], "label": "Balanced", "min_ram_gb": 0, "max_ram_gb": 1000}],
            "models": [{"id": "bench-chat", "role": "reasoning", "name": "Bench", "file": "bench.gguf",
                        "approx_ram_gb": 1, "min_ram_gb": 1, "tiers": ["balanced"], "quality": 5, "speed": 5,
                        "languages": ["multilingual"]}]})");
        writeFile(root + QStringLiteral("/models/bench.gguf"), "gguf");

        AppModel::Options options;
        const QString address = QStringLiteral("127.0.0.1:%1").arg(engine.port());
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

        model = std::make_unique<AppModel>(std::move(options));
        test::runTask(model->refreshHealth());
        test::runTask(model->warmupModel());
        if (!model->engineReady())
            qFatal("the bench's engine is not ready");

        // Every change of a text is one token's arrival (each token holds a visible character).
        QObject::connect(model->messages(), &ChatMessageList::dataChanged, model.get(),
                         [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                             if (roles.contains(ChatMessageList::TextRole))
                                 stamps.push_back(threadSeconds());
                         });
    }

    // One turn of the first `tokens` tokens; `stamps` holds the GUI thread's CPU time at each.
    double turn(int tokens)
    {
        engine.route("POST", QStringLiteral("/api/stream"),
                     test::TestEngine::tokenStream(bench::replyTokenList().mid(0, tokens)));
        model->messages()->replaceAll({});
        stamps.clear();
        stamps.reserve(size_t(tokens) + 1);
        model->setDraft(QStringLiteral("Explícame cómo preparar el proyecto"));
        const double start = threadSeconds();
        stamps.push_back(start);
        test::runTask(model->sendDraftTask());
        if (stamps.size() != size_t(tokens) + 1 || model->messages()->count() != 2)
            qFatal("the turn did not stream %d tokens (%zu changes)", tokens, stamps.size() - 1);
        return stamps.back() - start;
    }

    // Average seconds per token over tokens [from, to) of the last turn (1-based stamps).
    double window(size_t from, size_t to) const { return (stamps.at(to) - stamps.at(from)) / double(to - from); }

    QTemporaryDir home;
    test::TestEngine engine;
    std::unique_ptr<AppModel> model;
    std::vector<double> stamps;
};

Setup *setup = nullptr;

void BM_StreamedReply(benchmark::State &state)
{
    const int tokens = int(state.range(0));
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        const double seconds = setup->turn(tokens);
        state.SetIterationTime(seconds / tokens);
        first += setup->window(1, 251);
        last += setup->window(size_t(tokens) - 250, size_t(tokens));
    }
    const double runs = double(state.iterations());
    state.counters["first_250_us"] = first / runs * 1e6;
    state.counters["last_250_us"] = last / runs * 1e6;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Setup ready;
        setup = &ready;
        benchmark::RunSpecifiedBenchmarks();
        setup = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
