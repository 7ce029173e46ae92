// Engine readiness: the readiness flag, the poll loop with its boot breaker, the boot sequence,
// health, warm-up, the probe the boot screen shows, the send gate and the retry, and the only
// way to the supervisor: off the GUI thread, on the long-wait pool.
#include "AppModel.h"

#include "EngineProblem.h"
#include "OrvantaL10n.h"

#include "async/LongWait.h"
#include "engine/KavrinError.h"
#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"
#include "vault/LocalVaultWatcher.h"

#include <QElapsedTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <exception>

namespace orvanta {

namespace {

// Seconds before the poll loop's next boot after the n-th attempt since the engine was last
// seen online: 2, 4, 8, 16, then 30.
qint64 breakerWait(int attempts)
{
    return std::min<qint64>(qint64(1) << std::min(attempts, 5), 30);
}

qint64 wholeMilliseconds(std::optional<double> milliseconds)
{
    return qint64(std::trunc(milliseconds.value_or(0)));
}

// Whether a failed engine request got an answer that could not be read (one that did not
// decode, or passed the size limit), rather than no answer.
bool unreadableAnswer(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KavrinError &error) {
        return error.kind() == KavrinError::Kind::decoding;
    } catch (...) {
        return false;
    }
}

const EngineStep *firstStep(const EngineProbe &probe, const QString &id)
{
    const auto it = std::find_if(probe.steps().cbegin(), probe.steps().cend(),
                                 [&id](const EngineStep &step) { return step.id() == id; });
    return it == probe.steps().cend() ? nullptr : &*it;
}

} // namespace

QString AppModel::engineText(const char *spanish, const char *english) const
{
    return QString::fromUtf8(OrvantaL10n::shared().isSpanish() ? spanish : english);
}

QString AppModel::engineMissingLine() const
{
    // A message or a status line is copied as text: without the marks that only help a path
    // wrap on the boot screen.
    return engineText("El motor de IA no está instalado. ", "The AI engine is not installed. ")
        + EngineProblem::withoutBreakMarks(m_engineInstallHint);
}

// ---- State ----------------------------------------------------------------------------------

bool AppModel::engineReady() const
{
    return m_models->modelOnDisk() && m_models->modelInRAM() && m_kavrinOnline && !m_models->downloading();
}

void AppModel::updateEngineReady()
{
    assign(m_engineReady, engineReady(), &AppModel::engineReadyChanged);
}

void AppModel::setEngineProbe(const EngineProbe &probe)
{
    assign(m_engineProbe, probe, &AppModel::engineProbeChanged);
}

void AppModel::setBooting(bool booting)
{
    assign(m_booting, booting, &AppModel::bootingChanged);
}

void AppModel::setKavrinOnline(bool online)
{
    assign(m_kavrinOnline, online, &AppModel::kavrinOnlineChanged);
}

void AppModel::setHealthUnreadable(bool unreadable)
{
    m_healthUnreadable = unreadable;
    assign(m_answersUnreadable, m_healthUnreadable || m_turnsUnreadable, &AppModel::answersUnreadableChanged);
}

void AppModel::setTurnsUnreadable(bool unreadable)
{
    m_turnsUnreadable = unreadable;
    assign(m_answersUnreadable, m_healthUnreadable || m_turnsUnreadable, &AppModel::answersUnreadableChanged);
}

// ---- Supervisor -----------------------------------------------------------------------------

template<typename Result>
QCoro::Task<Result> AppModel::supervise(Result (RuntimeSupervisor::*call)() const)
{
    const TaskHandle alive = m_alive;
    // The job holds its own copy: it may outlive the model.
    const RuntimeSupervisor supervisor = m_runtime;
    auto job = LongWait::run([supervisor, call] { return (supervisor.*call)(); });
    Result result = co_await job;
    ensureAlive(alive);
    co_return result;
}

QCoro::Task<EngineProbe> AppModel::probeEngine()
{
    return supervise(&RuntimeSupervisor::probe);
}

QCoro::Task<bool> AppModel::ensureEngineRunning()
{
    const TaskHandle alive = m_alive;
    // One start at a time: a boot asked for while the engine is being started or restarted (the
    // poll loop, the window shown again, a message sent, a reload) waits for that start instead
    // of launching a second engine beside it.
    if (!m_engineStart || m_engineStart->isFinished()) {
        const RuntimeSupervisor supervisor = m_runtime;
        m_engineStart = LongWait::run([supervisor] { return supervisor.ensureRunning(); });
    }
    QFuture<bool> start = *m_engineStart;
    const bool running = co_await start;
    ensureAlive(alive);
    co_return running;
}

QCoro::Task<bool> AppModel::restartEngine()
{
    const TaskHandle alive = m_alive;
    // A restart never runs beside another start: it would kill the engine that start waits for,
    // and the two would each spawn one. It waits for the start in flight, then takes its place,
    // and the boots asked for meanwhile share it.
    while (m_engineStart && !m_engineStart->isFinished()) {
        QFuture<bool> running = *m_engineStart;
        co_await running;
        ensureAlive(alive);
    }
    const RuntimeSupervisor supervisor = m_runtime;
    m_engineStart = LongWait::run([supervisor] { return supervisor.restart(); });
    QFuture<bool> restart = *m_engineStart;
    const bool running = co_await restart;
    ensureAlive(alive);
    co_return running;
}

// ---- Poll loop ------------------------------------------------------------------------------

QCoro::Task<> AppModel::pollLoop(TaskHandle loop)
{
    const TaskHandle alive = m_alive;
    for (;;) {
        if (loop->isCancelled())
            co_return;
        auto health = refreshHealth();
        co_await health;
        if (!m_kavrinOnline) {
            auto probing = probeEngine();
            const EngineProbe probe = co_await probing;
            setEngineProbe(probe);
        }

        if (m_kavrinOnline) {
            m_breakerFails = 0;
            if (m_models->modelOnDisk() && !m_models->modelInRAM() && !m_booting) {
                auto warming = warmupModel();
                co_await warming;
                auto rebuilding = rebuildProbe();
                co_await rebuilding;
            }
        } else {
            const QDateTime now = m_options.now();
            if (now >= m_nextRetry && !m_booting) {
                ++m_breakerFails;
                m_nextRetry = now.addSecs(breakerWait(m_breakerFails));
                auto boot = bootstrapEngine();
                co_await boot;
            }
        }

        if (m_media->micOn()) {
            if (m_state == KavrinState::idle || m_state == KavrinState::listening) {
                assign(m_state, KavrinState::listening, &AppModel::stateChanged);
                setStepLine(engineText("Escuchando", "Listening"));
            }
            // Compared as the microphone measures it: a difference of exactly 0.05 is no change.
            const float level = m_media->level();
            if (std::abs(float(m_audioLevel) - level) > 0.05f)
                assign(m_audioLevel, double(level), &AppModel::audioLevelChanged);
        }

        const std::chrono::milliseconds pause = m_kavrinOnline ? m_options.onlinePollInterval : m_options.offlinePollInterval;
        auto sleeping = m_options.sleep(pause, loop);
        co_await sleeping;
        // Destruction cancels the loop's handle too.
        if (loop->isCancelled())
            co_return;
        ensureAlive(alive);
    }
}

// ---- Boot -----------------------------------------------------------------------------------

QCoro::Task<> AppModel::bootstrapEngine()
{
    const TaskHandle alive = m_alive;
    // The poll loop boots only while this is false: it must never stay true after a failure.
    setBooting(true);
    try {
        auto probing = probeEngine();
        const EngineProbe probe = co_await probing;
        setEngineProbe(probe);
        const EngineStep *binary = firstStep(probe, QStringLiteral("binary"));
        const EngineStep *models = firstStep(probe, QStringLiteral("models"));
        const EngineStep *health = firstStep(probe, QStringLiteral("health"));
        OrvantaLog::crumb(QStringLiteral("boot.start"),
                          {{QStringLiteral("binary"), binary && binary->ok() ? QStringLiteral("ok") : QStringLiteral("miss")},
                           {QStringLiteral("models"), models ? models->detail() : QStringLiteral("none")},
                           {QStringLiteral("health"), health && health->ok() ? QStringLiteral("up") : QStringLiteral("down")}});
        setStepLine(engineText("Iniciando motor de IA…", "Starting AI engine…"));

        auto starting = ensureEngineRunning();
        co_await starting;
        auto refreshing = refreshHealth();
        co_await refreshing;
        m_models->refresh(activeChatModel());

        if (m_kavrinOnline && m_models->modelOnDisk()) {
            auto warming = warmupModel();
            co_await warming;
        } else if (m_models->modelOnDisk()) {
            m_models->setModelInRAM(false);
            OrvantaLog::crumb(QStringLiteral("boot.kavrin_offline_skip_warmup"));
        } else {
            m_models->setModelInRAM(false);
            setStepLine(engineText("Falta modelo local en disco", "Local model not on disk"));
            OrvantaLog::warn(QStringLiteral("boot.no_disk"));
        }
        auto rebuilding = rebuildProbe();
        co_await rebuilding;
    } catch (const Gone &) {
        throw;
    } catch (...) {
        setBooting(false);
        throw;
    }
    setBooting(false);

    if (m_kavrinOnline) {
        auto cleaning = cleanupLegacyPluginsTask();
        co_await cleaning;
        auto listing = refreshMCPServersTask();
        co_await listing;
        // Documents deferred while the engine was offline are offered again now.
        if (m_vaultWatcher) {
            auto rescanning = m_vaultWatcher->rescan();
            co_await rescanning;
            ensureAlive(alive);
        }
    }

    if (engineReady()) {
        m_breakerFails = 0;
        setStepLine(engineText("Listo", "Ready"));
        OrvantaLog::crumb(QStringLiteral("boot.ready"),
                          {{QStringLiteral("ftt_ms"), QString::number(wholeMilliseconds(m_models->firstTokenMs()))}});
    } else if (!m_models->modelOnDisk()) {
        setStepLine(engineText("Falta modelo local en disco", "Local model not on disk"));
    } else if (!m_models->modelInRAM()) {
        // Without the engine program nothing is loading the model.
        setStepLine(engineKnownMissing() ? engineMissingLine()
                                         : engineText("Iniciando modelo en memoria…", "Loading model into memory…"));
    } else {
        const auto failing = std::find_if(m_engineProbe.steps().cbegin(), m_engineProbe.steps().cend(),
                                          [](const EngineStep &step) { return !step.ok(); });
        const QString line = failing != m_engineProbe.steps().cend() ? failing->detail()
                                                                      : engineText("Motor desconectado", "Engine offline");
        setStepLine(line);
        // A reload restarting the engine under this boot takes it away on purpose: no failure
        // to report, and the reload's own warm-up tells how the engine came back.
        if (m_reload)
            OrvantaLog::crumb(QStringLiteral("boot.reload_pending"));
        else
            OrvantaLog::error(QStringLiteral("boot.fail ") + line);
    }
}

// ---- Health and warm-up ---------------------------------------------------------------------

QCoro::Task<> AppModel::refreshHealth()
{
    const TaskHandle alive = m_alive;
    try {
        auto request = m_client.health(alive);
        HealthStatus record = co_await request;
        ensureAlive(alive);
        assign(m_health, std::optional<HealthStatus>(std::move(record)), &AppModel::healthChanged);
        setKavrinOnline(true);
        // Readable health says nothing of the turns: the next warm-up tells.
        setHealthUnreadable(false);
        // An engine started here that comes up late answers here first: it has answered, and
        // stays when the app quits.
        m_runtime.healthAnswered();
    } catch (...) {
        const QString description = handledFailure(alive);
        const bool unreadable = unreadableAnswer(std::current_exception());
        // An engine that no longer answers at all has no unreadable turns to speak of.
        if (!unreadable)
            setTurnsUnreadable(false);
        setHealthUnreadable(unreadable);
        setKavrinOnline(false);
        assign(m_health, std::optional<HealthStatus>(), &AppModel::healthChanged);
        OrvantaLog::warn(QStringLiteral("health.down ") + description);
    }
}

QCoro::Task<> AppModel::warmupModel(TaskHandle conversation)
{
    const TaskHandle alive = m_alive;
    if (!m_models->modelOnDisk())
        co_return;
    if (!m_kavrinOnline) {
        OrvantaLog::crumb(QStringLiteral("warmup.skip_offline"));
        co_return;
    }
    setStepLine(engineText("Iniciando modelo en memoria…", "Loading model into memory…"));
    OrvantaLog::crumb(QStringLiteral("warmup.start"));
    QElapsedTimer clock;
    clock.start();

    VoiceTurnRequest request;
    request.sessionId = m_sessionId;
    request.textFallback = QStringLiteral("ok");
    request.speak = false;
    try {
        auto turn = m_client.voiceTurn(request, alive);
        const VoiceTurnResponse response = co_await turn;
        ensureAlive(alive);
        setTurnsUnreadable(false);
        const QString text = response.answer.value_or(QString()).trimmed();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        const QString milliseconds = QString::number(wholeMilliseconds(elapsed));
        // A turn that asked for it and has ended since leaves the status line to the new
        // conversation.
        const bool says = !conversation || !conversation->isCancelled();
        if (!text.isEmpty()) {
            m_models->setModelInRAM(true);
            m_models->setFirstTokenMs(elapsed);
            if (says)
                setStepLine(engineText("Listo", "Ready"));
            OrvantaLog::crumb(QStringLiteral("warmup.ok"), {{QStringLiteral("ftt_ms"), milliseconds},
                                                            {QStringLiteral("chars"), QString::number(Graphemes::count(text))}});
        } else {
            m_models->setModelInRAM(false);
            m_models->setFirstTokenMs(std::nullopt);
            if (says)
                setStepLine(engineText("El archivo está en disco, pero el motor no cargó el modelo. Reintenta o reinicia.",
                                       "The file is on disk, but the engine did not load the model. Retry or restart."));
            OrvantaLog::warn(QStringLiteral("warmup.empty ftt_ms=") + milliseconds);
        }
    } catch (...) {
        const QString description = handledFailure(alive);
        setTurnsUnreadable(unreadableAnswer(std::current_exception()));
        m_models->setModelInRAM(false);
        m_models->setFirstTokenMs(std::nullopt);
        OrvantaLog::warn(QStringLiteral("warmup.fail ") + description);
    }
}

// ---- Probe ----------------------------------------------------------------------------------

QCoro::Task<> AppModel::rebuildProbe()
{
    auto probing = probeEngine();
    const EngineProbe fresh = co_await probing;

    const bool onDisk = m_models->modelOnDisk();
    const std::optional<CatalogModel> active = activeChatModel();
    const QString modelsDetail = onDisk ? (active ? active->displayName(OrvantaL10n::shared().isSpanish())
                                                  : QStringLiteral("ok"))
                                        : engineText("Falta modelo local en disco", "Local model not on disk");
    const bool inRAM = m_models->modelInRAM();
    const QString ramDetail =
        inRAM ? (OrvantaL10n::shared().isSpanish() ? QStringLiteral("Primer token %1 ms") : QStringLiteral("First token %1 ms"))
                    .arg(wholeMilliseconds(m_models->firstTokenMs()))
              : engineText("Iniciando modelo en memoria…", "Loading model into memory…");

    QList<EngineStep> steps = fresh.steps();
    steps.removeIf([](const EngineStep &step) { return step.id() == QLatin1String("models"); });
    steps.insert(std::min<qsizetype>(1, steps.size()),
                 EngineStep(QStringLiteral("models"), engineText("Modelo local", "Local model"), onDisk, modelsDetail));
    steps.removeIf([](const EngineStep &step) { return step.id() == QLatin1String("ram"); });
    steps.append(EngineStep(QStringLiteral("ram"), engineText("En memoria", "In memory"), inRAM, ramDetail));

    // The executable's location comes from a second probe, made now.
    auto again = probeEngine();
    const EngineProbe located = co_await again;
    setEngineProbe(EngineProbe(located.binaryURL(), steps));
}

// ---- Send gate and retry --------------------------------------------------------------------

QCoro::Task<bool> AppModel::requireChatEngine()
{
    const TaskHandle alive = m_alive;
    // The turn asking belongs to the conversation of this moment.
    const TaskHandle conversation = m_conversation;
    m_models->refresh(activeChatModel());
    if (!m_models->modelOnDisk()) {
        setStepLine(engineText("Falta modelo local en disco", "Local model not on disk"));
        m_messages->append(ChatMessage(
            ChatMessage::Role::system,
            engineText("Para comenzar, descarga la suite de modelos locales optimizada para tu equipo.",
                       "To begin, download the local model suite optimized for this computer."),
            m_options.now()));
        OrvantaLog::warn(QStringLiteral("gate.block.no_disk"));
        co_return false;
    }
    if (!m_models->modelInRAM()) {
        auto warming = warmupModel(conversation);
        co_await warming;
        // A new conversation began meanwhile: the turn ended with the old one, and says nothing
        // in the new one or in the status line.
        if (conversation->isCancelled())
            co_return false;
        if (!m_models->modelInRAM()) {
            // An engine whose answers cannot be read (the health or the warm-up did not decode)
            // is no sign that the model failed to load, nor is an engine that is not installed:
            // the notice says which it is (retrying cannot bring a missing program).
            const QString text = m_answersUnreadable
                ? engineText("El motor responde, pero no se pudieron leer sus respuestas. Reintenta o reinicia.",
                             "The engine answers, but its answers could not be read. Retry or restart.")
                : engineKnownMissing()
                ? engineMissingLine()
                : engineText("El archivo está en disco, pero el motor no cargó el modelo. Reintenta o reinicia.",
                             "The file is on disk, but the engine did not load the model. Retry or restart.");
            setStepLine(text);
            m_messages->append(ChatMessage(ChatMessage::Role::system, text, m_options.now()));
            co_return false;
        }
    }
    co_return true;
}

void AppModel::retryEngineLoad()
{
    // One restart from the button at a time: a press while one is asked for, runs or waits
    // would only restart the engine again behind it.
    if (m_retryAsked || m_reload || m_reloadsWaiting > 0)
        return;
    m_retryAsked = true;
    startTask([this](TaskHandle) { return pressedRetry(); });
}

QCoro::Task<> AppModel::pressedRetry()
{
    try {
        auto retry = retryEngineLoadTask();
        co_await retry;
    } catch (const Gone &) {
        throw;
    } catch (...) {
        m_retryAsked = false;
        throw;
    }
    m_retryAsked = false;
}

QCoro::Task<> AppModel::retryEngineLoadTask()
{
    if (!m_models->modelOnDisk())
        co_return;
    setStepLine(engineText("Iniciando modelo en memoria…", "Loading model into memory…"));
    auto reload = reloadEngine();
    co_await reload;
}

QCoro::Task<> AppModel::reloadEngine()
{
    const TaskHandle alive = m_alive;
    ++m_reloadsWaiting;
    // Each waiting reload wakes once the running one has ended; the first to wake runs next and
    // the others wait for that one.
    while (m_reload) {
        SharedCompletion<bool> running = *m_reload;
        co_await running;
        ensureAlive(alive);
    }
    --m_reloadsWaiting;
    SharedCompletion<bool> done;
    m_reload = done;
    try {
        auto restarting = restartEngine();
        co_await restarting;
        auto refreshing = refreshHealth();
        co_await refreshing;
        auto warming = warmupModel();
        co_await warming;
        auto rebuilding = rebuildProbe();
        co_await rebuilding;
        // The reload began by saying the model was loading; without the engine program nothing
        // loads it.
        if (!m_models->modelInRAM() && engineKnownMissing())
            setStepLine(engineMissingLine());
    } catch (const Gone &) {
        done.complete(true);
        throw;
    } catch (...) {
        m_reload.reset();
        done.complete(true);
        throw;
    }
    m_reload.reset();
    done.complete(true);
}

} // namespace orvanta
