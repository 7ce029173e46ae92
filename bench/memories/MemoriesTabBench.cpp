// What opening the Memories tab over a large vault costs the app's memory: the whole app (its
// application object, model and main window, as the executable builds them) in a private home
// whose vault holds N memory notes, offscreen. Resident memory with the chat screen shown, the
// peak while the tab reads its notes, and the resident memory once the tab has settled and
// again after going back to the chat tab.
//
// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/memories/memories_tab_bench [notes]
//      (10,000 notes by default)
#include "MemoryNotes.h"

#include "BenchHome.h"

#include "AppModelOptions.h"
#include "NavTab.h"
#include "OrvantaApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;

namespace {

double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Lets the event loop run for `milliseconds`, or until `done` holds.
template<typename Done>
bool runUntil(int milliseconds, Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside exec() nothing deletes what was scheduled for deletion: do it here, as the
        // app's event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(5);
    }
    return true;
}

// What the heap holds in live blocks, every arena together: resident memory less what the
// allocator keeps free.
double liveHeapMiB()
{
#if defined(__GLIBC__)
    return double(mallinfo2().uordblks) / (1 << 20);
#else
    return 0;
#endif
}

int fail(const char *why)
{
    std::fprintf(stderr, "memories_tab_bench: %s\n", why);
    return 1;
}

void settle(int milliseconds)
{
    runUntil(milliseconds, [] { return false; });
}

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    const int notes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    // Never an engine: an address nothing listens on and an empty engine folder.
    qputenv("ORVANTA_ENGINE_ADDRESS", "127.0.0.1:9");
    qputenv("ORVANTA_ENGINE_DIRS", qgetenv("HOME") + "/no-engines");

    // As the executable starts.
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const qint64 bytes = bench::writeMemoryNotes(notes);

    OrvantaApp::Options options;
    options.trayAvailable = [] { return false; };
    options.exitProcess = [](int status) { std::exit(status); };
    OrvantaApp orvanta(std::move(options));
    if (!orvanta.start())
        return fail("the window cannot be loaded");
    QQuickWindow *window = orvanta.mainWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return fail("the window was never shown");
    settle(3000);
    QQuickItem *screen = window->findChild<QQuickItem *>(QStringLiteral("chatScreen"));
    if (!screen)
        return fail("no chat screen");
    const double before = statusMiB("VmRSS:");
    const double liveBefore = liveHeapMiB();
    const double peakBefore = statusMiB("VmHWM:");

    QElapsedTimer clock;
    clock.start();
    screen->setProperty("tab", int(NavTab::Memories));
    const auto browser = [&] { return window->findChild<QObject *>(QStringLiteral("memoriesBrowser")); };
    const bool loaded = runUntil(120000, [&] {
        QObject *b = browser();
        return b && !b->property("loading").toBool() && b->property("memoryCount").toInt() > 0;
    });
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    if (!loaded)
        return fail("the notes were never listed");
    const int shown = browser()->property("memoryCount").toInt();
    settle(3000);
    const double settled = statusMiB("VmRSS:");
    const double liveSettled = liveHeapMiB();
    const double peak = statusMiB("VmHWM:");

    screen->setProperty("tab", int(NavTab::Chat));
    settle(3000);
    const double back = statusMiB("VmRSS:");

    std::printf("Memories tab over %d notes (%.1f MiB of files), %d listed, read in %.0f ms\n", notes,
                double(bytes) / (1 << 20), shown, loadMs);
    std::printf("  resident before %.1f MiB (peak so far %.1f)\n", before, peakBefore);
    std::printf("  peak while reading %.1f MiB\n", peak);
    std::printf("  resident with the tab settled %.1f MiB (%.2fx before)\n", settled, settled / before);
    std::printf("  live heap before %.1f MiB, with the tab settled %.1f MiB\n", liveBefore, liveSettled);
    std::printf("  resident back on the chat tab %.1f MiB (%.2fx before)\n", back, back / before);
    std::fflush(stdout);
    orvanta.terminate(0);
    return 0;
}
