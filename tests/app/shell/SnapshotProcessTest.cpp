// `orvanta --snapshot` as the built executable runs it, offscreen in the test's home: its
// lines, exit status and pictures, what the pictures show in a fresh and in an onboarded home,
// that it writes nowhere but the test's folders and connects nowhere but loopback, and that a
// picture it cannot write ends it with an error instead of passing for success.
#include "SupervisorFixture.h"
#include "TestHome.h"
#include "TestHttpServer.h"

#include "OrvantaTheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

const QStringList pictureNames{QStringLiteral("orvanta-chat.png"), QStringLiteral("orvanta-app-preview.png")};

class SnapshotProcessTest : public SupervisorFixture
{
protected:
    struct Run
    {
        bool finished = false;
        int status = -1;
        QStringList out;
        QString err;
        QStringList watched;   // the preload library's notes
    };

    static QString outputFolder() { return TestHome::root() + QStringLiteral("/snapshots"); }
    static QString watchLog() { return TestHome::root() + QStringLiteral("/io-watch.log"); }

    // Never the real engine (a loopback port where every connection is refused, an empty
    // engine folder), the pictures in the test's folder, and the preload library watching.
    static QProcessEnvironment environment(const QString &folder = outputFolder())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(home() + QStringLiteral("/engines"));
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::deadPort()));
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), home() + QStringLiteral("/engines"));
        env.insert(QStringLiteral("ORVANTA_SNAPSHOT_DIR"), folder);
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTA_IO_WATCH));
        env.insert(QStringLiteral("ORVANTA_IO_WATCH_LOG"), watchLog());
        return env;
    }

    static Run snapshot(const QProcessEnvironment &env = environment())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANTA_EXECUTABLE), {QStringLiteral("--snapshot")});
        Run run;
        if (!process.waitForStarted(10000))
            return run;
        run.finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
        if (!run.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(process.readAllStandardError());
        QFile log(watchLog());
        if (log.open(QIODevice::ReadOnly))
            run.watched = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

    static void completeOnboarding()
    {
        const QString folder = TestHome::configHome() + QStringLiteral("/Pelmora/Orvanta");
        QDir().mkpath(folder);
        QFile defaults(folder + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"orvanta.onboarding.completed": true})");
    }

    // The picture's pixels are twice the screen's points: sampled at screen points.
    static QColor at(const QImage &picture, int x, int y) { return picture.pixelColor(2 * x, 2 * y); }
    static bool near(const QColor &a, const QColor &b, int tolerance = 3)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }
    // How much of a rectangle given in screen points is `color`, from 0 to 1.
    static double share(const QImage &picture, const QRect &points, const QColor &color)
    {
        const QRect pixels(2 * points.x(), 2 * points.y(), 2 * points.width(), 2 * points.height());
        int count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += near(picture.pixelColor(x, y), color) ? 1 : 0;
        }
        return double(count) / (pixels.width() * pixels.height());
    }
    static QColor over(const QColor &top, double alpha, const QColor &under)
    {
        return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha), top.greenF() * alpha + under.greenF() * (1 - alpha),
                                top.blueF() * alpha + under.blueF() * (1 - alpha));
    }

    // The lines, files and pictures of a successful run; the picture, once checked.
    static QImage expectPictures(const Run &run)
    {
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QRegularExpression line(QStringLiteral("^Exported snapshot via ImageRenderer: (\\S+) \\((\\d+) bytes\\)$"));
        EXPECT_EQ(run.out.size(), 3) << run.out.join(QLatin1Char('\n')).toStdString();
        if (run.out.size() != 3)
            return {};
        EXPECT_EQ(run.out.at(2), QStringLiteral("ALL SNAPSHOTS COMPLETED"));
        QList<QImage> pictures;
        for (int i = 0; i < 2; ++i) {
            const QRegularExpressionMatch match = line.match(run.out.at(i));
            EXPECT_TRUE(match.hasMatch()) << run.out.at(i).toStdString();
            EXPECT_EQ(match.captured(1), pictureNames.at(i));
            const QString path = QDir(outputFolder()).filePath(pictureNames.at(i));
            EXPECT_EQ(QFileInfo(path).size(), match.captured(2).toLongLong()) << path.toStdString();
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray("png"));
            const QImage picture = reader.read();
            EXPECT_EQ(picture.size(), QSize(2200, 1440));
            pictures.append(picture.convertToFormat(QImage::Format_RGB32));
        }
        EXPECT_TRUE(pictures.at(0) == pictures.at(1)) << "the two pictures differ";
        return pictures.at(0);
    }

    // The theme's colours where the screen shows its background: the sidebar below its tabs,
    // the top bar, and the conversation's still background at the top of the pane.
    static void expectThemeColours(const QImage &picture)
    {
        const QColor sidebar = over(OrvantaTheme::surface(), 0.95, OrvantaTheme::bg());
        EXPECT_GT(share(picture, QRect(10, 420, 190, 280), sidebar), 0.9);
        EXPECT_TRUE(near(at(picture, 600, 4), over(OrvantaTheme::surface(), 0.65, OrvantaTheme::bg())))
            << at(picture, 600, 4).name().toStdString();
        EXPECT_GT(share(picture, QRect(220, 47, 870, 3), OrvantaTheme::bg()), 0.8);
    }

    // A sanitizer build's runtime makes the folder its reports go to (log_path in ASAN_OPTIONS or
    // UBSAN_OPTIONS), each of its parents included: its writes, not the app's.
    static bool isSanitizerReportFolder(const QString &path)
    {
        for (const char *variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QString options = qEnvironmentVariable(variable);
            static const QRegularExpression separators(QStringLiteral("[ ,:\\t\\r\\n]+"));
            for (const QString &option : options.split(separators, Qt::SkipEmptyParts)) {
                if (!option.startsWith(QStringLiteral("log_path=/")))
                    continue;
                const QString folder = QFileInfo(option.mid(9)).path();
                if (folder == path || folder.startsWith(path + QLatin1Char('/')) || path.startsWith(folder + QLatin1Char('/')))
                    return true;
            }
        }
        return false;
    }

    static void expectStayedHome(const Run &run)
    {
        EXPECT_FALSE(run.watched.isEmpty()) << "the preload library noted nothing";
        const QString ours = QDir(TestHome::root()).canonicalPath() + QLatin1Char('/');
        const QRegularExpression loopback(QStringLiteral("^(127\\.\\d+\\.\\d+\\.\\d+:\\d+|\\[::1\\]:\\d+)$"));
        for (const QString &entry : run.watched) {
            const QString kind = entry.section(QLatin1Char(' '), 0, 0);
            const QString what = entry.section(QLatin1Char(' '), 1);
            if (kind == QStringLiteral("write")) {
                if (isSanitizerReportFolder(what))
                    continue;
                EXPECT_TRUE(what.startsWith(ours) || what.startsWith(TestHome::root() + QLatin1Char('/'))
                            || what.startsWith(QStringLiteral("/dev/")) || what.startsWith(QStringLiteral("/proc/")))
                    << entry.toStdString();
            } else if (kind == QStringLiteral("connect") || kind == QStringLiteral("sendto")) {
                EXPECT_TRUE(loopback.match(what).hasMatch()) << entry.toStdString();
            } else if (kind == QStringLiteral("resolve")) {
                EXPECT_TRUE(what == QStringLiteral("localhost") || loopback.match(what + QStringLiteral(":0")).hasMatch())
                    << entry.toStdString();
            }
        }
    }

    static void expectNoQmlWarning(const Run &run)
    {
        const QRegularExpression warning(QStringLiteral("\\.qml:\\d+|^qml:|QML"), QRegularExpression::MultilineOption);
        EXPECT_FALSE(warning.match(run.err).hasMatch()) << run.err.toStdString();
    }
};

// Where the onboarding card's "Get Started" button and the boot screen's download button sit,
// in screen points: each is filled with the ice colour.
const QRect onboardingButton(388, 181, 132, 28);
const QRect bootButton(538, 251, 235, 28);

TEST_F(SnapshotProcessTest, AFreshHomeGetsBothPicturesWithTheOnboardingOverTheSample)
{
    const Run run = snapshot();
    const QImage picture = expectPictures(run);
    ASSERT_FALSE(picture.isNull());
    expectThemeColours(picture);
    // Not onboarded here: the onboarding card heads the sample conversation.
    EXPECT_GT(share(picture, onboardingButton, OrvantaTheme::ice()), 0.6);
    EXPECT_LT(share(picture, bootButton, OrvantaTheme::ice()), 0.05);
    expectStayedHome(run);
    expectNoQmlWarning(run);
}

TEST_F(SnapshotProcessTest, AnOnboardedHomeShowsTheBootScreenOverTheSample)
{
    completeOnboarding();
    const Run run = snapshot();
    const QImage picture = expectPictures(run);
    ASSERT_FALSE(picture.isNull());
    expectThemeColours(picture);
    // Onboarded, and the sample model is never started: the engine is not ready, so the boot
    // screen heads the conversation.
    EXPECT_GT(share(picture, bootButton, OrvantaTheme::ice()), 0.6);
    EXPECT_LT(share(picture, onboardingButton, OrvantaTheme::ice()), 0.05);
    expectStayedHome(run);
    expectNoQmlWarning(run);
}

// A picture that cannot be written is named on standard error with the reason; no export line,
// no completion line, status 1. A folder that cannot be made stops even root.
TEST_F(SnapshotProcessTest, AFolderThatCannotBeMadeEndsWithAnErrorAndStatusOne)
{
    const QString blocker = TestHome::root() + QStringLiteral("/blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = blocker + QStringLiteral("/pictures");

    const Run run = snapshot(environment(folder));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.join(QLatin1Char('\n')).toStdString();
    for (const QString &name : pictureNames) {
        const QRegularExpression error(QStringLiteral("^Could not write snapshot %1 to %2: .+$")
                                           .arg(QRegularExpression::escape(name), QRegularExpression::escape(folder)),
                                       QRegularExpression::MultilineOption);
        EXPECT_TRUE(error.match(run.err).hasMatch()) << run.err.toStdString();
    }
}

TEST_F(SnapshotProcessTest, AReadOnlyFolderEndsWithAnErrorAndStatusOne)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    QDir().mkpath(outputFolder());
    ASSERT_TRUE(QFile::setPermissions(outputFolder(), QFile::ReadOwner | QFile::ExeOwner));

    const Run run = snapshot();
    QFile::setPermissions(outputFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("Could not write snapshot ")), 2) << run.err.toStdString();
    EXPECT_TRUE(QDir(outputFolder()).isEmpty());
}

} // namespace
