// What the boot screen says when the engine cannot be reached: the first failing engine step of
// the latest probe, once a boot has ended without the engine. Before that the screen shows the
// boot at work; a probe taken before the engine was ever started would only call a silent
// engine that is about to be started "not answering".
#include "AppModel.h"

#include "EngineProblem.h"
#include "OrvantaL10n.h"

#include "platform/Paths.h"

namespace orvanta {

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
}

void AppModel::updateEngineProblem()
{
    QString problem;
    if (m_bootEnded && !m_kavrinOnline) {
        const EngineProblem::Search search{m_runtime.searchFolders(), m_runtime.settings().engineNames,
                                           m_runtime.settings().engineAddress, Paths::home()};
        problem = EngineProblem::describe(m_engineProbe, search, OrvantaL10n::shared().isSpanish());
    }
    assign(m_engineProblem, problem, &AppModel::engineProblemChanged);
}

} // namespace orvanta
