#pragma once

#include "RunTask.h"
#include "TestHome.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace orvanta::test {

// Base fixture. Every test case runs in its own process with a fresh home from TestMain, so
// files written here never meet another test's.
class OrvantaTest : public ::testing::Test
{
protected:
    static QString home() { return TestHome::home(); }

    // Writes `content` to `path` (created with its folders); fails the test if it cannot.
    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    // The log file's lines after everything logged so far has been written.
    static QStringList logLines();

    // The permission bits of what stands at `path` (links not followed); -1 when nothing does.
    static int modeOf(const QString &path);
    // Runs `work` on a thread of its own and tells whether it finished by `deadline`: a call
    // that would block for ever fails the test instead of hanging it (its thread is left to the
    // end of the process).
    static bool finishesWithin(std::function<void()> work, std::chrono::milliseconds deadline = std::chrono::seconds(5));
};

} // namespace orvanta::test
