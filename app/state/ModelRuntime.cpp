#include "ModelRuntime.h"

#include "OrvantaL10n.h"

#include "log/OrvantaLog.h"
#include "platform/StoreGate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <sys/stat.h>

namespace orvanta {

namespace {

// The entry's own size: a link is not followed. 0 when it cannot be read.
qint64 entrySize(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_size);
}

// A name the models folder can hold directly: never a path that leaves it.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// How long a started tool may take to confirm its start.
constexpr std::chrono::seconds startConfirmation{30};

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

// The download's child process, removed when the download ends however it ends (~QProcess
// ends a tool still running). It is a child of the runtime, so it also goes with it.
struct ProcessHolder
{
    QPointer<QProcess> process;
    ~ProcessHolder()
    {
        if (process)
            process->deleteLater();
    }
};

} // namespace

ModelRuntime::ModelRuntime(QObject *parent)
    : ModelRuntime(Settings(), parent)
{
}

ModelRuntime::ModelRuntime(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    // A folder that cannot be made only makes the downloads fail.
    QDir().mkpath(m_settings.modelsDir);
    lookForHubTool();
}

QStringList ModelRuntime::defaultHubToolFolders()
{
    QStringList folders{Paths::home() + QStringLiteral("/.local/bin"), QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
                        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    for (const QString &entry : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = QDir::cleanPath(entry);
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void ModelRuntime::setDownloading(bool downloading)
{
    assign(m_downloading, downloading, &ModelRuntime::downloadingChanged);
}

void ModelRuntime::setDownloadProgress(double progress)
{
    assign(m_downloadProgress, progress, &ModelRuntime::downloadProgressChanged);
}

void ModelRuntime::setDownloadLabel(const QString &label)
{
    assign(m_downloadLabel, label, &ModelRuntime::downloadLabelChanged);
}

void ModelRuntime::setModelOnDisk(bool onDisk)
{
    assign(m_modelOnDisk, onDisk, &ModelRuntime::modelOnDiskChanged);
}

void ModelRuntime::setModelInRAM(bool inRAM)
{
    assign(m_modelInRAM, inRAM, &ModelRuntime::modelInRAMChanged);
}

void ModelRuntime::setFirstTokenMs(std::optional<double> milliseconds)
{
    assign(m_firstTokenMs, milliseconds, &ModelRuntime::firstTokenMsChanged);
}

void ModelRuntime::setLastError(std::optional<QString> error)
{
    assign(m_lastError, std::move(error), &ModelRuntime::lastErrorChanged);
}

void ModelRuntime::setActiveFile(const QString &file)
{
    assign(m_activeFile, file, &ModelRuntime::activeFileChanged);
}

QVariant ModelRuntime::firstTokenMsValue() const
{
    return qmlvalues::optional(m_firstTokenMs);
}

QVariant ModelRuntime::lastErrorValue() const
{
    return qmlvalues::optional(m_lastError);
}

std::optional<QString> ModelRuntime::locate(const QString &name) const
{
    const QString direct = QDir(m_settings.modelsDir).filePath(name);
    if (QFileInfo::exists(direct))
        return direct;
    QDirIterator entries(m_settings.modelsDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // A link whose file is gone names no model (exists() follows the link).
        if (entries.fileName() == name && entries.fileInfo().exists())
            return path;
    }
    return std::nullopt;
}

bool ModelRuntime::isOnDisk(const CatalogModelValue &model) const
{
    for (const std::optional<QString> &name : {model.alias, model.hfFile, std::optional<QString>(model.file)}) {
        if (name && !name->isEmpty() && locate(*name))
            return true;
    }
    return false;
}

void ModelRuntime::refresh(const std::optional<CatalogModel> &model)
{
    if (!model) {
        setModelOnDisk(false);
        return;
    }
    // While a download runs, activeFile names the file it fetches: the Models tab shows the
    // progress on that row, whatever is refreshed meanwhile (a boot, a send, a language switch).
    if (!m_downloading)
        setActiveFile(model->file);
    setModelOnDisk(isOnDisk(*model));
    if (!m_modelOnDisk) {
        setModelInRAM(false);
        setFirstTokenMs(std::nullopt);
    }
}

QString ModelRuntime::missingHubToolText(bool spanish)
{
    return spanish ? QStringLiteral("Las descargas necesitan el comando «hf» de Hugging Face, que no está instalado. "
                                    "Instálalo con «pipx install huggingface_hub» (pipx viene en el paquete «pipx» "
                                    "de Debian) y vuelve a intentarlo.")
                   : QStringLiteral("Downloads need the Hugging Face command “hf”, which is not installed. "
                                    "Install it with “pipx install huggingface_hub” (pipx comes in Debian's "
                                    "“pipx” package) and try again.");
}

std::optional<QString> ModelRuntime::hubTool() const
{
    for (const QString &folder : m_settings.hubToolFolders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(m_settings.hubToolName));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

void ModelRuntime::lookForHubTool()
{
    assign(m_hubToolFound, hubTool().has_value(), &ModelRuntime::hubToolFoundChanged);
}

void ModelRuntime::showProgress(const QString &hubFile, const QString &target, qint64 expectedBytes)
{
    if (expectedBytes <= 0)
        return;
    const qint64 bytes = entrySize(locate(hubFile).value_or(target));
    setDownloadProgress(std::min(double(bytes) / double(expectedBytes), 0.99));
    setDownloadLabel(QString::asprintf("Descargando %.1f / %.1f GB", double(bytes) / 1e9, double(expectedBytes) / 1e9));
}

void ModelRuntime::linkAlias(const QString &finalFile, const QString &aliasName)
{
    if (QFileInfo(finalFile).fileName() == aliasName || !isPlainFileName(aliasName))
        return;
    const QString link = QDir(m_settings.modelsDir).filePath(aliasName);
    if (!StoreGate::allows(link))
        return;
    // Failures are left alone: the model still counts as present under its own name.
    QFile::remove(link);
    QFile::link(QFileInfo(finalFile).absoluteFilePath(), link);
}

QCoro::QmlTask ModelRuntime::download(const CatalogModelValue &model)
{
    return download(CatalogModel(model));
}

QCoro::Task<> ModelRuntime::download(CatalogModel model)
{
    const std::optional<QString> repo = nonEmpty(model.hfRepo);
    const std::optional<QString> hubFile = nonEmpty(model.hfFile);
    if (!repo || !hubFile) {
        setLastError(QStringLiteral("No Hugging Face mapping for ") + model.displayName(true));
        OrvantaLog::error(QStringLiteral("download.missing_hf id=") + model.id);
        co_return;
    }

    setDownloading(true);
    setDownloadProgress(0);
    setLastError(std::nullopt);
    setDownloadLabel(QStringLiteral("Descargando ") + model.displayName(OrvantaL10n::shared().isSpanish())
                     + QStringLiteral("…"));
    OrvantaLog::crumb(QStringLiteral("download.start"), {{QStringLiteral("repo"), *repo}, {QStringLiteral("file"), *hubFile}});

    const QString target = QDir(m_settings.modelsDir).filePath(*hubFile);
    const QString aliasName = nonEmpty(model.alias).value_or(model.file);
    const qint64 expectedBytes = model.sizeBytes.value_or(0);
    setActiveFile(*hubFile);

    const auto launchFailed = [this](const QString &description) {
        setLastError(description);
        setDownloading(false);
        OrvantaLog::error(QStringLiteral("download.spawn.fail ") + description);
    };
    const std::optional<QString> tool = hubTool();
    if (!tool) {
        // The user is told what to install; the log keeps where it was looked for.
        setLastError(missingHubToolText(OrvantaL10n::shared().isSpanish()));
        setDownloading(false);
        OrvantaLog::error(QStringLiteral("download.spawn.fail ") + m_settings.hubToolName
                          + QStringLiteral(": no such program in ") + m_settings.hubToolFolders.join(QLatin1Char(':')));
        co_return;
    }

    const bool targetExisted = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    const ProcessHolder holder{new QProcess(this)};
    const QPointer<QProcess> process = holder.process;
    const QPointer<ModelRuntime> self(this);
    process->setProgram(*tool);
    process->setArguments({QStringLiteral("download"), *repo, QStringLiteral("--include"), *hubFile,
                           QStringLiteral("--local-dir"), m_settings.modelsDir});
    // Nothing reads the tool's output, so it goes nowhere rather than into a pipe that fills.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (process->state() == QProcess::Starting) {
        // The start is confirmed (or refused) from the event loop; the timer wakes this up
        // then, or gives up after a while.
        QTimer settled;
        settled.setSingleShot(true);
        connect(process, &QProcess::started, &settled, [&settled] { settled.start(0); });
        connect(process, &QProcess::errorOccurred, &settled, [&settled] { settled.start(0); });
        settled.start(startConfirmation);
        co_await settled;
        if (!self || !process)
            co_return;
    }
    // A quick tool may have ended already; only a start that never happened is a launch failure.
    if (process->error() == QProcess::FailedToStart) {
        launchFailed(process->errorString());
        co_return;
    }
    if (process->state() == QProcess::Starting) {
        process->kill();
        launchFailed(m_settings.hubToolName + QStringLiteral(": the start was not confirmed"));
        co_return;
    }

    // Between two readings of the size the timer also wakes this up at the tool's end. (Not
    // QCoro's waitForFinished with a time-out: its queued finished signal can arrive after the
    // time-out has already resumed here.)
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    connect(process, &QProcess::finished, &pause, [&pause] { pause.start(0); });
    while (process && process->state() != QProcess::NotRunning) {
        showProgress(*hubFile, target, expectedBytes);
        pause.start(m_settings.progressInterval);
        co_await pause;
        if (!self)
            co_return;
    }
    if (!process)
        co_return;

    const int status = process->exitCode();
    const bool exitedCleanly = process->exitStatus() == QProcess::NormalExit && status == 0;
    const QString finalFile = locate(*hubFile).value_or(target);
    const bool present = QFileInfo::exists(finalFile);
    const bool complete = present && model.sizeBytes && entrySize(finalFile) == *model.sizeBytes;
    if (!(present && (exitedCleanly || complete))) {
        const QString text = QStringLiteral("Descarga falló (hf %1)").arg(status);
        // What the tool left at the target is not the model: it must not count as one.
        if (!targetExisted && present && finalFile == target)
            QFile::remove(target);
        setLastError(text);
        setDownloadLabel(text);
        setDownloading(false);
        OrvantaLog::error(QStringLiteral("download.fail status=") + QString::number(status));
        co_return;
    }

    linkAlias(finalFile, aliasName);
    setDownloadProgress(1);
    const std::optional<CatalogModel> active = m_activeModel ? m_activeModel() : std::nullopt;
    setModelOnDisk(active ? isOnDisk(*active) : true);
    setDownloading(false);
    setDownloadLabel(QStringLiteral("En disco"));
    OrvantaLog::crumb(QStringLiteral("download.ok"), {{QStringLiteral("file"), *hubFile}, {QStringLiteral("alias"), aliasName}});
}

} // namespace orvanta
