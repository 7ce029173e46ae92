// What a streamed token costs the chat view: a ListView of the conversation's rows
// (ConversationRows over the messages list model, MessageRow for each), offscreen with the
// software renderer, while the last reply grows token by token to the 4,000-token Markdown
// answer. A token changes the reply's text role only; the rows re-split the reply from the piece
// that changed, and only changed blocks get new rich text and a changed row. Two figures per run:
// - BM_StreamTokens: the model write and everything the bindings do with it;
// - BM_StreamTokensWithFrames: the same plus one rendered frame per token (polish, layout and
//   drawing of the window), an upper bound: the window draws at most once per screen refresh.
// The argument is the number of earlier messages in the conversation; it should not matter.
// - BM_JumpAcrossHistory: the same view over a 500-message conversation, jumping from one end
//   to the other: the time per jump and per row made (what a window over a history pays for
//   each row of its first frame, and scrolling for each row that comes into view).
//
// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/chat/chat_bubble_bench
#include "StreamedReply.h"

#include "ChatMessageList.h"
#include "MessageRows.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;

namespace {

// A conversation of `earlier` messages and an empty reply, shown at its end.
class ChatWindow
{
public:
    explicit ChatWindow(int earlier)
    {
        for (int i = 0; i < earlier; ++i) {
            const bool user = i % 2 == 0;
            messages.append(ChatMessage(user ? ChatMessage::Role::user : ChatMessage::Role::robot,
                                        user ? QStringLiteral("¿Y el paso %1?").arg(i)
                                             : bench::replyOf(120)));
        }
        const ChatMessage reply(ChatMessage::Role::robot, QString());
        replyId = reply.id;
        messages.append(reply);

        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Orvanta
            ListView {
                id: list
                required property var messages
                pixelAligned: true
                model: ConversationRows {
                    id: conversationRows
                    messages: list.messages
                    bubbleRoom: Math.max(0, list.width - 84 - 28)
                }
                delegate: MessageRow { width: ListView.view.width; rows: conversationRows }
            }
        )", QUrl(QStringLiteral("qrc:/bench/Chat.qml")));
        list.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("messages"), QVariant::fromValue(&messages)}})));
        if (!list)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(800, 600);
        window.setColor(Qt::black);
        list->setParentItem(window.contentItem());
        list->setSize(window.size());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was never exposed");
    }

    void setReply(const QString &text)
    {
        messages.setText(replyId, text);
        QMetaObject::invokeMethod(list.get(), "positionViewAtEnd");
    }

    QQmlEngine engine;
    ChatMessageList messages;
    QUuid replyId;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;
};

void stream(benchmark::State &state, bool frames)
{
    ChatWindow chat(int(state.range(0)));
    const QStringList &tokens = bench::replyTokenList();
    for (auto _ : state) {
        state.PauseTiming();
        chat.setReply(QString());
        // The emptied reply's rows are let go with deleteLater(): gone before the next run, not
        // following the message alongside the new rows through it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString text;
        state.ResumeTiming();
        for (const QString &token : tokens) {
            text += token;
            chat.setReply(text);
            if (frames)
                benchmark::DoNotOptimize(chat.window.grabWindow());
        }
    }
    const double count = double(tokens.size());
    state.counters["per_token"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate
                                                                | benchmark::Counter::kInvert);
}

void BM_StreamTokens(benchmark::State &state)
{
    stream(state, false);
}
BENCHMARK(BM_StreamTokens)->Arg(0)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StreamTokensWithFrames(benchmark::State &state)
{
    stream(state, true);
}
BENCHMARK(BM_StreamTokensWithFrames)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Jumping from one end of a long conversation to the other: the rows on screen are dropped and
// the rows at the other end are made (the list keeps only the rows it shows). The time per jump
// and per row made, which is also what the first frame of a window over a history pays for
// each row it shows. The argument is the conversation's length.
void BM_JumpAcrossHistory(benchmark::State &state)
{
    ChatWindow chat(int(state.range(0)));
    chat.setReply(bench::replyOf(120));
    int rows = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(chat.list.get(), "positionViewAtBeginning");
        rows += chat.list->property("contentItem").value<QQuickItem *>()->childItems().size();
        QMetaObject::invokeMethod(chat.list.get(), "positionViewAtEnd");
        rows += chat.list->property("contentItem").value<QQuickItem *>()->childItems().size();
    }
    state.counters["per_jump"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
    state.counters["rows_per_jump"] = double(rows) / double(2 * state.iterations());
    state.counters["per_row"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JumpAcrossHistory)->Arg(500)->Iterations(40)->Unit(benchmark::kMillisecond);

// A whole reply turned into its rows at once, as when it arrives in one piece or is restored:
// /0 the 4,000-token Markdown answer, /1 20,000 one-word paragraphs, /2 2 MB with a code fence
// every two lines. The time per reply, and "rows".
void BM_MessageRowsAtOnce(benchmark::State &state)
{
    QString text;
    if (state.range(0) == 0) {
        text = bench::replyOf(4000);
    } else if (state.range(0) == 1) {
        text = QStringLiteral("hola\n\n").repeated(20000);
    } else {
        for (int i = 0; text.size() < 2 * 1024 * 1024; ++i)
            text += QStringLiteral("```py\nvalor_%1 = calcula(%1)\n```\nEl paso %1 queda listo.\n").arg(i);
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        MessageRows message;
        MessageRows::Content content;
        content.text = text;
        message.update(content);
        rows = message.rows().size();
    }
    state.counters["rows"] = double(rows);
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_MessageRowsAtOnce)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
