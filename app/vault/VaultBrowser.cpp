#include "VaultBrowser.h"

#include "DesktopOpener.h"

#include "async/LongWait.h"
#include "async/Spawn.h"
#include "platform/MemoryRelease.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace orvanta {

VaultBrowser::VaultBrowser(QObject *parent)
    : VaultBrowser(QLocale::system(), QTimeZone::systemTimeZone(), parent)
{
}

VaultBrowser::VaultBrowser(QLocale locale, QTimeZone timeZone, QObject *parent)
    : QObject(parent)
    , m_locale(locale)
    , m_rows(std::move(locale), std::move(timeZone))
{
}

VaultBrowser::~VaultBrowser() = default;

void VaultBrowser::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

qint64 VaultBrowser::totalBytes() const
{
    return VaultScanner::totalBytes(m_documents);
}

QString VaultBrowser::totalBytesText() const
{
    return VaultScanner::byteText(totalBytes(), m_locale);
}

void VaultBrowser::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_rows.setDocuments(VaultScanner::filteredDocuments(m_documents, m_searchText));
    Q_EMIT searchTextChanged();
}

void VaultBrowser::scan()
{
    if (!m_model)
        return;
    spawn(this, rescan(++m_scanGeneration, m_model->vaultFolder()));
}

QCoro::Task<> VaultBrowser::rescan(quint64 generation, QString folder)
{
    QPointer<VaultBrowser> self(this);
    if (!m_scanning) {
        m_scanning = true;
        Q_EMIT scanningChanged();
    }
    // The worker holds only its own copies: this browser may be gone before it finishes. A
    // large vault leaves the worker's heap full of holes; they go back to the system.
    auto scanning = LongWait::run([folder] {
        std::optional<QList<VaultDocumentItem>> found = VaultScanner::scan(folder);
        MemoryRelease::releaseFreed();
        return found;
    });
    std::optional<QList<VaultDocumentItem>> documents = co_await scanning;
    // Gone with its view, or a later scan owns the result now.
    if (!self || generation != m_scanGeneration)
        co_return;
    const bool changed = documents && *documents != m_documents;
    if (changed) {
        m_documents = std::move(*documents);
        m_rows.setDocuments(VaultScanner::filteredDocuments(m_documents, m_searchText));
        // What the previous list held.
        MemoryRelease::releaseFreedSoon();
    }
    m_scanning = false;
    m_hasScanned = true;
    if (changed)
        Q_EMIT documentsChanged();
    Q_EMIT scanningChanged();
    Q_EMIT scanned();
}

const VaultDocumentItem *VaultBrowser::document(const QString &documentId) const
{
    const auto found = std::find_if(m_documents.cbegin(), m_documents.cend(),
                                    [&documentId](const VaultDocumentItem &item) { return item.id == documentId; });
    return found == m_documents.cend() ? nullptr : &*found;
}

void VaultBrowser::retry(const QString &documentId)
{
    const VaultDocumentItem *item = document(documentId);
    if (!m_model || !item)
        return;
    spawn(this, reindex(m_model, item->url));
}

QCoro::Task<> VaultBrowser::reindex(QPointer<AppModel> model, QString path)
{
    QPointer<VaultBrowser> self(this);
    try {
        auto ingesting = model->ingestDocumentTask(path, true);
        co_await ingesting;
    } catch (const std::exception &) {
        // The ingestion tells its own failures in the chat and returns false; what is thrown
        // out of it is the model going away, which leaves nothing to show again.
        co_return;
    }
    if (self)
        self->scan();
}

void VaultBrowser::deleteDocument(const QString &documentId)
{
    const VaultDocumentItem *item = document(documentId);
    if (!m_model || !item)
        return;
    m_model->deleteVaultDocument(item->url);
    scan();
}

void VaultBrowser::openFolder()
{
    if (!m_model)
        return;
    DesktopOpener::shared().openUrl(QUrl::fromLocalFile(m_model->vaultFolder()));
}

} // namespace orvanta
