// The logs stay bounded: a full file becomes "<file>.1" (the user's alone) and a new one starts.
#include "log/LogRotation.h"
#include "log/OrvantaLog.h"
#include "platform/Paths.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class LogRotationTest : public OrvantaTest
{
protected:
    void TearDown() override { OrvantaLog::setRotationLimit(LogRotation::defaultLimit); }

    static QString folder() { return home() + QStringLiteral("/logs"); }
    static QString path() { return folder() + QStringLiteral("/some.log"); }
};

TEST_F(LogRotationTest, WhatIsRotatedAndWhatIsLeftAlone)
{
    enum Entry { Missing, File, Link, Fifo, Folder };
    const struct
    {
        const char *what;
        Entry entry;
        qint64 size;
        qint64 limit;
        qint64 incoming;
        bool rotated;
    } cases[] = {
        {"no file", Missing, 0, 100, 10, false},
        {"an empty file, whatever comes", File, 0, 100, 1000, false},
        {"room left for the line", File, 90, 100, 10, false},
        {"one byte too many", File, 91, 100, 10, true},
        {"already past the limit", File, 150, 100, 0, true},
        {"exactly full, nothing coming", File, 100, 100, 0, false},
        {"no limit", File, 500, 0, 10, false},
        {"a link is not followed", Link, 500, 100, 10, false},
        {"a FIFO is never touched", Fifo, 0, 1, 10, false},
        {"a folder is never touched", Folder, 0, 1, 10, false},
    };
    for (const auto &c : cases) {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QByteArray content(c.size, 'x');
        const QByteArray where = QFile::encodeName(path());
        switch (c.entry) {
        case Missing:
            break;
        case File:
            writeFile(path(), content);
            break;
        case Link:
            writeFile(folder() + QStringLiteral("/target.log"), content);
            ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/target.log"), path()));
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(where.constData(), 0600), 0);
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkpath(path()));
            break;
        }
        EXPECT_EQ(LogRotation::rotateIfFull(path(), c.limit, c.incoming), c.rotated) << c.what;
        EXPECT_EQ(QFileInfo::exists(LogRotation::previousFile(path())), c.rotated) << c.what;
        if (c.rotated) {
            EXPECT_FALSE(QFileInfo::exists(path())) << c.what;
            EXPECT_EQ(readFile(LogRotation::previousFile(path())), content) << c.what;
        } else if (c.entry == File) {
            EXPECT_EQ(readFile(path()), content) << c.what;
        }
    }
}

TEST_F(LogRotationTest, TheKeptGenerationReplacesTheOlderOneAndIsTheUsersAlone)
{
    QDir().mkpath(folder());
    writeFile(LogRotation::previousFile(path()), "oldest\n");
    writeFile(path(), "older\n");
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    ASSERT_TRUE(LogRotation::rotateIfFull(path(), 5, 1));
    EXPECT_EQ(LogRotation::previousFile(path()), path() + QStringLiteral(".1"));
    EXPECT_EQ(readFile(LogRotation::previousFile(path())), "older\n");
    EXPECT_EQ(modeOf(LogRotation::previousFile(path())), 0600);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(LogRotationTest, OrvantaLogStartsANewFileAtItsLimitAndLosesNoLine)
{
    EXPECT_EQ(OrvantaLog::rotationLimit(), 5 * 1024 * 1024);
    const qint64 limit = 1000;
    OrvantaLog::setRotationLimit(limit);

    // About 100 bytes a line: over three files' worth, so the file is rotated several times.
    const int count = 36;
    for (int i = 0; i < count; ++i)
        OrvantaLog::info(QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) + QString(30, QLatin1Char('.')));
    OrvantaLog::waitUntilWritten();

    const QString current = OrvantaLog::fileURL();
    const QString previous = current + QStringLiteral(".1");
    ASSERT_TRUE(QFileInfo::exists(previous));
    EXPECT_EQ(modeOf(current), 0600);
    EXPECT_EQ(modeOf(previous), 0600);
    EXPECT_LE(QFileInfo(current).size(), limit);
    EXPECT_LE(QFileInfo(previous).size(), limit);
    // Nothing beside them: one older generation is kept, no more.
    EXPECT_EQ(QDir(Paths::logDir()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("orvanta.log"), QStringLiteral("orvanta.log.1")}));

    // Whole lines, in order, the newest last: the kept file ends where the new one begins.
    const QList<QByteArray> older = readFile(previous).split('\n');
    const QList<QByteArray> newer = readFile(current).split('\n');
    ASSERT_TRUE(older.last().isEmpty());
    ASSERT_TRUE(newer.last().isEmpty());
    QStringList numbers;
    for (const QList<QByteArray> &lines : {older, newer}) {
        for (const QByteArray &line : lines.first(lines.size() - 1)) {
            const qsizetype at = line.indexOf(" line ");
            ASSERT_GE(at, 0) << line.toStdString();
            numbers.append(QString::fromUtf8(line.mid(at + 6, 3)));
        }
    }
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last(), QStringLiteral("%1").arg(count - 1, 3, 10, QLatin1Char('0')));
    for (qsizetype i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i].toInt(), numbers[i - 1].toInt() + 1) << i;
}

} // namespace
