// Replies of every shape, and histories of every size, into the real chat screen (offscreen, the
// software renderer, frames paced at 60 Hz), each case in a process of its own with the test
// engine in another (EngineChild), beside a floor measured in the same run, also in a process
// of its own: a bare TextEdit given the same text (Qt's own layout and drawing of it and
// nothing else), or, for histories, the 500-message history.
//
// BM_Reply/paragraphs_20000   20,000 one-word paragraphs streamed in 1 s (200 events every 10 ms)
// BM_Reply/fences_2MB         2 MB, a code fence every 2 lines, sent as fast as the engine can
// BM_Reply/emoji_200KB        200 KB of emoji sequences (families, skin tones, flags), at once
// BM_Reply/markdown_4000      the 4,000-token Markdown answer at 100 tokens/s
// BM_Reply/paragraph_<n>MiB   one paragraph of n MiB (1, 4, 7) without a line break, in 64-character
//                             tokens sent as fast as the engine can
// BM_History/<n>              a history of 500 messages, of one 200 MB message, of 300,000
//                             messages: the app made on it, then its chat screen
// BM_Floor/<case>             the floor of each reply: a bare TextEdit given the same text at
//                             once (for markdown_4000, the same tokens appended at 100/s)
//
// Counters (milliseconds and MiB): stall_ms, the longest the GUI thread went without running a
// 5 ms timer; frozen_ms, the total of every such gap over 50 ms; shown_after_ms, from the last
// token's arrival to the reply's end on screen (its last row made, filled and drawn), and
// made_after_ms, to the same once every row of the conversation is made and measured (a reply
// that arrives faster than its rows are made shows, meanwhile, the last row made so far);
// last_token_ms, from the question to the last token (total_ms: to the end on screen);
// history_after_ms, from the last token to the history file holding the reply; rss_over_mb, the
// peak resident memory over the memory before the turn; rows, the rows of the conversation and
// rows_made those the list holds at the end. markdown_4000: frame_us_N, the GUI thread's
// CPU inside frames per token around token N, and frame_ratio, frame_us_4000 over frame_us_500.
// paragraph_<n>MiB: stream_stall_ms, the longest gap until the last token arrived (stall_ms
// also holds the turn's end: the reply stored and shown whole); frames, frame_ms_mean and
// frame_ms_max, the GUI thread's CPU in each frame from the question to the reply's end on
// screen; rss_over_per_mib, rss_over_mb per MiB of the paragraph; rows_text_per_reply, the rich
// text the conversation's rows hold against the reply's own length; and beside 4 and 7 MiB, each
// figure's ratio to 1 MiB's in the same run (stall_ratio, stream_stall_ratio, frame_mean_ratio,
// frame_max_ratio). No floor: a bare TextEdit given megabytes of one paragraph is no floor of
// anything.
// History: first_frame_ms, from making the chat screen to its first frame; load_ms, making the
// app (reading the history); stall_ms, the longest gap from making the screen to 2 s after.
//
// Run: build/bench/chat/reply_shape_bench   (--case <name> runs one case and prints its figures)
#include "AppBench.h"
#include "BenchHome.h"
#include "EngineChild.h"
#include "StreamedReply.h"

#include "ChatMessageList.h"
#include "ConversationRows.h"
#include "RichTextDocument.h"

#include "conversation/ChatHistoryStore.h"
#include "json/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

// ---- The replies

QStringList paragraphTokens()
{
    static const QStringList words = {QStringLiteral("hola"), QStringLiteral("paso"), QStringLiteral("listo"),
                                      QStringLiteral("datos"), QStringLiteral("motor")};
    QStringList tokens;
    for (int i = 0; i < 20000; ++i)
        tokens.append(words.at(i % words.size()) + QStringLiteral("\n\n"));
    return tokens;
}

QStringList fenceTokens()
{
    // Code, prose, code, prose…: a fence every two lines, four lines a token.
    QStringList tokens;
    qsizetype bytes = 0;
    for (int i = 0; bytes < 2 * 1024 * 1024; ++i) {
        const QString token = QStringLiteral("```py\nvalor_%1 = calcula(%1)\n```\nEl paso %1 queda listo.\n").arg(i);
        bytes += token.toUtf8().size();
        tokens.append(token);
    }
    return tokens;
}

QStringList emojiTokens()
{
    static const QStringList sequences = {
        QStringLiteral("👨‍👩‍👧‍👦"), QStringLiteral("👩‍👩‍👧"), QStringLiteral("👨‍👨‍👦‍👦"), QStringLiteral("👩‍👧‍👦"),
        QStringLiteral("👍🏻"), QStringLiteral("👍🏼"), QStringLiteral("👍🏽"), QStringLiteral("👍🏾"), QStringLiteral("👍🏿"),
        QStringLiteral("👋🏽"), QStringLiteral("🙌🏾"), QStringLiteral("👩🏽‍💻"), QStringLiteral("🧑🏿‍🚀"), QStringLiteral("👨🏼‍🍳"),
        QStringLiteral("🇪🇸"), QStringLiteral("🇫🇷"), QStringLiteral("🇯🇵"), QStringLiteral("🇧🇷"), QStringLiteral("🇺🇸"),
        QStringLiteral("🇲🇽"), QStringLiteral("🇦🇷"), QStringLiteral("🇩🇪"), QStringLiteral("🇮🇳"), QStringLiteral("🇰🇷"),
        QStringLiteral("🏳️‍🌈"), QStringLiteral("❤️‍🔥"), QStringLiteral("🧑‍🤝‍🧑"), QStringLiteral("👩‍❤️‍👨"),
    };
    QStringList tokens;
    qsizetype bytes = 0;
    for (int i = 0; bytes < 200 * 1024; ++i) {
        const QString token = sequences.at((i * 7) % sequences.size()) + (i % 30 == 29 ? QStringLiteral("\n\n") : QStringLiteral(" "));
        bytes += token.toUtf8().size();
        tokens.append(token);
    }
    return tokens;
}

// One paragraph of `mebibytes` MiB without a line break, in tokens of 64 characters.
QStringList longParagraphTokens(int mebibytes)
{
    const QString token = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do ");
    return QStringList(qsizetype(mebibytes) * 1024 * 1024 / token.size(), token);
}

struct Shape
{
    const char *name;
    std::function<QStringList()> tokens;
    int perWrite;   // events per write; 0: all at once
    std::chrono::milliseconds pause;
    bool floor = true;   // measured beside a bare TextEdit given the same text
};

const Shape shapes[] = {
    {"paragraphs_20000", paragraphTokens, 200, 10ms},
    {"fences_2MB", fenceTokens, 0, 0ms},
    {"emoji_200KB", emojiTokens, 0, 0ms},
    {"markdown_4000", [] { return bench::replyTokenList(); }, 1, 10ms},
    {"paragraph_1MiB", [] { return longParagraphTokens(1); }, 0, 0ms, false},
    {"paragraph_4MiB", [] { return longParagraphTokens(4); }, 0, 0ms, false},
    {"paragraph_7MiB", [] { return longParagraphTokens(7); }, 0, 0ms, false},
};

const Shape *shapeNamed(const QString &name)
{
    for (const Shape &shape : shapes) {
        if (name == QLatin1String(shape.name))
            return &shape;
    }
    return nullptr;
}

// ---- Measuring

// Every gap of the GUI thread between two runs of a 5 ms timer: the longest, and the total of
// those over 50 ms (the time the window was frozen).
class FreezeWatch
{
public:
    // When the longest gap began, on clock().
    qint64 longestFrom() const { return m_longestFrom; }
    const QElapsedTimer &clock() const { return m_clock; }

    FreezeWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    double frozenMs() const
    {
        const qint64 now = m_clock.nsecsElapsed() - m_last;
        return double(m_frozen + (now > frozenGap ? now : 0)) / 1e6;
    }

private:
    static constexpr qint64 frozenGap = 50'000'000;

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestFrom = m_last;
        }
        if (gap > frozenGap)
            m_frozen += gap;
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
    qint64 m_frozen = 0;
};

// With ORVANTA_BENCH_TRACE set: what the GUI thread did in the longest gap, by kind of event.
void traceStart()
{
    app().traceEvents = qEnvironmentVariableIsSet("ORVANTA_BENCH_TRACE");
    app().traced.clear();
    app().traceClock.start();
}

void traceReport(const FreezeWatch &watch, qint64 traceOffset, qint64 gapFrom = -1, double gapMs = 0)
{
    if (!app().traceEvents)
        return;
    app().traceEvents = false;
    std::fprintf(stderr, "longest event: %.1f ms %s\n", app().longestEventMs, app().longestEvent.constData());
    const bool whole = qgetenv("ORVANTA_BENCH_TRACE") == "all";
    const qint64 from = whole ? 0 : (gapFrom >= 0 ? gapFrom : watch.longestFrom()) - traceOffset;
    const qint64 to = whole ? std::numeric_limits<qint64>::max() : from + qint64((gapFrom >= 0 ? gapMs : watch.longestMs()) * 1e6);
    std::map<QByteArray, std::pair<int, double>> kinds;
    for (const auto &event : app().traced) {
        if (event.end >= from && event.start <= to) {
            auto &kind = kinds[event.what()];
            ++kind.first;
            kind.second += double(event.end - event.start) / 1e6;
        }
    }
    std::fprintf(stderr, "  gap %.1f ms:\n", watch.longestMs());
    for (const auto &[what, kind] : kinds)
        std::fprintf(stderr, "    %6d x %8.1f ms  %s\n", kind.first, kind.second, what.constData());
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        qFatal("cannot reset the peak resident memory");
}

void idle(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether the end of the conversation is on screen as its rows hold it: the list at its end,
// and its last row of text made and showing that row's text.
bool endShown(QQuickItem *list, ConversationRows *rows)
{
    if (!list->property("atYEnd").toBool())
        return false;
    int last = rows->rowCount() - 1;
    while (last >= 0) {
        const QString kind = rows->data(rows->index(last), ConversationRows::KindRole).toString();
        if (kind == QStringLiteral("prose") || kind == QStringLiteral("code"))
            break;
        --last;
    }
    if (last < 0)
        return false;
    const QModelIndex at = rows->index(last);
    QString expected;
    if (rows->data(at, ConversationRows::KindRole).toString() == QStringLiteral("code")) {
        expected = rows->data(at, ConversationRows::CodeRole).toString();
    } else {
        QTextDocument document;
        RichTextDocument::fill(&document, rows->data(at, ConversationRows::RichTextRole).toString(), Qt::blue, 0);
        expected = document.toPlainText();
    }
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : content->childItems()) {
        if (row->property("index").toInt() != last || !row->isVisible())
            continue;
        for (QQuickItem *text : row->findChildren<QQuickItem *>()) {
            if (text->objectName() != QStringLiteral("blockText") && !text->objectName().startsWith(QStringLiteral("codeText")))
                continue;
            const auto *document = text->property("textDocument").value<QQuickTextDocument *>();
            return document && document->textDocument()->toPlainText() == expected;
        }
    }
    return false;
}

void printFigures(const QJsonObject &figures)
{
    std::printf("figures %s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// ---- One case, in its own process

// A reply into the chat screen.
int replyCase(const Shape &shape)
{
    EngineChild engine;
    AppSetup setup(engine.address());
    ChatScreenWindow screen(*setup.model);
    idle(500ms);

    const QStringList tokens = shape.tokens();
    const QString expected = AppModel::cleanDisplayResponse(tokens.join(QString()));
    const QString historyFile = ChatHistoryStore::fileURL(setup.model->options().supportDir);
    const qint64 replyBytes = expected.toUtf8().size();

    // Each change of the reply: how many tokens it shows, and the GUI thread's CPU time in all
    // and inside frames then (for the cost per token).
    struct Stamp
    {
        qsizetype tokens;
        double cpu;
        double frames;
    };
    std::vector<Stamp> stamps;
    std::vector<qsizetype> ends;
    qsizetype length = 0;
    for (const QString &token : tokens)
        ends.push_back(length += token.size());
    QElapsedTimer clock;
    qint64 lastArrived = -1;
    // The longest gap while the reply streams in (before its last token arrived).
    const FreezeWatch *streaming = nullptr;
    double streamStall = -1;
    qint64 streamStallFrom = -1;
    ChatMessageList *messages = setup.model->messages();
    QObject::connect(messages, &ChatMessageList::dataChanged, setup.model.get(),
                     [&](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                         if (!roles.contains(ChatMessageList::TextRole))
                             return;
                         const QString &text = messages->messages().at(from.row()).text;
                         stamps.push_back({std::upper_bound(ends.begin(), ends.end(), text.size()) - ends.begin(), threadSeconds(),
                                           app().frameSeconds});
                         if (lastArrived < 0 && text.size() == expected.size() && text == expected) {
                             lastArrived = clock.nsecsElapsed();
                             streamStall = streaming ? streaming->longestMs() : -1;
                             streamStallFrom = streaming ? streaming->longestFrom() : -1;
                         }
                     });

    // Found once: the check below runs on the GUI thread it measures.
    auto *list = screen.screen->findChild<QQuickItem *>(QStringLiteral("messageList"));
    auto *rows = screen.screen->findChild<ConversationRows *>(QStringLiteral("conversationRows"));
    if (!list || !rows)
        qFatal("no conversation list");
    const qint64 rssBefore = statusKiB("VmRSS:");
    resetPeakMemory();
    clock.start();
    const qint64 framesBefore = app().frames;
    const double frameSecondsBefore = app().frameSeconds;
    app().longestFrame = 0;
    const FreezeWatch watch;
    streaming = &watch;
    traceStart();
    const qint64 traceOffset = watch.clock().nsecsElapsed();
    stamps.push_back({0, threadSeconds(), app().frameSeconds});
    setup.model->setDraft(QStringLiteral("Una respuesta larga, por favor reply=%1").arg(QLatin1String(shape.name)));
    setup.model->sendDraft();
    qint64 historyAt = -1;
    const auto done = [&] {
        if (historyAt < 0 && lastArrived >= 0 && QFileInfo(historyFile).size() > replyBytes)
            historyAt = clock.nsecsElapsed();
        return messages->count() == 2 && messages->messages().at(1).latencyMs && lastArrived >= 0 && endShown(list, rows);
    };
    if (!ChatScreenWindow::waitUntil(done, 10min))
        qFatal("the reply was never shown");
    // A row's text reaches its document as its frame is drawn: shown then.
    const qint64 shownAt = clock.nsecsElapsed();
    const qint64 frames = app().frames - framesBefore;
    const double frameSeconds = app().frameSeconds - frameSecondsBefore;
    const double longestFrame = app().longestFrame;
    if (!ChatScreenWindow::waitUntil([&] { return !rows->building() && done(); }, 10min))
        qFatal("the reply's rows were never all made");
    const qint64 madeAt = clock.nsecsElapsed();
    ChatScreenWindow::waitUntil([&] { return done() && historyAt >= 0; }, 1min);
    const qint64 peak = statusKiB("VmHWM:");
    traceReport(watch, traceOffset, qgetenv("ORVANTA_BENCH_TRACE") == "stream" ? streamStallFrom : -1, streamStall);
    idle(300ms);

    QJsonObject figures{
        {QStringLiteral("stall_ms"), watch.longestMs()},
        {QStringLiteral("frozen_ms"), watch.frozenMs()},
        {QStringLiteral("shown_after_ms"), double(shownAt - lastArrived) / 1e6},
        {QStringLiteral("history_after_ms"), historyAt < 0 ? -1.0 : double(historyAt - lastArrived) / 1e6},
        {QStringLiteral("made_after_ms"), double(madeAt - lastArrived) / 1e6},
        {QStringLiteral("total_ms"), double(shownAt) / 1e6},
        {QStringLiteral("last_token_ms"), double(lastArrived) / 1e6},
        {QStringLiteral("rss_before_mb"), double(rssBefore) / 1024},
        {QStringLiteral("rss_over_mb"), double(peak - rssBefore) / 1024},
        {QStringLiteral("rows"), list->property("count").toInt()},
        {QStringLiteral("rows_made"), int(list->property("contentItem").value<QQuickItem *>()->childItems().size())},
        {QStringLiteral("events"), int(tokens.size())},
    };
    if (QLatin1String(shape.name).startsWith(QLatin1String("paragraph_"))) {
        figures.insert(QStringLiteral("stream_stall_ms"), streamStall);
        figures.insert(QStringLiteral("frames"), double(frames));
        figures.insert(QStringLiteral("frame_ms_mean"), frames > 0 ? frameSeconds / double(frames) * 1e3 : 0.0);
        figures.insert(QStringLiteral("frame_ms_max"), longestFrame * 1e3);
        figures.insert(QStringLiteral("rss_over_per_mib"), double(peak - rssBefore) / 1024 / (double(replyBytes) / (1 << 20)));
        // What the conversation's rows hold of the reply: their rich text, against the reply.
        qsizetype held = 0;
        for (int row = 0; row < rows->rowCount(); ++row)
            held += rows->data(rows->index(row), ConversationRows::RichTextRole).toString().size();
        figures.insert(QStringLiteral("rows_text_per_reply"), double(held) / double(expected.size()));
    }
    if (shape.perWrite == 1) {
        // CPU per token inside and outside frames, around tokens 500, 2,000 and 4,000.
        const auto window = [&](qsizetype from, qsizetype to) {
            auto first = stamps.begin();
            for (auto it = stamps.begin(); it != stamps.end() && it->tokens <= from; ++it)
                first = it;
            auto last = std::find_if(stamps.begin(), stamps.end(), [to](const Stamp &s) { return s.tokens >= to; });
            if (last == stamps.end())
                last = std::prev(stamps.end());
            const double count = double(std::max<qsizetype>(1, last->tokens - first->tokens));
            const double inFrames = last->frames - first->frames;
            return std::pair<double, double>{(last->cpu - first->cpu - inFrames) / count, inFrames / count};
        };
        for (const int at : {500, 2000, 4000}) {
            const auto [outside, inside] = window(at - 200, std::min<qsizetype>(tokens.size(), at + 200));
            figures.insert(QStringLiteral("app_us_%1").arg(at), outside * 1e6);
            figures.insert(QStringLiteral("frame_us_%1").arg(at), inside * 1e6);
        }
        figures.insert(QStringLiteral("frame_ratio"), figures.value(QStringLiteral("frame_us_4000")).toDouble()
                                                           / figures.value(QStringLiteral("frame_us_500")).toDouble());
    }
    printFigures(figures);
    return 0;
}

// The floor of a reply: a bare TextEdit as wide as a reply's text, given the whole text at once
// (or, for a reply paced token by token, the tokens appended at the same pace).
int floorCase(const Shape &shape)
{
    const QStringList tokens = shape.tokens();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextEdit { width: 620; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText;"
                      " readOnly: true; font.pixelSize: 14 }\n",
                      QUrl(QStringLiteral("qrc:/bench/Floor.qml")));
    std::unique_ptr<QQuickItem> edit(qobject_cast<QQuickItem *>(component.create()));
    QQuickWindow window;
    window.resize(1100, 760);
    window.setColor(Qt::black);
    edit->setParentItem(window.contentItem());
    window.show();
    if (!ChatScreenWindow::waitUntil([&window] { return window.isExposed() && app().frames > 0; }, 10s))
        qFatal("the window was never drawn");
    idle(500ms);
    QTextDocument *document = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const qint64 rssBefore = statusKiB("VmRSS:");
    resetPeakMemory();
    QJsonObject figures;
    const FreezeWatch watch;
    if (shape.perWrite == 1) {
        // As the turn shows a streamed reply: the tokens due, once per frame, at 100 tokens/s.
        struct Stamp
        {
            int tokens;
            double frames;
        };
        std::vector<Stamp> stamps{{0, app().frameSeconds}};
        int next = 0;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer frame;
        frame.setInterval(16);
        QObject::connect(&frame, &QTimer::timeout, [&] {
            QString due;
            for (const qint64 until = std::min<qint64>(tokens.size(), clock.elapsed() / 10 + 1); next < until;)
                due += tokens.at(next++);
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(due);
            stamps.push_back({next, app().frameSeconds});
            if (next >= tokens.size())
                loop.quit();
        });
        frame.start();
        loop.exec();
        idle(100ms);
        for (const int at : {500, 2000, 4000}) {
            auto first = stamps.begin();
            for (auto it = stamps.begin(); it != stamps.end() && it->tokens <= at - 200; ++it)
                first = it;
            auto last = std::find_if(stamps.begin(), stamps.end(), [at](const Stamp &s) { return s.tokens >= at + 200 || s.tokens >= 4000; });
            if (last == stamps.end())
                last = std::prev(stamps.end());
            figures.insert(QStringLiteral("frame_us_%1").arg(at),
                           (last->frames - first->frames) / std::max(1, last->tokens - first->tokens) * 1e6);
        }
    } else {
        // Laid out and drawn: the frame after the text is set (nothing else moves in the window).
        const qint64 frames = app().frames;
        edit->setProperty("text", AppModel::cleanDisplayResponse(tokens.join(QString())));
        ChatScreenWindow::waitUntil([frames] { return app().frames > frames; }, 10min);
        idle(100ms);
    }
    figures.insert(QStringLiteral("stall_ms"), watch.longestMs());
    figures.insert(QStringLiteral("frozen_ms"), watch.frozenMs());
    figures.insert(QStringLiteral("rss_over_mb"), double(statusKiB("VmHWM:") - rssBefore) / 1024);
    printFigures(figures);
    return 0;
}

// A history of `kind`: "500", "200MB" or "300000" messages; the app made on it, then its chat
// screen.
QByteArray historyFile(const QString &kind)
{
    QList<PersistedMessage> messages;
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    const auto message = [&](int i, QString text) {
        const bool user = i % 2 == 0;
        return PersistedMessage(QUuid::createUuid(), user ? QStringLiteral("user") : QStringLiteral("robot"), std::move(text),
                                start.addSecs(i), user ? std::nullopt : std::optional<qint64>(800 + i % 100));
    };
    if (kind == QStringLiteral("200MB")) {
        QString text;
        text.reserve(200 * 1024 * 1024);
        const QString line = QStringLiteral("Una línea larga de la respuesta que no termina nunca, con **marcas** y `código`.\n");
        while (text.size() < 200 * 1024 * 1024)
            text += line;
        messages.append(message(1, std::move(text)));
    } else {
        const int count = kind.toInt();
        messages.reserve(count);
        for (int i = 0; i < count; ++i) {
            messages.append(message(i, i % 2 == 0 ? QStringLiteral("¿Cómo preparo el paso %1 del proyecto?").arg(i)
                                                  : QStringLiteral("## Paso %1\nPrimero revisa que tengas **Python 3.11** y que `pip` "
                                                                   "funcione.\n\n- Crea un entorno\n- Actívalo\n\nCon esto queda listo.")
                                                        .arg(i)));
        }
    }
    return Json::encode(messages);
}

int historyCase(const QString &kind)
{
    EngineChild engine;
    const QByteArray file = historyFile(kind);
    QElapsedTimer clock;
    clock.start();
    AppSetup setup(engine.address(), [&file](AppModel::Options &options) {
        writeFile(ChatHistoryStore::fileURL(options.supportDir), file);
    });
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 rssBefore = statusKiB("VmRSS:");
    const FreezeWatch watch;
    clock.restart();
    ChatScreenWindow screen(*setup.model);
    const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    idle(2s);
    auto *list = screen.screen->findChild<QQuickItem *>(QStringLiteral("messageList"));
    printFigures({
        {QStringLiteral("first_frame_ms"), firstFrameMs},
        {QStringLiteral("load_ms"), loadMs},
        {QStringLiteral("stall_ms"), watch.longestMs()},
        {QStringLiteral("frozen_ms"), watch.frozenMs()},
        {QStringLiteral("messages"), setup.model->messages()->count()},
        {QStringLiteral("rows"), list->property("count").toInt()},
        {QStringLiteral("rows_made"), int(list->property("contentItem").value<QQuickItem *>()->childItems().size())},
        {QStringLiteral("rss_over_mb"), double(statusKiB("VmRSS:") - rssBefore) / 1024},
        {QStringLiteral("file_mb"), double(file.size()) / (1 << 20)},
    });
    return 0;
}

// ---- The runs, each case in a process of its own

QJsonObject runCase(const QString &name)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the case %s failed", qPrintable(name));
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("figures "))
            return QJsonDocument::fromJson(line.mid(8)).object();
    }
    qFatal("the case %s gave no figures", qPrintable(name));
}

std::map<std::string, QJsonObject> floors;

void report(benchmark::State &state, const QJsonObject &figures, const char *timeKey)
{
    for (auto it = figures.begin(); it != figures.end(); ++it)
        state.counters[it.key().toStdString()] = it.value().toDouble();
    state.SetIterationTime(figures.value(QLatin1String(timeKey)).toDouble() / 1e3);
}

void BM_Floor(benchmark::State &state, const Shape &shape)
{
    QJsonObject figures;
    for (auto _ : state)
        figures = runCase(QLatin1String(shape.name) + QStringLiteral("_floor"));
    floors[shape.name] = figures;
    report(state, figures, "stall_ms");
}

void BM_Reply(benchmark::State &state, const Shape &shape)
{
    QJsonObject figures;
    for (auto _ : state)
        figures = runCase(QLatin1String(shape.name));
    // The long paragraphs beside the shortest of them, in the same run.
    if (QLatin1String(shape.name) == QLatin1String("paragraph_1MiB")) {
        floors["paragraph"] = figures;
    } else if (const auto shortest = floors.find("paragraph");
               shortest != floors.end() && QLatin1String(shape.name).startsWith(QLatin1String("paragraph_"))) {
        const auto ratio = [&](const char *key) {
            const double base = shortest->second.value(QLatin1String(key)).toDouble();
            return base > 0 ? figures.value(QLatin1String(key)).toDouble() / base : 0.0;
        };
        figures.insert(QStringLiteral("stall_ratio"), ratio("stall_ms"));
        figures.insert(QStringLiteral("stream_stall_ratio"), ratio("stream_stall_ms"));
        figures.insert(QStringLiteral("frame_mean_ratio"), ratio("frame_ms_mean"));
        figures.insert(QStringLiteral("frame_max_ratio"), ratio("frame_ms_max"));
    }
    // Beside the floor of the same run.
    const auto floor = floors.find(shape.name);
    if (floor != floors.end()) {
        for (const char *key : {"stall_ms", "frozen_ms", "frame_us_500", "frame_us_4000"}) {
            if (floor->second.contains(QLatin1String(key)))
                figures.insert(QStringLiteral("floor_") + QLatin1String(key), floor->second.value(QLatin1String(key)));
        }
    }
    report(state, figures, "total_ms");
}

void BM_History(benchmark::State &state, const QString &kind)
{
    QJsonObject figures;
    for (auto _ : state)
        figures = runCase(QStringLiteral("history_") + kind);
    if (kind == QStringLiteral("500"))
        floors["history"] = figures;
    else if (const auto floor = floors.find("history"); floor != floors.end())
        figures.insert(QStringLiteral("first_frame_ratio"), figures.value(QStringLiteral("first_frame_ms")).toDouble()
                                                                 / floor->second.value(QStringLiteral("first_frame_ms")).toDouble());
    report(state, figures, "first_frame_ms");
}

std::optional<test::ScriptedReply> replyNamed(const QString &name)
{
    const Shape *shape = shapeNamed(name);
    if (!shape)
        return std::nullopt;
    return pacedStream(shape->tokens(), shape->perWrite, shape->pause);
}

} // namespace

int main(int argc, char **argv)
{
    if (isEngineChild(argc, argv))
        return serveEngine(argc, argv, replyNamed);

    const BenchHome home;
    useScreenLikeEnvironment();
    FrameTimedApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    if (argc > 2 && qstrcmp(argv[1], "--case") == 0) {
        QString name = QString::fromLocal8Bit(argv[2]);
        if (name.startsWith(QStringLiteral("history_")))
            return historyCase(name.mid(8));
        const bool floor = name.endsWith(QStringLiteral("_floor"));
        if (floor)
            name.chop(6);
        const Shape *shape = shapeNamed(name);
        if (!shape)
            qFatal("no case %s", argv[2]);
        return floor ? floorCase(*shape) : replyCase(*shape);
    }

    benchmark::Initialize(&argc, argv);
    for (const Shape &shape : shapes) {
        if (shape.floor) {
            benchmark::RegisterBenchmark((std::string("BM_Floor/") + shape.name).c_str(), BM_Floor, shape)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("BM_Reply/") + shape.name).c_str(), BM_Reply, shape)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (const char *kind : {"500", "200MB", "300000"}) {
        benchmark::RegisterBenchmark((std::string("BM_History/") + kind).c_str(), BM_History, QString::fromLatin1(kind))
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
