#pragma once

#include "AppModel.h"
#include "VaultDocumentList.h"

#include "vault/VaultDocumentItem.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The vault tab's state, as its view binds to it: the documents of the model's vault folder
// with their indexed state, the search, the three metrics, and the row actions. The view makes
// its own (`VaultBrowser { model: root.model }`), so every visit to the tab starts empty, and
// calls `scan()` when it comes on screen.
//
// The folder is walked and the catalog read on a worker, then the result is applied on the GUI
// thread in one piece: a large vault never freezes the window. A scan started while another
// runs supersedes it, and a browser destroyed meanwhile is simply not updated.
//
// Retry and delete take a row's id and act only on a document of the last scan, handing the
// model the path the scan resolved: never a path from anywhere else, never one through a link.
// Properties notify only real changes. GUI thread only.
class VaultBrowser : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The state whose vault is listed and which indexes and deletes documents.
    Q_PROPERTY(orvanta::AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    // True from `scan()` until its documents are in.
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // A scan has come in since this browser was made (the empty placeholder waits for it).
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY scanningChanged)

    // The cards, over every document whatever the search: the count in plain digits and the
    // sum of the sizes in the byte format.
    Q_PROPERTY(int documentCount READ documentCount NOTIFY documentsChanged)
    Q_PROPERTY(QString documentCountText READ documentCountText NOTIFY documentsChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY documentsChanged)
    Q_PROPERTY(QString totalBytesText READ totalBytesText NOTIFY documentsChanged)

    // The search field; the clear button shows for any text, spaces included.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showsClearSearch READ showsClearSearch NOTIFY searchTextChanged)

    // The rows the search leaves.
    Q_PROPERTY(orvanta::VaultDocumentList *rows READ rows CONSTANT)

public:
    // The desktop's regional format.
    explicit VaultBrowser(QObject *parent = nullptr);
    // `locale` and `timeZone` write sizes and dates.
    VaultBrowser(QLocale locale, QTimeZone timeZone, QObject *parent = nullptr);
    ~VaultBrowser() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    bool scanning() const { return m_scanning; }
    bool hasScanned() const { return m_hasScanned; }
    int documentCount() const { return int(m_documents.size()); }
    QString documentCountText() const { return QString::number(m_documents.size()); }
    qint64 totalBytes() const;
    QString totalBytesText() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool showsClearSearch() const { return !m_searchText.isEmpty(); }
    VaultDocumentList *rows() { return &m_rows; }

    // The last scan, newest first.
    const QList<VaultDocumentItem> &documents() const { return m_documents; }

    // Walks the model's vault folder again (on a worker). A folder that cannot be listed leaves
    // the documents as they were.
    Q_INVOKABLE void scan();
    // Indexes the document again with notices in the chat, then scans. Nothing for an id that
    // is not a document of the last scan.
    Q_INVOKABLE void retry(const QString &documentId);
    // Deletes the document and its catalog record, then scans. Nothing for an id that is not a
    // document of the last scan.
    Q_INVOKABLE void deleteDocument(const QString &documentId);
    // Shows the vault folder in the file manager (made again first when it has gone).
    Q_INVOKABLE void openFolder();

Q_SIGNALS:
    void modelChanged();
    void scanningChanged();
    void documentsChanged();
    void searchTextChanged();
    // After every scan that was not superseded, whether or not the folder could be read.
    void scanned();

private:
    QCoro::Task<> rescan(quint64 generation, QString folder);
    QCoro::Task<> reindex(QPointer<AppModel> model, QString path);
    const VaultDocumentItem *document(const QString &documentId) const;

    QPointer<AppModel> m_model;
    QLocale m_locale;
    VaultDocumentList m_rows;
    QList<VaultDocumentItem> m_documents;
    QString m_searchText;
    bool m_scanning = false;
    bool m_hasScanned = false;
    quint64 m_scanGeneration = 0;
};

} // namespace orvanta
