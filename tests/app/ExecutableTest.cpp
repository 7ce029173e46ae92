// The real executable, started as a user would start it (offscreen here), shows its window.
#include "OrvantaTest.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace {

class ExecutableTest : public OrvantaTest
{
protected:
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QProcess m_process;
};

TEST_F(ExecutableTest, TheWindowShowsAtStartAndDraws)
{
    // No engine anywhere: a port that refuses every connection, and an empty engine folder.
    const QString engineDirs = home() + QStringLiteral("/no-engine");
    ASSERT_TRUE(QDir().mkpath(engineDirs));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::deadPort()));
    environment.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), engineDirs);
    environment.insert(QStringLiteral("ORVANTA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(ORVANTA_EXECUTABLE_PATH));

    QByteArray output;
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [&] { output += m_process.readAllStandardOutput(); });
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted(10000)) << m_process.errorString().toStdString();

    // Nothing draws a frame for a window that is not shown.
    EXPECT_TRUE(waitUntil([&] { return output.contains("orvanta: first frame\n") || m_process.state() == QProcess::NotRunning; },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(output.contains("orvanta: first frame\n")) << output.toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);
    const QByteArray errors = m_process.readAllStandardError();
    EXPECT_FALSE(errors.contains("qrc:/")) << errors.toStdString();   // no QML warning
}

} // namespace
