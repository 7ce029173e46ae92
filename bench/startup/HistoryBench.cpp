// How the stored conversation is read, at the sizes a history may come in, beside the
// 500-message history the app itself writes:
//   500 messages             the conversation the app keeps (as in startup_bench)
//   300,000 messages         a file some other writer left, ~600 times what the app keeps
//   one 200 MB message       a single message far past what one reading takes whole
//
// Three figures for each:
// 1. The store alone (ChatHistoryStore::read, in a child process of its own): wall and CPU time,
//    page faults, and the resident memory it added.
// 2. The real executable launched over a home holding the history (offscreen, software
//    renderer, a refused engine port): launch to first rendered frame and peak resident memory
//    at that frame, medians over the rounds, each with its ratio to the 500-message home.
// 3. The application object in a process of this bench's own, over the same home: the longest
//    gap of a 5 ms timer on the GUI thread from the first frame to three seconds after it, and
//    how many messages the window opened on.
//
// Run: build/bench/startup/history_bench [rounds]   (5 rounds by default)
#include "LaunchProbe.h"

#include "AppModel.h"
#include "ChatMessageList.h"
#include "OrvantaApp.h"

#include "conversation/ChatHistoryStore.h"
#include "json/Json.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <ctime>
#include <map>

#include <sys/resource.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

enum class Kind { Keeps500, Many300000, One200MB };
const Kind kinds[] = {Kind::Keeps500, Kind::Many300000, Kind::One200MB};

const char *label(Kind kind)
{
    switch (kind) {
    case Kind::Keeps500: return "500 messages";
    case Kind::Many300000: return "300,000 messages";
    case Kind::One200MB: return "one 200 MB message";
    }
    return "";
}

// Messages as people have them: short questions, answers of a few Markdown blocks.
QList<PersistedMessage> conversation(int count)
{
    QList<PersistedMessage> messages;
    messages.reserve(count);
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        const int turn = i / 2;
        const QString text = user
            ? QStringLiteral("¿Cómo preparo el paso %1 del proyecto con Python y Docker?").arg(turn)
            : QStringLiteral("## Paso %1\nPrimero revisa que tengas **Python 3.11** y que `pip` funcione.\n\n"
                             "- Crea un entorno con `python -m venv .venv`\n- Actívalo antes de instalar nada\n\n"
                             "Con esto el paso %1 queda listo.")
                  .arg(turn);
        messages.append(PersistedMessage(QUuid::createUuid(), user ? QStringLiteral("user") : QStringLiteral("robot"), text,
                                         start.addSecs(i * 30), user ? std::nullopt : std::optional<qint64>(820 + i)));
    }
    return messages;
}

// The history file of each kind, written as another writer would: every message given.
void writeHistory(Kind kind, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    switch (kind) {
    case Kind::Keeps500:
        file.write(Json::encode(conversation(500)));
        break;
    case Kind::Many300000:
        file.write(Json::encode(conversation(300000)));
        break;
    case Kind::One200MB: {
        QList<PersistedMessage> around = conversation(4);
        QByteArray text = Json::encode(around);
        // The third message becomes 200 MB of prose with line breaks.
        const QByteArray prose = "El motor local responde con una explicación larga sobre el proyecto.\\n";
        const QByteArray marker = "\"text\":\"";
        qsizetype at = 0;
        for (int n = 0; n < 3; ++n)
            at = text.indexOf(marker, at) + marker.size();
        const qsizetype end = text.indexOf('"', at);
        file.write(text.left(at));
        for (qint64 written = 0; written < (qint64(200) << 20); written += prose.size())
            file.write(prose);
        file.write(text.mid(end));
        break;
    }
    }
}

// A home where the user has onboarded and started the app once before (the interface language
// and the settings settled), holding the history of `kind`.
class HistoryHome
{
public:
    HistoryHome()
    {
        ChatHistoryStore::save(conversation(500), m_settled.appSupportDir());
        UserDefaults(m_settled.defaultsFile()).setBool(QStringLiteral("orvanta.onboarding.completed"), true);
        LaunchedProgram first(QStringLiteral(ORVANTA_EXECUTABLE), {},
                              m_settled.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
        if (first.waitForFirstFrame() < 0)
            throw std::runtime_error("the settling start shows no frame:\n" + first.errorOutput().toStdString());
        idleFor(first, 2s);
        for (const Kind kind : kinds) {
            m_histories[kind] = std::make_unique<QTemporaryFile>();
            if (!m_histories[kind]->open())
                throw std::runtime_error("no temporary file");
            m_histories[kind]->close();
            writeHistory(kind, m_histories[kind]->fileName());
        }
    }

    // A home of its own under `home`, with the history of `kind`.
    void fill(const LaunchHome &home, Kind kind) const
    {
        for (const QString &folder : {QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                      QStringLiteral("cache"), QStringLiteral("state")})
            copyTree(m_settled.path(folder), home.path(folder));
        const QString history = home.appSupportDir() + QStringLiteral("/chat_history.json");
        QFile::remove(history);
        if (!QFile::copy(m_histories.at(kind)->fileName(), history))
            throw std::runtime_error("cannot copy the history");
    }

    QString historyFile(Kind kind) const { return m_histories.at(kind)->fileName(); }

private:
    static void copyTree(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString copy = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QFile::copy(file, copy);
        }
    }

    LaunchHome m_settled;
    std::map<Kind, std::unique_ptr<QTemporaryFile>> m_histories;
};

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double statusMiB(const char *field)
{
    return double(statusField(readProcFile(QStringLiteral("/proc/self/status")), field)) / 1024.0;
}

// Child: reads the history in `folder` once and prints its figures.
int readOnce(const QString &folder)
{
    const double rss = statusMiB("VmRSS");
    const long faults = minorFaults();
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    const ChatHistoryStore::Reading reading = ChatHistoryStore::read(folder);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.1f %.1f %ld %.1f %lld %lld\n", ms, cpuMs() - cpu, minorFaults() - faults, statusMiB("VmHWM") - rss,
                qint64(reading.messages.size()), qint64(reading.shortened.size()));
    return 0;
}

// Child: the application object over the home this process was given, timed on its GUI thread.
int timeTheApp(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QElapsedTimer clock;
    clock.start();

    OrvantaApp::Options options;
    options.trayAvailable = [] { return false; };
    options.exitProcess = [](int) {};
    OrvantaApp orvanta(options);

    double firstFrameMs = -1;
    double longestGapMs = 0;
    qint64 last = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (firstFrameMs >= 0 && last > 0)
            longestGapMs = std::max(longestGapMs, double(now - last) / 1e6);
        last = now;
        if (firstFrameMs >= 0 && double(now) / 1e6 > firstFrameMs + 3000)
            QCoreApplication::exit(0);
    });
    ticks.start(5);
    if (!orvanta.start())
        return 1;
    QObject::connect(orvanta.mainWindow(), &QQuickWindow::frameSwapped, [&] {
        if (firstFrameMs < 0) {
            firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            last = clock.nsecsElapsed();
        }
    });
    app.exec();
    std::printf("%.1f %.1f %lld\n", firstFrameMs, longestGapMs, qint64(orvanta.model().messages()->count()));
    std::fflush(stdout);
    ::_exit(0);
}

QList<QByteArray> runChild(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(300000))
        throw std::runtime_error("the child did not end");
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || figures.size() < 3)
        throw std::runtime_error("the child failed:\n" + child.readAllStandardError().toStdString());
    return figures;
}

struct Figures
{
    std::vector<double> firstFrameMs;
    std::vector<double> peakAtFrameMiB;
    std::vector<double> longestGapMs;
    std::vector<double> inProcessFrameMs;
    qint64 shown = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--read") == 0) {
        QCoreApplication app(argc, argv);
        return readOnce(QString::fromLocal8Bit(argv[2]));
    }
    if (argc > 1 && qstrcmp(argv[1], "--app") == 0)
        return timeTheApp(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const HistoryHome homes;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(deadPort());

    std::printf("Reading the stored history alone (ChatHistoryStore::read, a process of its own, warm page cache)\n");
    std::printf("%-22s %10s %10s %12s %14s %10s %10s\n", "", "wall ms", "CPU ms", "page faults", "RSS added MiB",
                "messages", "shortened");
    for (const Kind kind : kinds) {
        QTemporaryDir folder;
        QFile::copy(homes.historyFile(kind), folder.path() + QStringLiteral("/chat_history.json"));
        // Once to bring the file into the page cache, then measured.
        runChild({QStringLiteral("--read"), folder.path()}, QProcessEnvironment::systemEnvironment());
        QFile::remove(folder.path() + QStringLiteral("/chat_history.json"));
        QFile::copy(homes.historyFile(kind), folder.path() + QStringLiteral("/chat_history.json"));
        for (const QString &kept : QDir(folder.path()).entryList({QStringLiteral("chat_history.json.full-*")}))
            QFile::remove(folder.path() + QLatin1Char('/') + kept);
        const QList<QByteArray> f = runChild({QStringLiteral("--read"), folder.path()}, QProcessEnvironment::systemEnvironment());
        std::printf("%-22s %10s %10s %12s %14s %10s %10s\n", label(kind), f.value(0).constData(), f.value(1).constData(),
                    f.value(2).constData(), f.value(3).constData(), f.value(4).constData(), f.value(5).constData());
    }

    std::map<Kind, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const Kind kind = kinds[(round + k) % 3];
            Figures &f = figures[kind];
            {
                const LaunchHome home;
                homes.fill(home, kind);
                LaunchedProgram launched(QStringLiteral(ORVANTA_EXECUTABLE), {}, home.environment(address));
                const double ms = launched.waitForFirstFrame(120s);
                if (ms < 0) {
                    std::fprintf(stderr, "%s: no first frame\n%s\n", label(kind), launched.errorOutput().constData());
                    return 1;
                }
                f.firstFrameMs.push_back(ms);
                f.peakAtFrameMiB.push_back(launched.peakRssMiB());
            }
            {
                const LaunchHome home;
                homes.fill(home, kind);
                QProcessEnvironment env = home.environment(address);
                env.remove(QStringLiteral("QT_LOGGING_RULES"));
                const QList<QByteArray> timed = runChild({QStringLiteral("--app")}, env);
                f.inProcessFrameMs.push_back(timed.at(0).toDouble());
                f.longestGapMs.push_back(timed.at(1).toDouble());
                f.shown = timed.at(2).toLongLong();
            }
        }
    }

    const double baseMs = median(figures[Kind::Keeps500].firstFrameMs);
    const double baseRss = median(figures[Kind::Keeps500].peakAtFrameMiB);
    std::printf("\nThe real executable and the application object over each history, %d rounds, medians\n", rounds);
    std::printf("%-22s %14s %8s %14s %8s %18s %10s\n", "", "first frame ms", "ratio", "peak RSS MiB", "ratio",
                "longest gap ms", "messages");
    for (const Kind kind : kinds) {
        const Figures &f = figures[kind];
        const double ms = median(f.firstFrameMs);
        const double rss = median(f.peakAtFrameMiB);
        std::printf("%-22s %14.1f %7.2fx %14.1f %7.2fx %18.1f %10lld\n", label(kind), ms, ms / baseMs, rss, rss / baseRss,
                    median(f.longestGapMs), f.shown);
        std::printf("%-22s %14s max first frame %.1f, max gap %.1f\n", "", "",
                    *std::max_element(f.firstFrameMs.begin(), f.firstFrameMs.end()),
                    *std::max_element(f.longestGapMs.begin(), f.longestGapMs.end()));
    }
    return 0;
}
