// The main() of every test executable. Each test case runs in its own process (CTest runs
// one case per invocation), and the process gets its own home before Qt starts.
#include "MessageGuard.h"
#include "TestHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The application object matches what the executable links (tests/CMakeLists.txt picks the kind):
// where Qt Widgets is linked, Qt's headers take qApp for a QApplication, and QTest's mouse and key
// helpers call through it.
#if defined(ORVANTA_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(ORVANTA_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    // Offscreen even when started by hand or by test discovery outside scripts/test.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    orvanta::test::TestHome::install();
    orvanta::test::MessageGuard::install();
    int result = 0;
    {
        TestApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_TEST_VERSION));
        result = RUN_ALL_TESTS();
    }
    orvanta::test::TestHome::removeAll();
    // As the app does when it quits: work still running on the long-wait pool (an engine start a
    // test left behind) must not meet the exit handlers tearing down what it uses.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
