// How fast the real executable opens its chat screen, beside the floor of a bare Qt Quick
// Controls window on the same stack. Launches, interleaved round by round: the bare window, the
// app in a fresh home (the onboarding card, a first start) and the app in the home of a
// returning user holding a 500-message conversation (written by the app's own history store,
// then started once, see ReturningHome). Every launch gets a private home of its own, runs
// offscreen with the software renderer, and never reaches an engine (a refused loopback port,
// an empty engine folder).
//
// For each: launch to first rendered frame (the render loop's "Frame rendered" log line), the
// GUI thread's CPU time and page faults up to that frame and the whole process's faults, peak
// resident memory at that frame, and peak and resident memory two seconds later, as medians over
// the rounds, and the ratios to the bare window's. Wall time on a shared machine is the noisiest of these: judge
// by the GUI thread's CPU time (and by its instructions, counted with callgrind, see
// first-frame-instructions).
//
// With `--against <executable>`, another build of the app (say, the main branch's) is launched
// in the same rounds, fresh and with the history, interleaved with this one.
//
// Run: build/bench/startup/startup_bench [rounds] [--against <executable>]   (10 rounds by default)
//      build/bench/startup/startup_bench --write-home <folder>   (only writes the 500-message home)
#include "LaunchProbe.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>
#include <map>

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

constexpr int historyLength = 500;

// A conversation as people have it: short questions, answers of a few Markdown blocks, every
// fourth one with a code block.
QList<PersistedMessage> conversation()
{
    QList<PersistedMessage> messages;
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < historyLength; ++i) {
        const bool user = i % 2 == 0;
        const int turn = i / 2;
        QString text;
        if (user) {
            text = QStringLiteral("¿Cómo preparo el paso %1 del proyecto con Python y Docker?").arg(turn);
        } else {
            text = QStringLiteral(
                       "## Paso %1\n"
                       "Primero revisa que tengas **Python 3.11** y que `pip` funcione; si no, consulta "
                       "[la guía](https://docs.python.org/3/). Después crea el entorno.\n\n"
                       "- Crea un entorno con `python -m venv .venv`\n"
                       "- Actívalo y actualiza *pip* antes de instalar nada\n"
                       "- Guarda las dependencias en requirements.txt\n\n"
                       "> En equipos con poca memoria, cierra otras aplicaciones antes de empezar.\n")
                       .arg(turn);
            if (turn % 4 == 0)
                text += QStringLiteral("\n```python\ndef paso_%1():\n    return \"listo\"\n```\n").arg(turn);
            text += QStringLiteral("\nCon esto el paso %1 queda listo.").arg(turn);
        }
        messages.append(PersistedMessage(QUuid::createUuid(), user ? QStringLiteral("user") : QStringLiteral("robot"), text,
                                         start.addSecs(i * 30), user ? std::nullopt : std::optional<qint64>(820 + i)));
    }
    return messages;
}

// Copies the files under `from` into `to`, folders and all.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(copy).absolutePath());
        if (!QFile::copy(file, copy))
            throw std::runtime_error("cannot copy " + file.toStdString());
    }
}

// The folders of a home the app keeps its files in; the runtime folder (its single-instance
// lock) is not among them.
const QStringList keptFolders{QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                              QStringLiteral("cache"), QStringLiteral("state")};

// The home of a user who has the conversation: written by the app's own stores (the history,
// the finished onboarding), then started once, up to its first frame and two seconds beyond,
// as the user did when they onboarded. That start settles what every first start settles and
// writes (the interface language, the telemetry id, the personality): a timed launch over the
// written home alone would pay those synced writes each time, which a user with a history paid
// once, long ago.
class ReturningHome
{
public:
    explicit ReturningHome(const QList<PersistedMessage> &history)
    {
        ChatHistoryStore::save(history, m_home.appSupportDir());
        UserDefaults(m_home.defaultsFile()).setBool(QStringLiteral("orvanta.onboarding.completed"), true);
        LaunchedProgram first(QStringLiteral(ORVANTA_EXECUTABLE), {},
                              m_home.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
        if (first.waitForFirstFrame() < 0)
            throw std::runtime_error("the first start over the history shows no frame:\n" + first.errorOutput().toStdString());
        idleFor(first, 2s);
    }

    // Gives the home under `root` (a LaunchHome's, or any folder) the same files.
    void copyInto(const QString &root) const
    {
        for (const QString &folder : keptFolders)
            copyTree(m_home.path(folder), root + QLatin1Char('/') + folder);
    }

private:
    LaunchHome m_home;
};

struct Figures
{
    std::vector<double> firstFrameMs;
    std::vector<double> guiCpuMs;
    std::vector<double> guiFaults;
    std::vector<double> processFaults;
    std::vector<double> peakAtFrameMiB;
    std::vector<double> peakSettledMiB;
    std::vector<double> residentSettledMiB;
};

// One kind of launch: a program, and whether its home holds the conversation.
struct Kind
{
    QString label;
    QString program;
    bool history = false;
};

bool launchOnce(const Kind &kind, const ReturningHome &returning, Figures &figures)
{
    const LaunchHome home;
    if (kind.history)
        returning.copyInto(home.root());
    LaunchedProgram launched(kind.program, {}, home.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
    const double ms = launched.waitForFirstFrame();
    if (ms < 0) {
        std::fprintf(stderr, "%s: no first frame\n%s\n", qPrintable(kind.label), launched.errorOutput().constData());
        return false;
    }
    figures.firstFrameMs.push_back(ms);
    figures.guiCpuMs.push_back(double(launched.firstFrameGuiCost().cpuNs) / 1e6);
    figures.guiFaults.push_back(double(launched.firstFrameGuiCost().minorFaults + launched.firstFrameGuiCost().majorFaults));
    figures.processFaults.push_back(double(launched.firstFrameFaults()));
    figures.peakAtFrameMiB.push_back(launched.peakRssMiB());
    idleFor(launched, 2s);
    figures.peakSettledMiB.push_back(launched.peakRssMiB());
    figures.residentSettledMiB.push_back(launched.rssMiB());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const ReturningHome returning(conversation());
    // For profiling by hand: `startup_bench --write-home <folder>` writes the 500-message home
    // (HOME and the XDG folders as "home", "data", "config", "cache" and "state" under the
    // folder) and ends.
    if (argc > 2 && qstrcmp(argv[1], "--write-home") == 0) {
        returning.copyInto(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    int rounds = 10;
    QString against;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--against") == 0 && i + 1 < argc)
            against = QString::fromLocal8Bit(argv[++i]);
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }

    std::vector<Kind> kinds{{QStringLiteral("bare Controls window"), QStringLiteral(BARE_WINDOW)},
                            {QStringLiteral("Orvanta, fresh home"), QStringLiteral(ORVANTA_EXECUTABLE)},
                            {QStringLiteral("Orvanta, 500 messages"), QStringLiteral(ORVANTA_EXECUTABLE), true}};
    if (!against.isEmpty()) {
        kinds.push_back({QStringLiteral("against, fresh home"), against});
        kinds.push_back({QStringLiteral("against, 500 messages"), against, true});
    }
    std::vector<Figures> figures(kinds.size());
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another kind, so that none always follows the same one.
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const std::size_t kind = (std::size_t(round) + k) % kinds.size();
            if (!launchOnce(kinds[kind], returning, figures[kind]))
                return 1;
        }
    }

    const Figures &bare = figures.front();
    const double bareMs = median(bare.firstFrameMs);
    const double bareCpu = median(bare.guiCpuMs);
    const double bareRss = median(bare.peakAtFrameMiB);
    std::printf("Start-up, %d launches each, medians (offscreen, software renderer, private homes)\n", rounds);
    std::printf("%-24s %9s %6s %11s %6s %9s %9s %9s %6s %9s %9s\n", "", "frame ms", "ratio", "GUI CPU ms", "ratio",
                "GUI flt", "all flt", "peak MiB", "ratio", "+2 s peak", "+2 s RSS");
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const Figures &f = figures[k];
        const double ms = median(f.firstFrameMs);
        const double cpu = median(f.guiCpuMs);
        const double rss = median(f.peakAtFrameMiB);
        std::printf("%-24s %9.1f %5.2fx %11.1f %5.2fx %9.0f %9.0f %9.1f %5.2fx %9.1f %9.1f\n", qPrintable(kinds[k].label),
                    ms, ms / bareMs, cpu, cpu / bareCpu, median(f.guiFaults), median(f.processFaults), rss, rss / bareRss,
                    median(f.peakSettledMiB), median(f.residentSettledMiB));
        std::printf("%-24s %9s min %.1f max %.1f; GUI CPU min %.1f max %.1f\n", "", "",
                    *std::min_element(f.firstFrameMs.begin(), f.firstFrameMs.end()),
                    *std::max_element(f.firstFrameMs.begin(), f.firstFrameMs.end()),
                    *std::min_element(f.guiCpuMs.begin(), f.guiCpuMs.end()),
                    *std::max_element(f.guiCpuMs.begin(), f.guiCpuMs.end()));
    }
    return 0;
}
