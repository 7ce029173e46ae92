#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace orvanta {

// "Preguntar a Orvanta": one question to the local engine from outside the app, as the command
//     orvanta ask "<question>"
// It stands apart from the application state: a client of its own, one text-only voice turn in
// the session "siri-session" without speech, no engine start, no model check, no history, no
// window. Its texts are Spanish.
class AskOrvantaIntent
{
public:
    AskOrvantaIntent() = delete;

    static QString title() { return QStringLiteral("Preguntar a Orvanta"); }
    static QString sessionId() { return QStringLiteral("siri-session"); }

    struct Result
    {
        // The trimmed answer, the text for a blank one, or the failure text.
        QString text;
        // The engine gave an answer (possibly blank), rather than an error.
        bool answered = false;
    };

    // Sends `prompt` unchanged to the engine at `baseURL`; never throws.
    static QCoro::Task<Result> perform(QString prompt, QUrl baseURL);

    // `text` made safe to show on a terminal: every control character but the line feed and the
    // tab (C0, DEL, C1) and every bidirectional embedding, override and isolate becomes U+FFFD,
    // so that an answer can neither drive the terminal (escape sequences, a clipboard write) nor
    // reorder what it shows. A carriage return right before a line feed is dropped.
    static QString forTerminal(const QString &text);

    // Whether the command line asks for this command ("orvanta ask …").
    static bool isAskLaunch(const QStringList &arguments);
    // The command, on an application object of its own without any display: prints the text
    // (through forTerminal when standard output is a terminal, as it is otherwise) and exits 0 when the engine answered, 1 when it could not be reached or failed, and 2
    // with a usage line when no question is given. Honours ORVANTA_ENGINE_ADDRESS.
    static int run(int &argc, char **argv);
};

} // namespace orvanta
