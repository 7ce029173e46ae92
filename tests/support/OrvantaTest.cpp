#include "OrvantaTest.h"

#include "log/OrvantaLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace orvanta::test {

void OrvantaTest::writeFile(const QString &path, const QByteArray &content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray OrvantaTest::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int OrvantaTest::modeOf(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool OrvantaTest::finishesWithin(std::function<void()> work, std::chrono::milliseconds deadline)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(deadline) == std::future_status::ready;
}

QStringList OrvantaTest::logLines()
{
    OrvantaLog::waitUntilWritten();
    const QString text = QString::fromUtf8(readFile(OrvantaLog::fileURL()));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace orvanta::test
