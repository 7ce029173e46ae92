// Model selection: the recommendations, the active chat model, downloads of single models and
// of the essential suite, and pointing the engine's configuration at the chosen model.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "log/OrvantaLog.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "runtime/EngineConfigFile.h"

#include <QPointer>

namespace orvanta {

namespace {

const QString reasoningRole = QStringLiteral("reasoning");

bool isChatRole(const QString &role)
{
    return role == reasoningRole || role == QLatin1String("chat");
}

// A model of another role: fetched, then the chat model's file state is re-derived.
QCoro::Task<> fetchModel(QPointer<AppModel> model, ModelCatalog::CatalogModel catalogModel)
{
    auto download = model->models()->download(catalogModel);
    co_await download;
    if (model)
        model->models()->refresh(model->activeChatModel());
}

// The status line after a download from the catalog that left the model missing.
const char *const failureSpanish = "No se pudo descargar ";
const char *const failureEnglish = "Could not download ";

QString downloadFailureLine(const ModelCatalog::CatalogModel &model, const QString &reason, bool spanish)
{
    return QString::fromUtf8(spanish ? failureSpanish : failureEnglish) + model.displayName(spanish)
        + QStringLiteral(": ") + reason;
}

bool isDownloadFailureLine(const QString &line)
{
    return line.startsWith(QString::fromUtf8(failureSpanish)) || line.startsWith(QString::fromUtf8(failureEnglish));
}

} // namespace

std::optional<ModelCatalog::CatalogModel> AppModel::activeChatModel() const
{
    if (m_recommendedModels.isEmpty())
        return std::nullopt;
    for (const CatalogModel &model : m_recommendedModels) {
        if (model.id == m_selectedModelId)
            return model;
    }
    return m_recommendedModels.first();
}

QVariant AppModel::activeChatModelForQml() const
{
    const std::optional<CatalogModel> active = activeChatModel();
    return active ? QVariant::fromValue(CatalogModelValue(*active)) : QVariant();
}

void AppModel::notifyActiveChatModel(const std::optional<CatalogModel> &before)
{
    if (activeChatModel() != before)
        Q_EMIT activeChatModelChanged();
}

void AppModel::refreshRecommendations()
{
    const std::optional<CatalogModel> before = activeChatModel();
    const QString language = OrvantaL10n::shared().code();
    assign(m_recommendedModels, m_catalog ? m_catalog->recommended(m_machine, reasoningRole, language) : QList<CatalogModel>(),
           &AppModel::recommendedModelsChanged);
    // The automatic choice is not stored: the next launch makes it again.
    if (m_selectedModelId.isEmpty() && !m_recommendedModels.isEmpty())
        assign(m_selectedModelId, m_recommendedModels.first().id, &AppModel::selectedModelIdChanged);
    const std::optional<CatalogModel> active = activeChatModel();
    if (active)
        assign(m_modelName, active->displayName(OrvantaL10n::shared().isSpanish()), &AppModel::modelNameChanged);
    m_models->refresh(active);
    notifyActiveChatModel(before);
}

QList<ModelCatalog::CatalogModel> AppModel::catalogModels(const QString &role) const
{
    if (!m_catalog)
        return {};
    return m_catalog->recommended(m_machine, role, OrvantaL10n::shared().code());
}

QVariantList AppModel::catalogModels(const QVariant &role) const
{
    return qmlvalues::list<CatalogModelValue>(catalogModels(role.toString()));
}

void AppModel::downloadModel(const CatalogModelValue &model)
{
    const CatalogModel chosen = model;
    startTask([this, chosen](TaskHandle) { return downloadFromCatalog(chosen); });
}

QCoro::Task<> AppModel::downloadFromCatalog(CatalogModel model)
{
    const TaskHandle alive = m_alive;
    if (isChatRole(model.role)) {
        auto loading = downloadAndLoad(model);
        co_await loading;
    } else {
        auto fetching = fetchModel(QPointer<AppModel>(this), model);
        co_await fetching;
    }
    ensureAlive(alive);
    // The button gives no answer of its own: a failure is said where the user looks, in the
    // status line, and lastError stays for the Models tab to show.
    if (m_models->downloading())
        co_return;
    const std::optional<QString> error = m_models->lastError();
    if (!m_models->isOnDisk(model)) {
        if (error && !error->isEmpty())
            setStepLine(downloadFailureLine(model, *error, OrvantaL10n::shared().isSpanish()));
    } else if (isDownloadFailureLine(m_stepLine)) {
        // An earlier failure no longer holds once a download has worked.
        setStepLine(engineText("Listo", "Ready"));
    }
}

QCoro::QmlTask AppModel::downloadAndLoad(const CatalogModelValue &model)
{
    return forQml(downloadAndLoad(CatalogModel(model)));
}

QCoro::Task<> AppModel::downloadAndLoad(CatalogModel model)
{
    const TaskHandle alive = m_alive;
    selectModel(model);
    auto download = m_models->download(model);
    co_await download;
    ensureAlive(alive);
    m_models->refresh(model);
    if (!m_models->modelOnDisk())
        co_return;
    setStepLine(engineText("Iniciando modelo en memoria…", "Loading model into memory…"));
    auto reload = reloadEngine();
    co_await reload;
}

void AppModel::downloadEssentialModelsSuite()
{
    startTask([this](TaskHandle) { return downloadEssentialModelsSuiteTask(); });
}

QCoro::Task<> AppModel::downloadEssentialModelsSuiteTask()
{
    const TaskHandle alive = m_alive;
    const std::optional<CatalogModel> active = activeChatModel();
    if (!active)
        co_return;
    if (!m_models->isOnDisk(*active)) {
        auto loading = downloadAndLoad(*active);
        co_await loading;
    }
    // Each step goes on whatever the previous download's outcome; each list is taken now.
    const std::pair<QString, std::pair<const char *, const char *>> extras[] = {
        {QStringLiteral("embedding"), {"Descargando modelo de Memoria...", "Downloading Memory model..."}},
        {QStringLiteral("vision"), {"Descargando modelo de Visión...", "Downloading Vision model..."}},
    };
    for (const auto &[role, texts] : extras) {
        const QList<CatalogModel> candidates = catalogModels(role);
        if (candidates.isEmpty() || m_models->isOnDisk(candidates.first()))
            continue;
        setStepLine(engineText(texts.first, texts.second));
        auto download = m_models->download(candidates.first());
        co_await download;
        ensureAlive(alive);
    }
    m_models->refresh(activeChatModel());
    auto rebuilding = rebuildProbe();
    co_await rebuilding;
    setStepLine(engineText("Listo", "Ready"));
}

void AppModel::selectModel(const CatalogModelValue &model)
{
    if (!isChatRole(model.role)) {
        OrvantaLog::warn(QStringLiteral("model.select_ignored_non_reasoning id=") + model.id + QStringLiteral(" role=")
                         + model.role);
        return;
    }
    const std::optional<CatalogModel> before = activeChatModel();
    assign(m_selectedModelId, model.id, &AppModel::selectedModelIdChanged);
    notifyActiveChatModel(before);
    UserDefaults::standard().setString(SettingsKeys::selectedModelId(), model.id);
    assign(m_modelName, model.displayName(OrvantaL10n::shared().isSpanish()), &AppModel::modelNameChanged);
    m_models->refresh(model);
    writeKavrinActiveModel(model);
    OrvantaLog::crumb(QStringLiteral("model.select"),
                      {{QStringLiteral("id"), model.id},
                       {QStringLiteral("disk"), m_models->modelOnDisk() ? QStringLiteral("1") : QStringLiteral("0")}});
    // The reload waits for one already running instead of being dropped.
    if (m_models->isOnDisk(model))
        startTask([this](TaskHandle) { return retryEngineLoadTask(); });
}

void AppModel::writeKavrinActiveModel(const CatalogModel &model)
{
    // The name the engine finds the file by in the models folder (the alias being the link a
    // download makes), never the catalog id.
    QString value = model.file;
    if (model.alias && !model.alias->isEmpty())
        value = *model.alias;
    else if (model.hfFile && !model.hfFile->isEmpty())
        value = *model.hfFile;
    // A missing or malformed file is the engine's business: it is left as it is.
    EngineConfigFile::setActiveModel(m_options.engineConfigPath, value);
}

} // namespace orvanta
