// What the views say about an engine that cannot be reached: why (the first failing engine step
// of the latest probe, once a boot has ended without the engine), whether the engine program is
// on this computer at all, and where to put it. Before the first boot has ended the views show
// the boot at work: a probe taken before the engine was ever started would only call a silent
// engine that is about to be started "not answering", and the systemd unit may yet bring up an
// engine kept where the app does not look.
#include "AppModel.h"

#include "EngineProblem.h"
#include "OrvantaL10n.h"

#include "platform/Paths.h"

#include <algorithm>

namespace orvanta {

namespace {

// The probe's verdict on the executable: found, not found, or not looked for (no such step).
std::optional<bool> binaryFound(const EngineProbe &probe)
{
    const auto step = std::find_if(probe.steps().cbegin(), probe.steps().cend(),
                                   [](const EngineStep &candidate) { return candidate.id() == QLatin1String("binary"); });
    if (step == probe.steps().cend())
        return std::nullopt;
    return step->ok();
}

} // namespace

void AppModel::watchEngineProblem()
{
    connect(this, &AppModel::bootingChanged, this, [this] {
        if (!m_booting)
            m_bootEnded = true;
        updateEngineProblem();
    });
    connect(this, &AppModel::engineProbeChanged, this, &AppModel::updateEngineProblem);
    connect(this, &AppModel::kavrinOnlineChanged, this, &AppModel::updateEngineProblem);
    connect(&OrvantaL10n::shared(), &OrvantaL10n::codeChanged, this, &AppModel::updateEngineProblem);
    updateEngineProblem();
}

void AppModel::updateEngineProblem()
{
    const RuntimeSupervisor::Settings &settings = m_runtime.settings();
    const EngineProblem::Search search{m_runtime.searchFolders(), settings.engineNames, settings.engineAddress,
                                      Paths::home(), settings.userEngineFolder, settings.engineFolders.has_value()};
    const bool spanish = OrvantaL10n::shared().isSpanish();

    QString problem;
    if (m_bootEnded && !m_kavrinOnline)
        problem = EngineProblem::describe(m_engineProbe, search, spanish);
    assign(m_engineProblem, problem, &AppModel::engineProblemChanged);

    // A boot that looks again keeps the verdict of the last one until its own probe is in: the
    // screens do not flip to "checking" at every boot of the poll loop.
    const std::optional<bool> found = binaryFound(m_engineProbe);
    EngineInstall install = EngineInstall::Checking;
    if (m_kavrinOnline || found.value_or(false))
        install = EngineInstall::Found;
    else if (m_bootEnded && found.has_value())
        install = EngineInstall::Missing;
    assign(m_engineInstall, install, &AppModel::engineInstallChanged);

    assign(m_engineInstallHint, EngineProblem::installHint(search, spanish), &AppModel::engineInstallHintChanged);
    const QString location = m_engineProbe.binaryURL() ? EngineProblem::shortFolder(*m_engineProbe.binaryURL(), search.home)
                                                       : QString();
    assign(m_engineLocation, location, &AppModel::engineLocationChanged);
}

void AppModel::checkEngine()
{
    // The download tool too: installed meanwhile, the models can download while the engine is
    // missing.
    m_models->lookForHubTool();
    // A boot under way is already looking.
    if (m_booting)
        return;
    startTask([this](TaskHandle) { return bootstrapEngine(); });
}

} // namespace orvanta
