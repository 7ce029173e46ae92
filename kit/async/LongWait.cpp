#include "async/LongWait.h"

namespace orvanta {

QThreadPool *LongWait::pool()
{
    // Deliberately leaked: a QThreadPool's destructor waits for its jobs.
    static QThreadPool *const instance = [] {
        auto *threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("orvanta-long-wait"));
        threads->setMaxThreadCount(maxThreads);
        return threads;
    }();
    return instance;
}

} // namespace orvanta
