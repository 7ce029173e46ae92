// What showing the transcript of a long conversation costs the window's thread: the whole app
// (its application object, model and main window, as the executable builds them) in a private
// home, offscreen, with frames at a screen's pace. Its vault holds a note of 2 turns, of 200 and
// of 1,000 turns of 1,500 characters, and one whose reply is a single line of 8 MiB.
//
// For each note, twice: selecting its card in the Memories tab (another note shown before), and
// opening the tab with it as the newest note (so that it is shown at once). Each is timed from
// the click or the tab change until the note's transcript is shown and cut where its lines start
// (every long line cut at the pane's width) and a frame drawn after that: the GUI thread's CPU
// time, and the longest the GUI thread went without running a 5 ms timer. Both are printed
// against the 2-turn note's in the same run (medians of the repetitions).
//
// With `--64mib`, a note of exactly 64 MiB, the largest the reader keeps (one line), is also
// listed (the tab opened beside it) and selected: until its transcript shows, and over the next
// 10 s while its line is cut.
//
// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/memories/memory_transcript_bench [repetitions] [--64mib]
#include "AppBench.h"
#include "BenchHome.h"
#include "MemoryNotes.h"

#include "AppModelOptions.h"
#include "MemoriesBrowser.h"
#include "MemoryTranscriptRows.h"
#include "NavTab.h"
#include "OrvantaApp.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

struct Note
{
    const char *name;
    QString file;
    QString title;
    int turns;
    qsizetype turnLength;      // of every turn; 0: a question and one reply of `replyBytes`
    qsizetype replyBytes = 0;
    bool wholeNote = false;    // `replyBytes` is the whole note's size
};

// Prose of `length` characters: words of the two languages a note is written in, a line break
// now and then when `lines`; one line otherwise.
QString prose(qsizetype length, bool lines, int seed)
{
    static const QStringList words = {
        QStringLiteral("configuración"), QStringLiteral("the"), QStringLiteral("engine"), QStringLiteral("memoria"),
        QStringLiteral("a"), QStringLiteral("contenedor"), QStringLiteral("vector"), QStringLiteral("búsqueda"),
        QStringLiteral("of"), QStringLiteral("índice"), QStringLiteral("Kavrin"), QStringLiteral("runs"),
        QStringLiteral("locally,"), QStringLiteral("y"), QStringLiteral("guarda"), QStringLiteral("notas."),
    };
    QString text;
    text.reserve(length + 16);
    quint32 state = quint32(seed) * 2654435761u + 1;
    int sinceBreak = 0;
    while (text.size() < length) {
        state = state * 1664525u + 1013904223u;
        if (!text.isEmpty())
            text += lines && ++sinceBreak > 60 && (state >> 28) == 0 ? (sinceBreak = 0, QLatin1Char('\n')) : QLatin1Char(' ');
        text += words.at(int((state >> 16) % quint32(words.size())));
    }
    text.truncate(length);
    return text.trimmed();
}

QByteArray noteText(const Note &note, const QDateTime &created)
{
    QString text = QStringLiteral("---\ntype: memory\ntitle: \"") + note.title + QStringLiteral("\"\ncreated: ")
        + created.toString(Qt::ISODate) + QStringLiteral("\nturns: 0\n---\n\n# ") + note.title
        + QStringLiteral("\n\n## 🌐 Key Concepts (Knowledge Graph)\n- [[Kavrin]]\n\n## 💬 Conversation Transcript\n\n");
    if (note.replyBytes > 0) {
        text += QStringLiteral("### **User**\n") + prose(200, false, 1) + QStringLiteral("\n\n### **Orvanta**\n");
        QByteArray bytes = text.toUtf8();
        // One line of words of exactly the size, in ASCII so that bytes and characters agree.
        const qsizetype length = note.wholeNote ? note.replyBytes - bytes.size() - 1 : note.replyBytes;
        QByteArray reply;
        reply.reserve(length + 16);
        quint32 state = 7;
        static const char *const ascii[] = {"the", "engine", "runs", "locally", "and", "keeps", "notes", "of", "a",
                                            "vector", "index", "search", "Kavrin", "memory", "configuration"};
        while (reply.size() < length) {
            state = state * 1664525u + 1013904223u;
            if (!reply.isEmpty())
                reply += ' ';
            reply += ascii[(state >> 16) % 15];
        }
        reply.truncate(length);
        if (reply.endsWith(' '))
            reply.back() = 'x';
        bytes += reply;
        bytes += "\n";
        return bytes;
    }
    for (int i = 0; i < note.turns; ++i)
        text += (i % 2 == 0 ? QStringLiteral("### **User**\n") : QStringLiteral("### **Orvanta**\n"))
            + prose(note.turnLength, true, i) + QStringLiteral("\n\n");
    return text.toUtf8();
}

QDateTime day(int d)
{
    return QDateTime(QDate(2026, 3, d), QTime(12, 0), QTimeZone::utc());
}

void writeNote(const Note &note, const QDateTime &created)
{
    QByteArray bytes = noteText(note, created);
    bench::writeFile(bench::memoryNotesFolder() + QLatin1Char('/') + note.file, bytes);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int fail(const char *why)
{
    std::fprintf(stderr, "memory_transcript_bench: %s\n", why);
    return 1;
}

class Run
{
public:
    explicit Run(QQuickWindow *window)
        : m_window(window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; });
    }

    // The tab's browser (a new one at each visit), looked for only when the last one is gone.
    MemoriesBrowser *browser()
    {
        if (!m_browser)
            m_browser = m_window->findChild<MemoriesBrowser *>(QStringLiteral("memoriesBrowser"));
        return m_browser;
    }

    // Whether `file` is shown, its transcript whole and cut.
    bool shown(const QString &file)
    {
        MemoriesBrowser *b = browser();
        if (!b || b->loading() || !b->selectedMemoryId().endsWith(QLatin1Char('/') + file))
            return false;
        const MemoryTranscriptRows *rows = b->transcript();
        return !rows->reading() && !rows->cutting() && rows->rowCount() > 0 && rows->textWidth() > 0;
    }

    struct Cost
    {
        double cpuMs = 0;
        double longestGapMs = 0;
        double wallMs = 0;
        double rowsMs = 0;   // until the first rows of the transcript were there
    };

    // Runs the event loop until `done` holds, looking every 16 ms (and after each event that
    // wakes the loop up); false after `deadline`.
    template<typename Done>
    static bool waitFor(Done done, std::chrono::milliseconds deadline)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer look;
        look.setInterval(16);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        look.start();
        loop.exec();
        return done();
    }

    // Does `act`, then runs the event loop until `done` holds and a frame was drawn after it.
    template<typename Act, typename Done>
    Cost measure(Act act, Done done, std::chrono::milliseconds deadline = 120s)
    {
        bench::StallWatch stalls;
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadSeconds();
        act();
        double rowsMs = -1;
        const bool shown = waitFor(
            [&] {
                if (rowsMs < 0 && browser() && !browser()->transcript()->reading() && browser()->transcript()->rowCount() > 0)
                    rowsMs = double(wall.nsecsElapsed()) / 1e6;
                return done();
            },
            deadline);
        if (!shown)
            qFatal("never shown");
        // What is still to draw is drawn (a window with nothing new draws nothing).
        const qint64 frames = m_frames;
        m_window->update();
        if (!waitFor([&] { return m_frames > frames; }, 10s))
            qFatal("no frame after");
        return {(bench::threadSeconds() - start) * 1e3, stalls.longestMs(), double(wall.nsecsElapsed()) / 1e6, rowsMs};
    }

    void clickCard(const QString &file)
    {
        if (QQuickItem *card = cardOf(m_window->contentItem(), QLatin1Char('/') + file)) {
            const QPointF at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            return;
        }
        qFatal("no card for %s", qPrintable(file));
    }

    // The card of the note whose path ends in `ending`, among the items on screen (a list's
    // rows are its items' children, not its objects').
    static QQuickItem *cardOf(QQuickItem *item, const QString &ending)
    {
        if (item->objectName() == QLatin1String("memoryCard") && item->isVisible()
            && item->property("memoryId").toString().endsWith(ending))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *card = cardOf(child, ending))
                return card;
        }
        return nullptr;
    }

    static void settle(std::chrono::milliseconds time)
    {
        waitFor([] { return false; }, time);
    }

    // The window thread's CPU time per second while nothing happens, as measure() sees it (its
    // timers included): what a longer wait costs on top of the work itself.
    static double idleMsPerSecond()
    {
        bench::StallWatch stalls;
        const double start = bench::threadSeconds();
        settle(3s);
        return (bench::threadSeconds() - start) * 1e3 / 3;
    }

private:
    QQuickWindow *m_window;
    QPointer<MemoriesBrowser> m_browser;
    qint64 m_frames = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    bench::useScreenLikeEnvironment();
    int repetitions = 3;
    bool huge = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--64mib") == 0)
            huge = true;
        else
            repetitions = std::max(1, std::atoi(argv[i]));
    }
    // Never an engine: an address nothing listens on and an empty engine folder.
    qputenv("ORVANTA_ENGINE_ADDRESS", "127.0.0.1:9");
    qputenv("ORVANTA_ENGINE_DIRS", qgetenv("HOME") + "/no-engines");

    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const std::vector<Note> notes = {
        {"2 turns", QStringLiteral("two.md"), QStringLiteral("Two turns"), 2, 1500},
        {"200 turns", QStringLiteral("two-hundred.md"), QStringLiteral("Two hundred turns"), 200, 1500},
        {"1,000 turns", QStringLiteral("thousand.md"), QStringLiteral("A thousand turns"), 1000, 1500},
        {"8 MiB turn", QStringLiteral("eight-mib.md"), QStringLiteral("An 8 MiB reply"), 2, 0, qsizetype(8) << 20},
    };
    const Note start{"start", QStringLiteral("start.md"), QStringLiteral("Where each selection starts"), 2, 200};
    const Note largest{"64 MiB note", QStringLiteral("sixty-four-mib.md"), QStringLiteral("The largest note"), 2, 0,
                       qsizetype(64) << 20, true};
    auto writeVault = [&](const Note *newest) {
        QDir(bench::memoryNotesFolder()).removeRecursively();
        for (std::size_t i = 0; i < notes.size(); ++i)
            writeNote(notes[i], day(2 + int(i)));
        writeNote(start, day(newest ? 1 : 20));
        if (newest)
            writeNote(*newest, day(25));
    };
    writeVault(nullptr);

    OrvantaApp::Options options;
    options.trayAvailable = [] { return false; };
    options.exitProcess = [](int status) { std::exit(status); };
    OrvantaApp orvanta(std::move(options));
    if (!orvanta.start())
        return fail("the window cannot be loaded");
    QQuickWindow *window = orvanta.mainWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return fail("the window was never shown");
    Run::settle(3s);
    QQuickItem *screen = window->findChild<QQuickItem *>(QStringLiteral("chatScreen"));
    if (!screen)
        return fail("no chat screen");
    Run run(window);

    // Each measure, and the same less what as long a wait costs with nothing to do.
    struct Series
    {
        std::vector<double> cpu, net, gap, rows, wall;
        void add(const Run::Cost &cost, double idlePerSecond)
        {
            cpu.push_back(cost.cpuMs);
            net.push_back(cost.cpuMs - idlePerSecond * cost.wallMs / 1e3);
            gap.push_back(cost.longestGapMs);
            rows.push_back(cost.rowsMs);
            wall.push_back(cost.wallMs);
        }
    };
    std::vector<Series> selecting(notes.size()), opening(notes.size());

    // Selecting: the tab is open on the note each selection starts from.
    screen->setProperty("tab", int(NavTab::Memories));
    if (!Run::waitFor([&] { return run.shown(start.file); }, 60s))
        return fail("the notes were never listed");
    Run::settle(1s);
    const double idle = Run::idleMsPerSecond();
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            run.clickCard(start.file);
            if (!Run::waitFor([&] { return run.shown(start.file); }, 60s))
                return fail("the first note never came back");
            Run::settle(500ms);
            selecting[i].add(run.measure([&] { run.clickCard(notes[i].file); }, [&] { return run.shown(notes[i].file); }),
                             idle);
        }
    }

    // Opening the tab with the note as the newest: it is shown as the tab comes up.
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            screen->setProperty("tab", int(NavTab::Chat));
            writeVault(&notes[i]);
            Run::settle(1s);
            const QString file = notes[i].file;
            opening[i].add(run.measure([&] { screen->setProperty("tab", int(NavTab::Memories)); },
                                       [&] { return run.shown(file); }),
                           idle);
        }
    }

    std::printf("Memory transcripts: window-thread CPU (less %.1f ms a second, what waiting costs with nothing to do)\n"
                "and the longest gap between its turns, medians of %d, against the 2-turn note's\n",
                idle, repetitions);
    std::printf("%-12s | %-41s | %-41s\n", "note", "selecting its card", "opening the tab on it");
    auto column = [](const Series &series, const Series &base) {
        const double net = median(series.net), gap = median(series.gap);
        return QString::asprintf("cpu %6.1f ms %5.2fx, gap %5.1f ms %5.2fx", net, net / median(base.net), gap,
                                 gap / median(base.gap));
    };
    for (std::size_t i = 0; i < notes.size(); ++i)
        std::printf("%-12s | %s | %s\n", notes[i].name, qPrintable(column(selecting[i], selecting[0])),
                    qPrintable(column(opening[i], opening[0])));
    std::printf("\n%-12s | %-41s | %-41s\n", "", "selecting: raw cpu, rows shown, all cut", "opening: raw cpu, rows shown, all cut");
    auto raw = [](const Series &series) {
        return QString::asprintf("%6.1f ms, after %5.0f ms and %5.0f ms", median(series.cpu), median(series.rows),
                                 median(series.wall));
    };
    for (std::size_t i = 0; i < notes.size(); ++i)
        std::printf("%-12s | %-41s | %-41s\n", notes[i].name, qPrintable(raw(selecting[i])), qPrintable(raw(opening[i])));
    std::fflush(stdout);

    if (huge) {
        screen->setProperty("tab", int(NavTab::Chat));
        writeVault(nullptr);
        writeNote(largest, day(1));
        if (QFileInfo(bench::memoryNotesFolder() + QLatin1Char('/') + largest.file).size() != qint64(64) << 20)
            return fail("the 64 MiB note is not 64 MiB");
        Run::settle(1s);
        const Run::Cost listed = run.measure([&] { screen->setProperty("tab", int(NavTab::Memories)); },
                                             [&] { return run.shown(start.file); });
        Run::settle(1s);
        auto rowsShown = [&] {
            MemoriesBrowser *b = run.browser();
            return b && b->selectedMemoryId().endsWith(largest.file) && !b->transcript()->reading()
                && b->transcript()->rowCount() > 0;
        };
        const Run::Cost opened = run.measure([&] { run.clickCard(largest.file); }, rowsShown);
        bench::StallWatch stalls;
        const double cpu = bench::threadSeconds();
        Run::settle(10s);
        const double cuttingCpu = (bench::threadSeconds() - cpu) * 1e3;
        MemoryTranscriptRows *rows = run.browser()->transcript();
        std::printf("64 MiB note beside the others: the tab lists them after %.0f ms, window-thread CPU %.1f ms (%.1f less"
                    " waiting), longest gap %.1f ms\n",
                    listed.wallMs, listed.cpuMs, listed.cpuMs - idle * listed.wallMs / 1e3, listed.longestGapMs);
        std::printf("64 MiB note: shown after %.0f ms, window-thread CPU %.1f ms (%.1f less waiting), longest gap %.1f ms"
                    " (%d rows);\n  the next 10 s, its line being cut: CPU %.1f ms (%.1f less waiting), longest gap %.1f ms, %s\n",
                    opened.wallMs, opened.cpuMs, opened.cpuMs - idle * opened.wallMs / 1e3, opened.longestGapMs,
                    rows->rowCount(), cuttingCpu, cuttingCpu - idle * 10, stalls.longestMs(),
                    rows->cutting() ? "still cutting" : "cut");
        std::fflush(stdout);
    }
    orvanta.terminate(0);
    return 0;
}
