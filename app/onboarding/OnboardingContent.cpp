/*
 * Turns what the user typed and what the app observes into the onboarding card's texts and tables.
 * The plain texts are concatenated per language. assistantQuestion alone goes through the Markdown
 * renderer, so the user's name is escaped first. audit() and downloads() only gather their Inputs
 * from the arguments and the AppModel, then hand them to HardwareAudit::of and
 * OnboardingDownloads::of, which hold the tables; a null model leaves every model-derived input at
 * its default.
 */
#include "OnboardingContent.h"

#include "AppModel.h"

#include "markdown/MarkdownInlineRenderer.h"

namespace orvanta {

namespace {

// This is the same rule as HardwareAudit::of, so the card's texts and its hardware row always
// agree on the language.
bool isSpanish(const QString &languageCode)
{
    return languageCode.startsWith(QLatin1String("es"));
}

// `text` with every ASCII punctuation mark backslash-escaped, so that the Markdown renderer
// shows it as written (the renderer itself escapes HTML).
QString literalMarkdown(const QString &text)
{
    QString escaped;
    // Each character gains at most one backslash, so twice the length is always enough room.
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Only ASCII marks get a backslash, so "é" or "¡" pass unchanged. For example, "Ana_B"
        // becomes "Ana\_B" and "*Bo*" becomes "\*Bo\*", so neither starts emphasis.
        if (c.unicode() < 0x80 && (c.isPunct() || c.isSymbol()))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace

OnboardingContent::OnboardingContent(QObject *parent)
    : QObject(parent)
{
}

QString OnboardingContent::assistantQuestion(const QString &userName, const QString &languageCode) const
{
    const QString name = literalMarkdown(userName);
    // Only the name is escaped; the fixed text keeps its ** so the default name renders bold.
    const QString markdown = isSpanish(languageCode)
        ? QStringLiteral("¡Mucho gusto, ") + name
            + QStringLiteral("! ¿Quieres ponerle un nombre especial a tu asistente o dejamos **Orvanta**?")
        : QStringLiteral("Nice to meet you, ") + name + QStringLiteral("! Would you like to name your assistant, or keep **Orvanta**?");
    return MarkdownInlineRenderer::toRichText(markdown);
}

QString OnboardingContent::discoveryHeading(const QString &assistantName, const QString &languageCode) const
{
    // This returns plain text, not rich text, so the assistant name is inserted unescaped.
    return isSpanish(languageCode) ? QStringLiteral("¿Para qué usarás principalmente a ") + assistantName + QStringLiteral("?")
                                   : QStringLiteral("What will you primarily use ") + assistantName + QStringLiteral(" for?");
}

QString OnboardingContent::tourTitle(const QString &userName, const QString &assistantName, bool engineMissing,
                                     const QString &languageCode) const
{
    // The engine-missing flag changes only the sentence after the greeting; both forms end by
    // introducing the skills list.
    if (engineMissing) {
        return isSpanish(languageCode)
            ? QStringLiteral("¡Casi listo, ") + userName + QStringLiteral("! Tu asistente ") + assistantName
                + QStringLiteral(" necesita el motor de IA, que aún no está instalado. Conoce sus habilidades principales:")
            : QStringLiteral("Almost there, ") + userName + QStringLiteral("! Your assistant ") + assistantName
                + QStringLiteral(" needs the AI engine, which is not installed yet. Here are the core skills:");
    }
    return isSpanish(languageCode)
        ? QStringLiteral("¡Todo listo, ") + userName + QStringLiteral("! Tu asistente ") + assistantName
            + QStringLiteral(" está activo. Conoce sus habilidades principales:")
        : QStringLiteral("All set, ") + userName + QStringLiteral("! Your assistant ") + assistantName
            + QStringLiteral(" is ready. Here are the core skills:");
}

HardwareAudit OnboardingContent::audit(AppModel *model, EngineInstall engine, const QString &engineLocation,
                                       const QString &installHint, bool hubToolFound, const QString &languageCode) const
{
    HardwareAudit::Inputs inputs;
    // A null model counts as a machine without a GPU.
    inputs.hasGpu = model && model->machine().gpu.has_value();
    inputs.engine = engine;
    inputs.engineLocation = engineLocation;
    inputs.installHint = installHint;
    inputs.hubToolFound = hubToolFound;
    inputs.languageCode = languageCode;
    return HardwareAudit::of(inputs);
}

OnboardingDownloads OnboardingContent::downloads(AppModel *model, bool downloading, double downloadProgress,
                                                 const QString &downloadLabel, bool modelOnDisk, const QVariant &lastError,
                                                 const QString &activeFile, bool preparing, const QVariant &health,
                                                 EngineInstall engine, const QString &languageCode) const
{
    OnboardingDownloads::Inputs inputs;
    inputs.downloading = downloading;
    inputs.downloadProgress = downloadProgress;
    inputs.downloadLabel = downloadLabel;
    inputs.modelOnDisk = modelOnDisk;
    // QML's undefined arrives as an invalid QVariant and null as a null one; both leave lastError
    // unset. Any other value is converted with toString().
    if (lastError.isValid() && !lastError.isNull())
        inputs.lastError = lastError.toString();
    inputs.preparing = preparing;
    inputs.engineMissing = engine == EngineInstall::Missing;
    inputs.languageCode = languageCode;
    // Health is read only when the variant holds a HealthStatusValue. Any other value, or a report
    // without components, leaves voiceAndVisionReady at its default; otherwise both the tts and
    // the vision components must be ready.
    if (health.metaType() == QMetaType::fromType<HealthStatusValue>()) {
        const HealthStatusValue report = health.value<HealthStatusValue>();
        inputs.voiceAndVisionReady = report.components && OnboardingDownloads::componentReady(report.components->tts)
            && OnboardingDownloads::componentReady(report.components->vision);
    }
    if (model) {
        inputs.hasGpu = model->machine().gpu.has_value();
        // Only the catalog's first embedding model counts. It is the one prepare downloads, and
        // its active file name is hfFile when set, else file.
        const QList<ModelCatalog::CatalogModel> embedding = model->catalogModels(QStringLiteral("embedding"));
        inputs.hasEmbeddingModel = !embedding.isEmpty();
        if (inputs.hasEmbeddingModel) {
            const ModelCatalog::CatalogModel &first = embedding.first();
            inputs.embeddingOnDisk = model->models()->isOnDisk(first);
            inputs.embeddingDownloading = downloading && !activeFile.isEmpty() && first.hfFile.value_or(first.file) == activeFile;
        }
    }
    return OnboardingDownloads::of(inputs);
}

} // namespace orvanta
