/*
 * These tests cover OrvantaLog end to end: how a breadcrumb message is built, how each level
 * writes one line with the call site, the event and error hooks, the log file's creation and
 * permissions, control-character escaping, ordering across threads, and lines logged just before
 * the program exits. Every test reads back what was written through logLines() from the
 * OrvantaTest fixture and splits each line with parse. Some hooks capture a test's stack variables
 * by reference, so TearDown clears both hooks before the next test logs anything.
 */
#include "log/OrvantaLog.h"
#include "log/PIIScrubber.h"
#include "platform/Paths.h"

#include "LogRecords.h"
#include "OrvantaTest.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class OrvantaLogTest : public OrvantaTest
{
protected:
    // Without this reset, a later test's error or event would call a lambda whose captured locals
    // no longer exist.
    void TearDown() override
    {
        OrvantaLog::setOnError(nullptr);
        OrvantaLog::setOnEvent(nullptr);
    }

    // "[time] [LEVEL] file:line message" split into its parts.
    using Line = test::LogRecord;
    // A line that fails to parse records a non-fatal failure showing the raw text, then yields an
    // empty Line, so the test goes on and its field comparisons also fail.
    static Line parse(const QString &text)
    {
        const std::optional<Line> line = test::parseLogLine(text);
        EXPECT_TRUE(line) << text.toStdString();
        return line.value_or(Line());
    }
};

// One breadcrumb input, a name and its fields, with the exact message breadcrumbMessage must
// return for it.
struct CrumbCase
{
    const char *name;
    LogFields fields;
    const char *expected;
};

TEST_F(OrvantaLogTest, BreadcrumbMessageSortsFieldsAndHasNoTrailingBlank)
{
    // The cases show that fields are sorted by key in code-unit order, so "B" comes before "a". An
    // empty value is written as "key=", and a crumb with no fields ends right after its name, with
    // no blank.
    const CrumbCase cases[] = {
        {"boot.start", {}, "🍞 boot.start"},
        {"boot.start", {{"b", "2"}, {"a", "1"}}, "🍞 boot.start a=1 b=2"},
        {"chat.send", {{"empty", ""}}, "🍞 chat.send empty="},
        {"http.get.ok", {{"url", "/api/mcp/servers"}, {"status", "200"}, {"bytes", "512"}},
         "🍞 http.get.ok bytes=512 status=200 url=/api/mcp/servers"},
        {"x", {{"B", "upper"}, {"a", "lower"}}, "🍞 x B=upper a=lower"},
    };
    for (const CrumbCase &c : cases) {
        EXPECT_EQ(OrvantaLog::breadcrumbMessage(QString::fromUtf8(c.name), c.fields).toStdString(),
                  std::string(c.expected));
    }
}

TEST_F(OrvantaLogTest, EachLevelWritesOneLineWithTheCallSite)
{
    // __LINE__ + 1 is the line of the next statement, the call whose line number the record must
    // carry.
    const int crumbLine = __LINE__ + 1;
    OrvantaLog::crumb(QStringLiteral("boot.start"), {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}});
    const int infoLine = __LINE__ + 1;
    OrvantaLog::info(QStringLiteral("engine ready"));
    const int warnLine = __LINE__ + 1;
    OrvantaLog::warn(QStringLiteral("slow start"));
    const int errorLine = __LINE__ + 1;
    OrvantaLog::error(QStringLiteral("http.get.fail url=/health HTTP 503: starting"));

    const QStringList lines = logLines();
    // Four calls give exactly four lines, in the order of the calls, so index i matches
    // expected[i].
    ASSERT_EQ(lines.size(), 4);
    const struct
    {
        const char *level;
        int line;
        const char *message;
    } expected[] = {
        {"CRUMB", crumbLine, "🍞 boot.start a=1 b=2"},
        {"INFO", infoLine, "engine ready"},
        {"WARN", warnLine, "slow start"},
        {"ERROR", errorLine, "http.get.fail url=/health HTTP 503: starting"},
    };
    for (int i = 0; i < 4; ++i) {
        const Line line = parse(lines[i]);
        EXPECT_EQ(line.level.toStdString(), expected[i].level);
        // The identifier is the source path inside the repository, never the build machine's.
        EXPECT_EQ(line.file.toStdString(), "tests/log/OrvantaLogTest.cpp");
        EXPECT_EQ(line.line, expected[i].line);
        EXPECT_EQ(line.message.toStdString(), expected[i].message);
    }
}

// An event goes through the crumb path with an "event." prefix. Its record names the log's own
// source file, not the caller's, while the hook receives the name without the prefix.
TEST_F(OrvantaLogTest, EventWritesPrefixedCrumbFromTheLogItselfAndCallsHookWithBareName)
{
    QString hookName;
    LogFields hookFields;
    OrvantaLog::setOnEvent([&](const QString &name, const LogFields &fields) {
        hookName = name;
        hookFields = fields;
    });
    OrvantaLog::event(QStringLiteral("app_start"), {{QStringLiteral("lang"), QStringLiteral("es")}, {QStringLiteral("chip"), QStringLiteral("Ryzen")}});

    EXPECT_EQ(hookName, QStringLiteral("app_start"));
    // The fields are listed chip first, the same key order the written line shows.
    EXPECT_EQ(hookFields, (LogFields{{QStringLiteral("chip"), QStringLiteral("Ryzen")}, {QStringLiteral("lang"), QStringLiteral("es")}}));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    const Line line = parse(lines[0]);
    EXPECT_EQ(line.level, QStringLiteral("CRUMB"));
    EXPECT_EQ(line.message, QStringLiteral("🍞 event.app_start chip=Ryzen lang=es"));
    // The call site is inside the log itself, so the caller's file never shows up here.
    EXPECT_EQ(line.file, QStringLiteral("kit/log/OrvantaLog.cpp"));
}

// The hook must see the scrubbed message, the caller's file and line, and the thread that logged,
// not the thread that installed the hook.
TEST_F(OrvantaLogTest, ErrorHookGetsOnlyTheScrubbedTextOnTheCallersThread)
{
    QString hookMessage, hookFile;
    qint64 hookLine = 0;
    Qt::HANDLE hookThread = nullptr;
    OrvantaLog::setOnError([&](const QString &message, const QString &file, qint64 line) {
        hookMessage = message;
        hookFile = file;
        hookLine = line;
        hookThread = QThread::currentThreadId();
    });

    QThread *worker = QThread::create([] { OrvantaLog::error(QStringLiteral("mail ana@example.com failed")); });
    // The error call sits on the line before this one, inside the lambda, hence the minus one.
    const int expectedLine = __LINE__ - 1;
    worker->start();
    // The hook writes into these locals from the worker, so they are read only after wait() has
    // returned.
    worker->wait();
    delete worker;

    EXPECT_EQ(hookMessage, QStringLiteral("mail [REDACTED_EMAIL] failed"));
    EXPECT_EQ(hookFile, QStringLiteral("tests/log/OrvantaLogTest.cpp"));
    EXPECT_EQ(hookLine, expectedLine);
    EXPECT_NE(hookThread, nullptr);
    // A different id from the main thread shows that the hook ran on the worker.
    EXPECT_NE(hookThread, QThread::currentThreadId());

    // The file keeps the message as it was logged.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parse(lines[0]).message, QStringLiteral("mail ana@example.com failed"));
}

// Crumb, info and warn must leave both hooks alone; only error and event call them.
TEST_F(OrvantaLogTest, NoHookIsCalledForOtherLevels)
{
    int calls = 0;
    OrvantaLog::setOnError([&](const QString &, const QString &, qint64) { ++calls; });
    OrvantaLog::setOnEvent([&](const QString &, const LogFields &) { ++calls; });
    OrvantaLog::crumb(QStringLiteral("a"));
    OrvantaLog::info(QStringLiteral("b"));
    OrvantaLog::warn(QStringLiteral("c"));
    EXPECT_EQ(calls, 0);
}

TEST_F(OrvantaLogTest, FileIsCreatedThenAppendedAndRecreatedAfterDeletion)
{
    // The test relies on no log file existing before the first line is written.
    EXPECT_FALSE(QFile::exists(OrvantaLog::fileURL()));
    OrvantaLog::info(QStringLiteral("first"));
    OrvantaLog::info(QStringLiteral("second"));
    ASSERT_EQ(logLines().size(), 2);
    // Lines are unredacted, so the file is the user's alone.
    EXPECT_EQ(QFile::permissions(OrvantaLog::fileURL()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // modeOf reads the raw permission bits: 0600 gives read and write to the owner alone, and 0700
    // does the same for the folder.
    EXPECT_EQ(modeOf(OrvantaLog::fileURL()), 0600);
    EXPECT_EQ(modeOf(Paths::logDir()), 0700);

    // Once the file is deleted, the next write creates a new one, which holds only "third" and
    // none of the earlier lines.
    ASSERT_TRUE(QFile::remove(OrvantaLog::fileURL()));
    OrvantaLog::info(QStringLiteral("third"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parse(lines[0]).message, QStringLiteral("third"));
}

// Nothing ever opens the FIFO to read it. Writing there must not block the writer, and the line
// sent there is lost rather than held back.
TEST_F(OrvantaLogTest, AFifoAtTheFilesPathLosesTheLinesButNeverStopsTheWriter)
{
    // This call runs only for its side effect, because mkfifo needs the folder to exist already.
    OrvantaLog::fileURL();   // makes the folder
    ASSERT_EQ(::mkfifo(QFile::encodeName(OrvantaLog::fileURL()).constData(), 0600), 0);
    OrvantaLog::info(QStringLiteral("lost"));
    // The assert only passes if waitUntilWritten returns within the helper's time limit, so a
    // writer stuck on the FIFO fails the test rather than hanging it.
    ASSERT_TRUE(finishesWithin([] { OrvantaLog::waitUntilWritten(); }));

    // With the FIFO gone, a regular file is created again and holds only the new line.
    ASSERT_TRUE(QFile::remove(OrvantaLog::fileURL()));
    OrvantaLog::info(QStringLiteral("kept"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parse(lines[0]).message, QStringLiteral("kept"));
}

// A name with a line break in it must not write a record of its own: whatever a record carries,
// it stays one line, its control characters written escaped.
TEST_F(OrvantaLogTest, ControlCharactersAreWrittenEscapedSoOneRecordIsOneLine)
{
    const struct
    {
        QString message;
        QString written;
    } cases[] = {
        {QStringLiteral("one\ntwo"), QStringLiteral(R"(one\ntwo)")},
        {QStringLiteral("vault.saved_to_vault [new\n[2026-03-05T14:07:09Z] [ERROR] x.cpp:1 forged.txt]"),
         QStringLiteral(R"(vault.saved_to_vault [new\n[2026-03-05T14:07:09Z] [ERROR] x.cpp:1 forged.txt])")},
        {QStringLiteral("back\rover"), QStringLiteral(R"(back\rover)")},
        {QStringLiteral("a\tb"), QStringLiteral(R"(a\tb)")},
        {QStringLiteral("esc \x1b[31mred\x1b]52;c;eA==\x07"), QStringLiteral(R"(esc \x1B[31mred\x1B]52;c;eA==\x07)")},
        {QStringLiteral("nul ") + QChar(0) + QStringLiteral(" del \x7f vt \x0b ff \x0c"), QStringLiteral(R"(nul \x00 del \x7F vt \x0B ff \x0C)")},
        {QStringLiteral("c1 \u0085 \u009b"), QStringLiteral(R"(c1 \x85 \x9B)")},
        {QStringLiteral("separators \u2028 \u2029"), QStringLiteral(R"(separators \u2028 \u2029)")},
        {QStringLiteral("plain ñ 🍞 \u202e \"\\n\" stays"), QStringLiteral("plain ñ 🍞 \u202e \"\\n\" stays")},
    };
    // Each case becomes its own record, so the records sit in the same order as the cases.
    for (const auto &c : cases)
        OrvantaLog::info(c.message);
    // A breadcrumb's fields are written the same way.
    OrvantaLog::crumb(QStringLiteral("voice.flush"), {{QStringLiteral("words"), QStringLiteral("hola\r\nadiós")}});

    const QStringList lines = logLines();
    // One extra line for the crumb logged after the cases.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(parse(lines[int(i)]).message, cases[i].written) << i;
        // oneLine is checked against the same expectation, so the file and this function escape
        // identically.
        EXPECT_EQ(OrvantaLog::oneLine(cases[i].message), cases[i].written) << i;
    }
    EXPECT_EQ(parse(lines.last()).message, QStringLiteral(R"(🍞 voice.flush words=hola\r\nadiós)"));
}

// The error hook gets the scrubbed text of what was logged, not of its escaped form: a path
// broken by a line break is still recognised as a path.
TEST_F(OrvantaLogTest, TheErrorHookScrubsTheTextAsLogged)
{
    // The hook receives the scrubbed raw message, while the file keeps the message unscrubbed but
    // escaped.
    QString hookMessage;
    OrvantaLog::setOnError([&](const QString &message, const QString &, qint64) { hookMessage = message; });
    const QString message = QStringLiteral("ingest.fail /home/ana/notas\nnuevas.txt de ana@example.com");
    OrvantaLog::error(message);
    EXPECT_EQ(hookMessage, PIIScrubber::scrub(message));
    // The path rule stops at the line break, so "/home/ana/notas" becomes [LOCAL_PATH]. After the
    // break, "nuevas.txt" stands as a document name of its own.
    EXPECT_EQ(hookMessage, QStringLiteral("ingest.fail [LOCAL_PATH]\n[REDACTED_DOC.txt] de [REDACTED_EMAIL]"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parse(lines[0]).message, QStringLiteral(R"(ingest.fail /home/ana/notas\nnuevas.txt de ana@example.com)"));
}

// 8 threads each log 400 lines, 3200 in all. Each line must arrive whole, and the lines from any
// one thread must keep their order.
TEST_F(OrvantaLogTest, LinesFromManyThreadsAreWholeAndInEachThreadsOrder)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 400;
    std::vector<QThread *> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                OrvantaLog::info(QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('x'))));
        }));
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), threadCount * perThread);
    // next[t] holds the index expected next from thread t. It starts at 0 and rises by one with
    // each of that thread's lines.
    std::vector<int> next(threadCount, 0);
    // The 40-character padding must appear complete, which catches two records that were split or
    // merged.
    static const QRegularExpression body(QStringLiteral(R"(^t(\d+) n(\d+) x{40}$)"));
    for (const QString &text : lines) {
        const auto m = body.match(parse(text).message);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const int t = m.captured(1).toInt();
        EXPECT_EQ(m.captured(2).toInt(), next[t]) << "thread " << t << " out of order";
        next[t] = m.captured(2).toInt() + 1;
    }
}

// The main thread installs and clears the error hook 200 times while another thread keeps logging
// errors. It then installs the hook for good and waits until it has been called at least once.
TEST_F(OrvantaLogTest, HooksCanBeReplacedWhileOtherThreadsLog)
{
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    QThread *logger = QThread::create([&] {
        while (!stop)
            OrvantaLog::error(QStringLiteral("x"));
    });
    logger->start();
    for (int i = 0; i < 200; ++i) {
        OrvantaLog::setOnError([&](const QString &, const QString &, qint64) { ++calls; });
        OrvantaLog::setOnError(nullptr);
    }
    OrvantaLog::setOnError([&](const QString &, const QString &, qint64) { ++calls; });
    ASSERT_TRUE(orvanta::test::waitUntil([&] { return calls.load() > 0; }));
    // Stop is set before wait(), because otherwise the logger thread never leaves its loop.
    stop = true;
    logger->wait();
    delete logger;
}

// A separate program, given the line count as its argument, logs that many lines and exits. The
// lines are then checked in this test's log file.
TEST_F(OrvantaLogTest, LinesLoggedJustBeforeTheProgramEndsAreWrittenWhole)
{
    // The program returns from main while its lines still wait to be written: they must all
    // reach the file, and the writer must not use what the program's exit tears down.
    constexpr int lines = 500;
    QProcess program;
    // The helper's output is passed through to the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ORVANTA_LOG_AT_EXIT_PATH), {QString::number(lines)});
    // The program gets up to 60 seconds to finish.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    QStringList written;
    // Only lines with the "before exit " prefix are counted, so any other line the helper writes
    // is ignored.
    for (const QString &text : logLines()) {
        const QString message = parse(text).message;
        if (message.startsWith(QStringLiteral("before exit ")))
            written.append(message);
    }
    ASSERT_EQ(written.size(), lines);
    // All 500 lines must be present, numbered 0 to 499 in order.
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(written[i], QStringLiteral("before exit %1").arg(i));
}

} // namespace
