// The onboarding card's built texts (names shown literally, in both languages) and the
// downloads stage's table: row marks and details, and the one status the area shows.
#include "OnboardingContent.h"
#include "HardwareAudit.h"
#include "ModelRuntime.h"
#include "OnboardingDownloads.h"

#include "OrvantaTest.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// Fixture for the onboarding tests; gtest builds a fresh fixture object for each TEST_F, so every
// test starts with its own `content` and shares no state with the others.
class OnboardingContentTest : public test::OrvantaTest
{
protected:
    // What a rich text shows, and which of it is bold.
    struct Shown
    {
        // Plain text of the parsed document. QTextDocument::toPlainText turns no-break spaces into
        // ordinary spaces and paragraph separators into line feeds, so the expectations below are
        // written with plain spaces.
        QString text;
        // Every bold fragment's text, joined in document order with no separator, so two bold runs
        // "a" and "b" read as "ab".
        QString bold;
    };
    // Parses the builder's output with QTextDocument::setHtml, so entities decode and tags become
    // formatting. If any of a typed name survived as markup, it would change either `text` or
    // `bold`, and that is how the tests detect unescaped names.
    static Shown shown(const QString &richText)
    {
        QTextDocument document;
        document.setHtml(richText);
        // The text is taken from the whole document at once; only the bold part is collected piece
        // by piece below.
        Shown result{document.toPlainText(), QString()};
        // Walks each block and then each fragment, a run of characters sharing one format, so a
        // single check per fragment decides the weight of the whole run.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                // The comparison uses >= QFont::Bold, so heavier weights such as Black also count
                // as bold, while DemiBold does not.
                if (fragment.fragment().charFormat().fontWeight() >= QFont::Bold)
                    result.bold += fragment.fragment().text();
            }
        }
        return result;
    }

    // The builder under test; the tests below only read its returned strings.
    OnboardingContent content;
};

// The name must show exactly as typed, markup-like characters included, and only the default
// assistant name may come out bold.
TEST_F(OnboardingContentTest, TheAssistantQuestionShowsTheNameAsTypedAndTheDefaultNameInBold)
{
    // One case per name and language code; `expected` is the plain text that should be shown after
    // HTML parsing.
    struct Case
    {
        const char *name;
        const char *language;
        const char *expected;
    };
    // Edge cases. An empty name leaves "you, !". "<b>x" must not open a bold run, which would add
    // text to `bold`. Markdown signs pass through unchanged. "&amp;" must still read "&amp;", so
    // its ampersand is itself escaped. The double space checks that the builder keeps it from
    // collapsing, as HTML whitespace would otherwise be merged.
    const Case cases[] = {
        {"Ana", "en", "Nice to meet you, Ana! Would you like to name your assistant, or keep Orvanta?"},
        {"Ana", "es", "¡Mucho gusto, Ana! ¿Quieres ponerle un nombre especial a tu asistente o dejamos Orvanta?"},
        {"", "en", "Nice to meet you, ! Would you like to name your assistant, or keep Orvanta?"},
        {"<b>x", "en", "Nice to meet you, <b>x! Would you like to name your assistant, or keep Orvanta?"},
        {"**x** & _y_ `z` [a](http://e.x)", "es",
         "¡Mucho gusto, **x** & _y_ `z` [a](http://e.x)! ¿Quieres ponerle un nombre especial a tu asistente o dejamos Orvanta?"},
        {"a\\b &amp; <img src=x>", "en",
         "Nice to meet you, a\\b &amp; <img src=x>! Would you like to name your assistant, or keep Orvanta?"},
        {"Ana  María", "en", "Nice to meet you, Ana  María! Would you like to name your assistant, or keep Orvanta?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.language);
        // The name arrives as UTF-8 and the language code as Latin-1, the same conversions the
        // application uses for these strings.
        const QString rich = content.assistantQuestion(QString::fromUtf8(c.name), QLatin1String(c.language));
        const Shown result = shown(rich);
        EXPECT_EQ(result.text, QString::fromUtf8(c.expected));
        // Bold is exactly the default name, with nothing from the typed name beside it.
        EXPECT_EQ(result.bold, QStringLiteral("Orvanta"));
        // The raw output is also checked for an image tag, so an unescaped element is caught
        // directly rather than through its effect on the parsed text.
        EXPECT_FALSE(rich.contains(QLatin1String("<img"))) << rich.toStdString();
    }
}

// These two texts are compared as raw strings, not parsed, so "<i>Nova" appearing verbatim means
// the heading inserts names without HTML escaping.
TEST_F(OnboardingContentTest, HeadingAndTourTitleShowTheNamesExactly)
{
    // The heading puts the assistant's name in the question for the given language.
    EXPECT_EQ(content.discoveryHeading(QStringLiteral("Nova"), QStringLiteral("es")),
              QStringLiteral("¿Para qué usarás principalmente a Nova?"));
    EXPECT_EQ(content.discoveryHeading(QStringLiteral("<i>Nova"), QStringLiteral("en")),
              QStringLiteral("What will you primarily use <i>Nova for?"));
    // The third argument of tourTitle is the engine-missing flag; with it false, the title calls
    // the assistant ready.
    EXPECT_EQ(content.tourTitle(QStringLiteral("Ana"), QStringLiteral("Nova"), false, QStringLiteral("es")),
              QStringLiteral("¡Todo listo, Ana! Tu asistente Nova está activo. Conoce sus habilidades principales:"));
    EXPECT_EQ(content.tourTitle(QStringLiteral("Amigo"), QStringLiteral("Orvanta"), false, QStringLiteral("en")),
              QStringLiteral("All set, Amigo! Your assistant Orvanta is ready. Here are the core skills:"));
    // Any code but Spanish reads English.
    EXPECT_EQ(content.tourTitle(QString(), QStringLiteral("Orvanta"), false, QStringLiteral("fr")),
              QStringLiteral("All set, ! Your assistant Orvanta is ready. Here are the core skills:"));
    // Without the engine program the assistant is not called ready: what it needs is said.
    EXPECT_EQ(content.tourTitle(QStringLiteral("Ana"), QStringLiteral("Nova"), true, QStringLiteral("es")),
              QStringLiteral("¡Casi listo, Ana! Tu asistente Nova necesita el motor de IA, que aún no está instalado. "
                             "Conoce sus habilidades principales:"));
    // The English engine-missing wording follows the same pattern as the Spanish one: the name,
    // what is missing, then the skills line.
    EXPECT_EQ(content.tourTitle(QStringLiteral("Ana"), QStringLiteral("Nova"), true, QStringLiteral("en")),
              QStringLiteral("Almost there, Ana! Your assistant Nova needs the AI engine, which is not installed yet. "
                             "Here are the core skills:"));
}

// The table gives OnboardingDownloads::of a set of inputs and checks the status and the memory
// row. The chat-row fields are derived in the loop from the same rules for every case.
TEST_F(OnboardingContentTest, DownloadsTable)
{
    using Status = OnboardingDownloads::Status;
    // `status`, `memoryDone` and `memoryDetail` are expected outputs; the other fields feed the
    // inputs. Per the table, the memory row is done when the embedding file is on disk and not
    // still downloading, or when there is no embedding model at all.
    struct Case
    {
        const char *name;
        bool downloading;
        bool onDisk;
        bool embeddingOnDisk;
        bool embeddingDownloading;
        bool preparing;
        std::optional<QString> error;
        bool hasEmbedding;
        Status status;
        bool memoryDone;
        const char *memoryDetail;   // English
    };
    // This label is Spanish while the language is left at its default, which shows that the
    // download label is passed through verbatim rather than translated. While the embedding is
    // downloading, it is also the memory row's detail.
    const QString label = QStringLiteral("Descargando Memory…");
    const Case cases[] = {
        {"chat downloading", true, false, false, false, true, std::nullopt, true, Status::Progress, false, "Memory model missing"},
        {"memory downloading", true, true, false, true, true, std::nullopt, true, Status::Progress, false,
         "Descargando Memory…"},
        // Its file is there already, only partly written.
        {"memory half written", true, true, true, true, true, std::nullopt, true, Status::Progress, false,
         "Descargando Memory…"},
        {"memory on disk, chat downloading", true, false, true, false, true, std::nullopt, true, Status::Progress, true,
         "Nomic-embed integrated into local engine"},
        {"chat ready, memory pending", false, true, false, false, true, std::nullopt, true, Status::Ready, false,
         "Memory model missing"},
        {"all on disk", false, true, true, false, false, std::nullopt, true, Status::Ready, true,
         "Nomic-embed integrated into local engine"},
        {"between downloads", false, false, false, false, true, std::nullopt, true, Status::Waiting, false,
         "Memory model missing"},
        {"chat failed", false, false, true, false, false, QStringLiteral("hf exited with status 1"), true, Status::Retry, true,
         "Nomic-embed integrated into local engine"},
        {"reopened here", false, false, false, false, false, std::nullopt, true, Status::Retry, false, "Memory model missing"},
        {"no embedding model", false, false, false, false, false, std::nullopt, false, Status::Retry, true,
         "Nomic-embed integrated into local engine"},
        {"failed error ignored while on disk", false, true, false, false, false, QStringLiteral("boom"), true, Status::Ready,
         false, "Memory model missing"},
    };
    // Per the table, status is Progress while downloading; otherwise Ready once the chat model is
    // on disk, Waiting while preparing, and Retry when nothing is at work.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs are rebuilt for each case so that no field leaks from one case into the next.
        OnboardingDownloads::Inputs inputs;
        inputs.downloading = c.downloading;
        inputs.downloadProgress = 0.4;
        inputs.downloadLabel = label;
        inputs.modelOnDisk = c.onDisk;
        inputs.lastError = c.error;
        inputs.hasEmbeddingModel = c.hasEmbedding;
        inputs.embeddingOnDisk = c.embeddingOnDisk;
        inputs.embeddingDownloading = c.embeddingDownloading;
        inputs.preparing = c.preparing;
        // `of` derives all fields in one call from the inputs struct.
        const OnboardingDownloads state = OnboardingDownloads::of(inputs);
        EXPECT_EQ(state.status, c.status);
        // The chat row is done exactly when its model is on disk, whatever else is happening.
        EXPECT_EQ(state.chatDone, c.onDisk);
        // A row that is not done turns its spinner only while something is at work; at rest it
        // says the model is not downloaded.
        const bool working = c.downloading || c.preparing;
        // Both rows use the same working flag, so while preparing, a row that is not done spins
        // even if no download has started.
        EXPECT_EQ(state.chatBusy, !c.onDisk && working);
        EXPECT_EQ(state.memoryBusy, !c.memoryDone && working);
        // Three-way chat detail: on disk, then working, then at rest, checked in that order.
        EXPECT_EQ(state.chatDetail, c.onDisk   ? QStringLiteral("Ready in memory")
                                    : working  ? QStringLiteral("Downloading GGUF weights…")
                                               : QStringLiteral("Not downloaded"));
        EXPECT_EQ(state.memoryDone, c.memoryDone);
        EXPECT_EQ(state.memoryDetail, QString::fromUtf8(c.memoryDetail));
        // Nothing the engine reported: voice and vision are not claimed.
        EXPECT_FALSE(state.mediaDone);
        // An error is shown only in the Retry state. In the "failed error ignored while on disk"
        // case, "boom" stays hidden because the status is Ready, yet errorLine still carries it,
        // as the next line checks.
        EXPECT_EQ(state.showsError(), c.status == Status::Retry && c.error.has_value());
        EXPECT_EQ(state.errorLine, c.error.value_or(QString()));
        // Progress and its label are copied through in every status, including Ready and Retry.
        EXPECT_DOUBLE_EQ(state.progress, 0.4);
        EXPECT_EQ(state.progressLabel, label);
    }
}

TEST_F(OnboardingContentTest, DownloadsTextsInBothLanguages)
{
    // Only the embedding model is set; the language code is left at its default, and the texts
    // read English.
    OnboardingDownloads::Inputs inputs;
    inputs.hasEmbeddingModel = true;
    const OnboardingDownloads english = OnboardingDownloads::of(inputs);
    EXPECT_EQ(english.title, QStringLiteral("Setting up the local AI engine on your computer:"));
    EXPECT_EQ(english.chatTitle, QStringLiteral("Reasoning & Chat LLM"));
    EXPECT_EQ(english.memoryTitle, QStringLiteral("Document Indexer & Memory"));
    EXPECT_EQ(english.mediaTitle, QStringLiteral("Multimodal Voice & Vision"));
    EXPECT_EQ(english.mediaDetail, QStringLiteral("Not available from the local engine yet"));
    EXPECT_EQ(english.readyText, QStringLiteral("Models ready! Running a silent connectivity verification."));
    EXPECT_EQ(english.retryTitle, QStringLiteral("Retry"));

    // The same inputs are reused; only the language changes, so any difference between `english`
    // and `spanish` comes from the code alone.
    inputs.languageCode = QStringLiteral("es");
    const OnboardingDownloads spanish = OnboardingDownloads::of(inputs);
    EXPECT_EQ(spanish.title, QStringLiteral("Configurando el motor de inteligencia en tu equipo:"));
    EXPECT_EQ(spanish.chatTitle, QStringLiteral("Modelo de Razonamiento & Chat (Conversar)"));
    EXPECT_EQ(spanish.chatDetail, QStringLiteral("Sin descargar"));
    // Toggling preparing changes only the freshly built result; `spanish` was already computed.
    // Preparing is reset before `done` is built, so `done` is not also working.
    inputs.preparing = true;
    EXPECT_EQ(OnboardingDownloads::of(inputs).chatDetail, QStringLiteral("Descargando pesos GGUF…"));
    inputs.preparing = false;
    EXPECT_EQ(spanish.memoryTitle, QStringLiteral("Motor de Indexación & Memoria (Embeddings)"));
    EXPECT_EQ(spanish.memoryDetail, QStringLiteral("Falta el modelo de memoria"));
    // The GPU is named only on a machine that has one.
    EXPECT_EQ(spanish.mediaTitle, QStringLiteral("Voz & Visión Multimodal"));
    EXPECT_EQ(spanish.mediaDetail, QStringLiteral("Aún no disponibles en el motor local"));
    EXPECT_EQ(spanish.readyText, QStringLiteral("¡Modelos listos! Vamos a hacer un test de conexión silencioso."));
    EXPECT_EQ(spanish.retryTitle, QStringLiteral("Reintentar"));
    // With both models on disk, both rows switch to their done details in Spanish.
    inputs.modelOnDisk = true;
    inputs.embeddingOnDisk = true;
    const OnboardingDownloads done = OnboardingDownloads::of(inputs);
    EXPECT_EQ(done.chatDetail, QStringLiteral("Listo en memoria"));
    EXPECT_EQ(done.memoryDetail, QStringLiteral("Nomic-embed integrado en el motor local"));
}

// Without the engine program the models may be there, but nothing says the assistant is ready:
// the chat row and the ready line say the engine is missing; the line still moves on.
TEST_F(OnboardingContentTest, WithoutTheEngineTheDownloadsClaimNoReadiness)
{
    // The chat model is on disk but the engine is missing: status and chatDone still read as
    // finished, and only the wording changes.
    OnboardingDownloads::Inputs inputs;
    inputs.modelOnDisk = true;
    inputs.engineMissing = true;
    for (const char *code : {"en", "es"}) {
        inputs.languageCode = QLatin1String(code);
        // The expected texts are picked from the code actually used for the call.
        const bool spanish = inputs.languageCode == QLatin1String("es");
        const OnboardingDownloads missing = OnboardingDownloads::of(inputs);
        EXPECT_EQ(missing.status, OnboardingDownloads::Status::Ready);
        EXPECT_TRUE(missing.chatDone);
        EXPECT_EQ(missing.chatDetail, spanish ? QStringLiteral("Descargado; falta el motor de IA para cargarlo")
                                              : QStringLiteral("Downloaded; the AI engine to load it is missing"));
        EXPECT_EQ(missing.readyText,
                  spanish ? QStringLiteral("Modelos descargados. Falta el motor de IA: tu asistente estará listo cuando lo instales.")
                          : QStringLiteral("Models downloaded. The AI engine is missing: your assistant will be ready once you "
                                           "install it."));
    }
    // Clearing the flag restores the usual ready texts, showing that engineMissing alone changes
    // them.
    inputs.engineMissing = false;
    inputs.languageCode = QStringLiteral("en");
    EXPECT_EQ(OnboardingDownloads::of(inputs).readyText, QStringLiteral("Models ready! Running a silent connectivity verification."));
    EXPECT_EQ(OnboardingDownloads::of(inputs).chatDetail, QStringLiteral("Ready in memory"));
}

// The voice and vision row claims only what the engine reports of itself, and the GPU only
// where there is one.
TEST_F(OnboardingContentTest, VoiceAndVisionAreDoneOnlyWhenTheEngineSaysSo)
{
    // With inputs left at their defaults, nothing is reported by the engine and the media row is
    // not done.
    OnboardingDownloads::Inputs inputs;
    inputs.languageCode = QStringLiteral("es");
    EXPECT_FALSE(OnboardingDownloads::of(inputs).mediaDone);
    inputs.voiceAndVisionReady = true;
    const OnboardingDownloads spanish = OnboardingDownloads::of(inputs);
    EXPECT_TRUE(spanish.mediaDone);
    EXPECT_EQ(spanish.mediaDetail, QStringLiteral("Piper TTS + Moondream habilitados"));
    // With a GPU present, the Spanish media title gains a suffix.
    inputs.hasGpu = true;
    EXPECT_EQ(OnboardingDownloads::of(inputs).mediaTitle, QStringLiteral("Voz & Visión Multimodal (GPU)"));
    inputs.languageCode = QStringLiteral("en");
    EXPECT_EQ(OnboardingDownloads::of(inputs).mediaTitle, QStringLiteral("Multimodal Voice & Vision"));
    EXPECT_EQ(OnboardingDownloads::of(inputs).mediaDetail, QStringLiteral("Piper TTS + Moondream enabled"));
    inputs.voiceAndVisionReady = false;
    EXPECT_EQ(OnboardingDownloads::of(inputs).mediaDetail, QStringLiteral("Not available from the local engine yet"));

    // componentReady per the table: leading and trailing spaces and letter case are ignored, a
    // fixed set of words means ready, "unhealthy" is false despite containing "healthy", and an
    // empty or absent state is false.
    const struct
    {
        std::optional<QString> state;
        bool ready;
    } states[] = {{QStringLiteral("ready"), true}, {QStringLiteral(" OK "), true}, {QStringLiteral("Loaded"), true},
                  {QStringLiteral("running"), true}, {QStringLiteral("healthy"), true},
                  {QStringLiteral("Healthy"), true}, {QStringLiteral("unhealthy"), false}, {QStringLiteral("disabled"), false}, {QStringLiteral("error"), false},
                  {QStringLiteral("not_loaded"), false}, {QString(), false}, {std::nullopt, false}};
    // An absent state is printed as "(absent)" so a failing row can be told apart from an empty
    // string.
    for (const auto &c : states)
        EXPECT_EQ(OnboardingDownloads::componentReady(c.state), c.ready) << c.state.value_or(QStringLiteral("(absent)")).toStdString();
}

// The hardware check: the caption by the GPU and the engine's row by what is known of the
// program; the downloads may go ahead without it.
TEST_F(OnboardingContentTest, TheHardwareCheckSaysWhatIsSoOfTheMachineAndTheEngine)
{
    // The install hint is set once; it is appended to engineHint only when the engine is missing.
    HardwareAudit::Inputs inputs;
    inputs.installHint = QStringLiteral("Put the Kavrin engine program at ~/.pelmora/bin/kavrin, or in a folder listed in "
                                        "ORVANTA_ENGINE_DIRS. The README explains how.");
    // The caption depends only on the GPU. The detail shows the location when the engine is found
    // at a known path, and fixed texts otherwise, including a found engine with no location.
    const struct
    {
        const char *code;
        bool gpu;
        EngineInstall engine;
        const char *location;
        const char *caption;
        const char *detail;
        bool hint;
    } cases[] = {
        {"en", true, EngineInstall::Found, "~/.pelmora/bin/kavrin", "GPU acceleration ready for text, vision and speech.",
         "~/.pelmora/bin/kavrin", false},
        {"en", false, EngineInstall::Found, "", "No GPU found: text, vision and speech models will run on the processor.",
         "Answering on this computer", false},
        {"en", false, EngineInstall::Checking, "", "No GPU found: text, vision and speech models will run on the processor.",
         "Looking for the AI engine…", false},
        {"en", false, EngineInstall::Missing, "", "No GPU found: text, vision and speech models will run on the processor.",
         "Not installed", true},
        {"es", true, EngineInstall::Found, "/usr/local/bin/kavrin", "Aceleración GPU lista para modelos de lenguaje, visión y audio.",
         "/usr/local/bin/kavrin", false},
        {"es", false, EngineInstall::Missing, "", "Sin GPU: los modelos de lenguaje, visión y audio se ejecutarán en el procesador.",
         "No está instalado", true},
        {"es", false, EngineInstall::Checking, "", "Sin GPU: los modelos de lenguaje, visión y audio se ejecutarán en el procesador.",
         "Buscando el motor de IA…", false},
    };
    // Whether the models can download meanwhile depends on the download tool.
    for (const bool hubTool : {true, false}) {
        // The same inputs are reused for every case, so each field the audit reads is set again in
        // the loop below.
        inputs.hubToolFound = hubTool;
        for (const auto &c : cases) {
            // The trace combines language code and detail because several cases share each one
            // alone.
            SCOPED_TRACE(std::string(c.code) + " " + c.detail);
            inputs.languageCode = QString::fromLatin1(c.code);
            inputs.hasGpu = c.gpu;
            inputs.engine = c.engine;
            inputs.engineLocation = QString::fromUtf8(c.location);
            // `of` derives every text from these inputs in one call.
            const HardwareAudit audit = HardwareAudit::of(inputs);
            const bool spanish = inputs.languageCode == QLatin1String("es");
            EXPECT_EQ(audit.title, spanish ? QStringLiteral("He detectado tu hardware:") : QStringLiteral("Detected your workstation:"));
            EXPECT_EQ(audit.caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(audit.engineTitle, spanish ? QStringLiteral("Motor de IA Kavrin") : QStringLiteral("Kavrin AI engine"));
            EXPECT_EQ(audit.engineDetail, QString::fromUtf8(c.detail));
            // engineMissing() is true only for Missing; Checking does not count as missing.
            EXPECT_EQ(audit.engineMissing(), c.engine == EngineInstall::Missing);
            EXPECT_EQ(audit.recheckTitle, spanish ? QStringLiteral("Comprobar de nuevo") : QStringLiteral("Check again"));
            // What to do: where the program goes, and that the models may come meanwhile, or what
            // the downloads need.
            if (c.hint) {
                // The follow-up sentence depends on the download tool: when it is found, it says
                // the models can come meanwhile; when it is not, it takes the runtime's own text
                // about the missing tool.
                const QString then = hubTool ? (spanish ? QStringLiteral("Mientras tanto, los modelos pueden descargarse.")
                                                        : QStringLiteral("The models can download meanwhile."))
                                             : ModelRuntime::missingHubToolText(spanish);
                // The hint is the install hint, one space, then that sentence, with nothing else
                // added.
                EXPECT_EQ(audit.engineHint, inputs.installHint + QLatin1Char(' ') + then) << hubTool;
            } else {
                // Found and Checking give no hint at all.
                EXPECT_EQ(audit.engineHint, QString());
            }
        }
    }
}

} // namespace
