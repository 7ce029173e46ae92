#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace orvanta {

// The process-wide pool for blocking waits that can last long: starting or restarting the
// engine (up to about two minutes), its health probe, systemctl. They never run on the GUI
// thread, nor on Qt's global pool, whose destruction at exit would wait for them.
//
// This pool is never destroyed, so quitting does not wait behind a 25 s engine start. A job
// must therefore hold everything it needs by value (a copy of the supervisor, never `this`).
//
//   auto probing = LongWait::run([supervisor] { return supervisor.probe(); });
//   const EngineProbe probe = co_await probing;
//
// (the future in a variable first: a capturing lambda inside a co_await expression has its
// captures destroyed twice under g++ 12).
class LongWait
{
public:
    LongWait() = delete;

    // Jobs beyond this many wait for a free thread; each engine boot holds one.
    static constexpr int maxThreads = 16;

    static QThreadPool *pool();

    template<typename Job>
    static auto run(Job job)
    {
        return QtConcurrent::run(pool(), std::move(job));
    }
};

} // namespace orvanta
