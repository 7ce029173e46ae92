// Document ingestion: attached documents copied into the vault, the one ingestion routine that
// attachments, the vault watcher and the vault browser share, the watcher itself, and the
// deletion of vault documents.
//
// A document has one key everywhere: the path the file guard returns, with every link resolved.
// The engine receives it, the catalog records it, the set of running ingestions holds it and
// the vault browser lists it, so one file reached by two spellings is still one document.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "async/LongWait.h"
#include "async/SharedCompletion.h"
#include "engine/IngestFileRequest.h"
#include "engine/IngestResponse.h"
#include "engine/IngestTextRequest.h"
#include "log/OrvantaLog.h"
#include "log/PIIScrubber.h"
#include "platform/Paths.h"
#include "vault/FileSecurityGuard.h"
#include "vault/LocalVaultWatcher.h"
#include "vault/PdfText.h"
#include "vault/VaultCatalogStore.h"
#include "vault/VaultFileCopy.h"
#include "vault/VaultItemRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroFuture>

#include <chrono>

namespace orvanta {

namespace {

// How often, a second apart, an offline engine is looked at again before the document waits
// for the next scan of the vault.
constexpr int offlineChecks = 12;

// What can be attached: documents and images. The unsupported-format notice names only the
// first six.
const QSet<QString> &attachableExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("csv"),
        QStringLiteral("txt"), QStringLiteral("md"),   QStringLiteral("xml"),  QStringLiteral("json"),
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("webp"),
    };
    return extensions;
}

// The only way an ingestion record names a file: by its extension as written.
QString redacted(const QString &path)
{
    return QStringLiteral("[REDACTED_FILE.") + Paths::extension(path) + QLatin1Char(']');
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A dropped URL's file; a text without a scheme is taken as a path. Nothing for a URL of
// another kind, which no file operation can reach.
QString localPath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.scheme().isEmpty() ? url.path() : QString();
}

// Whether `path` reaches its file through a symbolic link, which the user attaching it may never
// have seen. A home folder that is itself a link (a home on another disk) does not count.
bool reachedThroughLink(const QString &path)
{
    const QString clean = cleanAbsolute(path);
    const QString resolved = FileSecurityGuard::resolveLinks(clean);
    if (resolved == clean)
        return false;
    const QString home = QDir::cleanPath(Paths::home());
    const QString resolvedHome = FileSecurityGuard::currentRules().home;
    if (!resolvedHome.isEmpty() && resolvedHome != home && clean.startsWith(home + QLatin1Char('/')))
        return resolved != resolvedHome + clean.mid(home.size());
    return true;
}

struct FileFacts
{
    qint64 size = 0;
    QDateTime modified;   // invalid when it cannot be read
    QString hash;
};

// Runs on a worker: what the catalog records of a file just indexed.
FileFacts readFacts(QString path)
{
    const QFileInfo info(path);
    FileFacts facts;
    if (!info.isFile())
        return facts;
    facts.size = info.size();
    facts.modified = info.lastModified().toUTC();
    facts.hash = VaultCatalogStore::computeFileHash(path);
    return facts;
}

} // namespace

// ---- Vault folder and watcher ---------------------------------------------------------------

QString AppModel::vaultFolder() const
{
    const QString folder = cleanAbsolute(m_options.vaultFolder());
    const QString resolved = FileSecurityGuard::resolveLinks(folder);
    return resolved.isEmpty() ? folder : resolved;
}

void AppModel::startVaultWatcher()
{
    if (m_vaultWatcher) {
        // The old watcher is done before the new one looks: two would offer the same files.
        m_vaultWatcher->stop();
        delete m_vaultWatcher;
        m_vaultWatcher = nullptr;
    }
    const QPointer<AppModel> self(this);
    m_vaultWatcher = new LocalVaultWatcher(
        vaultFolder(), [self](QString path) { return offerFromWatcher(self, std::move(path)); },
        VaultCatalogStore::catalogURL(), LocalVaultWatcher::defaultDebounce, this);
    m_vaultWatcher->start();
}

QCoro::Task<bool> AppModel::offerFromWatcher(QPointer<AppModel> self, QString path)
{
    if (!self)
        co_return false;
    try {
        auto ingesting = self->ingestDocumentTask(path, false);
        co_return co_await ingesting;
    } catch (const Gone &) {
        co_return false;
    }
}

// ---- Attaching --------------------------------------------------------------------------------

void AppModel::attachDocuments(const QList<QUrl> &urls)
{
    QStringList accepted;
    for (const QUrl &url : urls) {
        const QString extension = Paths::extension(url.path()).toLower();
        if (attachableExtensions().contains(extension)) {
            accepted.append(localPath(url));
            continue;
        }
        m_messages->append(ChatMessage(
            ChatMessage::Role::system,
            engineText("Formato no soportado. Usa: pdf, docx, xlsx, csv, txt, md",
                       "Unsupported format. Use: pdf, docx, xlsx, csv, txt, md")
                + QStringLiteral(" (.") + extension + QLatin1Char(')'),
            m_options.now()));
    }
    for (const QString &source : std::as_const(accepted))
        startTask([this, source](TaskHandle) { return attachDocument(source); });
}

QCoro::Task<> AppModel::attachDocument(QString source)
{
    const TaskHandle alive = m_alive;
    const QString name = fileName(source);
    const QString destination = vaultFolder() + QLatin1Char('/') + name;
    QString document = source;
    // A file dropped from the vault itself stays where it is.
    if (source.isEmpty() || FileSecurityGuard::resolveLinks(cleanAbsolute(source)) != destination) {
        // A link is judged where it leads before anything is read through it: a document in
        // the user's folders may be a link to a key or a password store, which must never be
        // copied into the vault or sent to the engine. The copy reads the resolved file.
        QString original = source;
        if (!source.isEmpty() && reachedThroughLink(source)) {
            const std::optional<QString> accepted = FileSecurityGuard::validate(source);
            if (!accepted) {
                refuseDocument(source, true);
                co_return;
            }
            original = *accepted;
        }
        auto copying = LongWait::run([original, destination] { return VaultFileCopy::copyIntoVault(original, destination); });
        const VaultFileCopy::Outcome copy = co_await copying;
        ensureAlive(alive);
        if (copy.copied) {
            OrvantaLog::info(QStringLiteral("vault.saved_to_vault [") + name + QLatin1Char(']'));
            document = destination;
        } else {
            OrvantaLog::warn(QStringLiteral("vault.copy_fallback: ") + PIIScrubber::scrub(copy.error));
        }
    }
    auto ingesting = ingestDocumentTask(document, true);
    co_await ingesting;
}

// ---- Ingesting ----------------------------------------------------------------------------------

QCoro::QmlTask AppModel::ingestDocument(const QString &path, bool notifyChat)
{
    return ingestionForQml(ingestDocumentTask(path, notifyChat));
}

QCoro::Task<bool> AppModel::ingestionForQml(QCoro::Task<bool> task)
{
    try {
        co_return co_await task;
    } catch (const Gone &) {
        co_return false;
    }
}

QCoro::Task<bool> AppModel::ingestDocumentTask(QString path, bool notifyChat)
{
    const TaskHandle alive = m_alive;
    const std::optional<QString> accepted = FileSecurityGuard::validate(path);
    if (!accepted) {
        refuseDocument(path, notifyChat);
        co_return false;
    }
    const QString key = *accepted;

    for (int check = 0; check < offlineChecks && !m_kavrinOnline; ++check) {
        auto pause = m_options.sleep(std::chrono::seconds(1), alive);
        co_await pause;
        ensureAlive(alive);
    }
    if (!m_kavrinOnline) {
        // The vault watcher offers it again once the boot has brought the engine up.
        OrvantaLog::warn(QStringLiteral("ingest.engine_offline_deferred"));
        co_return false;
    }

    // Tested and filled with no suspension in between: one request per document. A caller that
    // finds the document on its way waits for that ingestion and gets its result.
    if (m_activeIngestions.contains(key)) {
        SharedCompletion<bool> running = m_activeIngestions.value(key);
        const bool indexed = co_await running;
        ensureAlive(alive);
        co_return indexed;
    }
    SharedCompletion<bool> done;
    m_activeIngestions.insert(key, done);
    bool indexed = false;
    try {
        auto sending = sendDocument(key, fileName(key), notifyChat);
        indexed = co_await sending;
    } catch (const Gone &) {
        // The model is gone: the waiters unwind too, without it.
        done.complete(false);
        throw;
    } catch (...) {
        endIngestion(key);
        done.complete(false);
        throw;
    }
    endIngestion(key);
    done.complete(indexed);
    co_return indexed;
}

void AppModel::refuseDocument(const QString &path, bool notifyChat)
{
    if (notifyChat) {
        m_messages->append(ChatMessage(ChatMessage::Role::system,
                                       engineText("⚠️ Archivo bloqueado por seguridad: '", "⚠️ File blocked for security: '")
                                           + fileName(path) + QStringLiteral("'."),
                                       m_options.now()));
    }
    OrvantaLog::warn(QStringLiteral("ingest.blocked ") + redacted(path));
}

void AppModel::endIngestion(const QString &key)
{
    assign(m_isIngestingDocument, false, &AppModel::isIngestingDocumentChanged);
    assign(m_ingestingDocName, std::optional<QString>(), &AppModel::ingestingDocNameChanged);
    m_activeIngestions.remove(key);
}

QCoro::Task<bool> AppModel::sendDocument(QString key, QString name, bool notifyChat)
{
    const TaskHandle alive = m_alive;

    // The engine indexes with the memory (embedding) model; fetch it first when it is missing.
    const QList<CatalogModel> embedding = catalogModels(QStringLiteral("embedding"));
    if (!embedding.isEmpty() && !m_models->isOnDisk(CatalogModelValue(embedding.first()))) {
        std::optional<QUuid> downloadNotice;
        if (notifyChat) {
            const ChatMessage notice(ChatMessage::Role::system,
                                     engineText("Descargando modelo de Memoria local para indexación de documentos…",
                                                "Downloading local Memory model for document indexing…"),
                                     m_options.now());
            downloadNotice = notice.id;
            m_messages->append(notice);
        }
        // Whatever the download's outcome, the document goes to the engine.
        auto downloading = m_models->download(embedding.first());
        co_await downloading;
        ensureAlive(alive);
        if (downloadNotice)
            m_messages->remove(*downloadNotice);
    }

    assign(m_isIngestingDocument, true, &AppModel::isIngestingDocumentChanged);
    assign(m_ingestingDocName, std::optional<QString>(name), &AppModel::ingestingDocNameChanged);

    // One notice per ingestion, rewritten in place with the outcome; a chat cleared meanwhile
    // has nothing to rewrite.
    const ChatMessage notice(ChatMessage::Role::system,
                             engineText("Indexando '", "Indexing '") + name
                                 + engineText("' en la memoria privada de tu equipo…", "' in this computer's private memory…"),
                             m_options.now());
    if (notifyChat)
        m_messages->append(notice);

    try {
        IngestResponse reply;
        QString text;
        if (Paths::extension(key).toLower() == QLatin1String("pdf")) {
            auto reading = LongWait::run([key] { return PdfText::read(key); });
            text = co_await reading;
            ensureAlive(alive);
        }
        if (!text.trimmed().isEmpty()) {
            auto request = m_client.ingestText(IngestTextRequest{key, text}, alive);
            reply = co_await request;
        } else {
            auto request = m_client.ingestFile(IngestFileRequest{key}, alive);
            reply = co_await request;
        }
        ensureAlive(alive);

        const qint64 chunks = reply.chunks.value_or(0);
        if (notifyChat) {
            const QString done =
                chunks >= 1
                    ? engineText("Documento indexado: '", "Document indexed: '") + name + QStringLiteral("' (")
                        + QString::number(chunks)
                        + engineText(" fragmentos). Ya puedes hacer preguntas sobre él.",
                                     " chunks). You can now ask questions about it.")
                    : engineText("Archivo '", "File '") + name
                        + engineText("' procesado e indexado en la memoria local.", "' processed and indexed in local memory.");
            m_messages->setText(notice.id, done);
        }

        auto reading = LongWait::run([key] { return readFacts(key); });
        const FileFacts facts = co_await reading;
        ensureAlive(alive);
        const QDateTime now = m_options.now();
        VaultItemRecord record;
        record.path = key;
        record.fileName = name;
        record.fileSize = facts.size;
        record.modificationDate = facts.modified.isValid() ? facts.modified : now;
        record.fileHash = facts.hash;
        record.chunkCount = chunks;
        record.indexedAt = now;
        record.status = QStringLiteral("indexed");
        VaultCatalogStore::update(record);
        // The notices stay in the saved conversation.
        if (notifyChat)
            persistCurrentHistory();
        OrvantaLog::crumb(QStringLiteral("ingest.ok"),
                          {{QStringLiteral("ext"), Paths::extension(key)}, {QStringLiteral("chunks"), QString::number(chunks)}});
        co_return true;
    } catch (...) {
        const QString description = handledFailure(alive);
        if (notifyChat) {
            m_messages->setText(notice.id,
                                engineText("No se pudo indexar '", "Could not index '") + name + QStringLiteral("': ") + description);
        }
        OrvantaLog::error(QStringLiteral("ingest.fail ") + redacted(key) + QLatin1Char(' ') + PIIScrubber::scrub(description));
        co_return false;
    }
}

// ---- Deleting -----------------------------------------------------------------------------------

void AppModel::deleteVaultDocument(const QString &path)
{
    const QString resolved = FileSecurityGuard::resolveLinks(cleanAbsolute(path));
    const QString vault = vaultFolder();
    const QFileInfo target(resolved);
    // Only a regular file that really lies in the vault: never the user's original elsewhere,
    // whether the record points at it or a link inside the vault leads to it.
    if (!resolved.isEmpty() && resolved.startsWith(vault + QLatin1Char('/')) && target.isFile() && !target.isSymLink()) {
        QFile file(resolved);
        if (!file.remove() && QFileInfo::exists(resolved)) {
            // The record stays with the file it describes, or the watcher would index it again.
            setStepLine(engineText("No se pudo eliminar '", "Could not delete '") + fileName(path) + QStringLiteral("': ")
                        + file.errorString());
            return;
        }
    }
    VaultCatalogStore::remove(path);
    if (!resolved.isEmpty() && resolved != path)
        VaultCatalogStore::remove(resolved);
}

} // namespace orvanta
