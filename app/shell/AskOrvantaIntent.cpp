/*
 * Answers one question from the command line without any window. run() builds a bare core
 * application and joins the words after the command into the prompt. It queues a coroutine that
 * sends one voice turn through a fresh engine client, prints the text and ends the event loop with
 * the exit status, which run() also returns.
 */
#include "AskOrvantaIntent.h"

#include "async/Spawn.h"
#include "engine/KavrinClient.h"
#include "engine/KavrinError.h"
#include "log/OrvantaLog.h"
#include "runtime/EngineOverrides.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace orvanta {

namespace {

void print(std::FILE *stream, const QString &line)
{
    // The newline is added here, and the flush sends the line out at once instead of leaving it in
    // the stream's buffer.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QCoro::Task<> answerAndQuit(QString prompt, QUrl baseURL, int *status)
{
    auto asking = AskOrvantaIntent::perform(prompt, baseURL);
    const AskOrvantaIntent::Result result = co_await asking;
    // The engine's text is not ours: on a terminal it could send escape sequences. A pipe or a
    // file gets it exactly as it came.
    print(stdout, ::isatty(STDOUT_FILENO) ? AskOrvantaIntent::forTerminal(result.text) : result.text);
    *status = result.answered ? 0 : 1;
    // The status is stored before exit() so that run() can read it after exec() returns.
    QCoreApplication::exit(*status);
}

} // namespace

QCoro::Task<AskOrvantaIntent::Result> AskOrvantaIntent::perform(QString prompt, QUrl baseURL)
{
    KavrinClient client(baseURL);
    VoiceTurnRequest request;
    request.sessionId = sessionId();
    request.textFallback = prompt;
    request.speak = false;
    Result result;
    // The engine's own error is caught before the generic handler, so its description is printed.
    // In either case answered stays false.
    try {
        auto turn = client.voiceTurn(request);
        const VoiceTurnResponse response = co_await turn;
        // A missing answer and a whitespace-only answer both end in the fallback text but still
        // count as answered.
        result.text = response.answer.value_or(QString()).trimmed();
        if (result.text.isEmpty())
            result.text = QStringLiteral("Orvanta no pudo generar una respuesta en este momento.");
        result.answered = true;
    } catch (const KavrinError &error) {
        result.text = QStringLiteral("No se pudo comunicar con el motor local de Orvanta: ") + error.errorDescription();
    } catch (const std::exception &error) {
        result.text = QStringLiteral("No se pudo comunicar con el motor local de Orvanta: ") + QString::fromUtf8(error.what());
    }
    co_return result;
}

QString AskOrvantaIntent::forTerminal(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Only a CR directly followed by LF is dropped, so "a\r\nb" becomes "a\nb". A lone CR
        // falls through to the control test and becomes U+FFFD.
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        // Works on UTF-16 code units. ESC (0x1B) is caught here, so "\x1b[31m" comes out as U+FFFD
        // followed by "[31m".
        const bool control = (u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F);
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        safe += control || bidi ? QChar(QChar::ReplacementCharacter) : text.at(i);
    }
    return safe;
}

bool AskOrvantaIntent::isAskLaunch(const QStringList &arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QLatin1String("ask");
}

int AskOrvantaIntent::run(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Words given without quotes are one question, as typed.
    const QString prompt = QCoreApplication::arguments().mid(2).join(QLatin1Char(' '));
    if (prompt.trimmed().isEmpty()) {
        print(stderr, QStringLiteral("usage: orvanta ask \"<question>\""));
        return 2;
    }
    const QUrl baseURL = EngineOverrides::fromEnvironment().baseURL(KavrinClient::defaultBaseURL());
    // Stays 1 unless the coroutine writes its result.
    int status = 1;
    // Queued so that the task starts inside exec(). An exit() called before the event loop runs
    // does nothing, and the loop would never end.
    QMetaObject::invokeMethod(
        &app, [&] { spawn(&app, answerAndQuit(prompt, baseURL, &status)); }, Qt::QueuedConnection);
    app.exec();
    // The client's request records are still on their way to the log file.
    OrvantaLog::flush(std::chrono::milliseconds(500));
    return status;
}

} // namespace orvanta
