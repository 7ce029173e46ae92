// Document ingestion against the test engine with real files in the test home: attaching, the
// notices, the text and file requests, the catalog record, the wait for an offline engine, one
// ingestion per document, the copy into the vault, the vault watcher and deleting documents.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "QtPrinters.h"
#include "ReadinessTesting.h"

#include "conversation/ChatHistoryStore.h"
#include "vault/FileSecurityGuard.h"
#include "vault/LocalVaultWatcher.h"
#include "vault/VaultCatalogStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

const QString fileEndpoint = QStringLiteral("/api/ingest/file");
const QString textEndpoint = QStringLiteral("/api/ingest/text");

// A file that cannot be deleted while this lives: its folder loses write permission, or, for
// root, whom permissions do not stop, the file gets the file system's immutable flag.
class DeletionLock
{
public:
    explicit DeletionLock(QString file)
        : m_file(std::move(file))
    {
        if (::geteuid() != 0) {
            m_folder = QFileInfo(m_file).path();
            m_locked = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        m_locked = setImmutable(true);
    }
    ~DeletionLock()
    {
        if (!m_locked)
            return;
        if (m_folder.isEmpty())
            setImmutable(false);
        else
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool locked() const { return m_locked; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_file;
    QString m_folder;
    bool m_locked = false;
};

class IngestionTest : public test::ReadinessTest
{
protected:
    // A model whose engine answers and is known online, with the memory model on disk.
    std::unique_ptr<AppModel> onlineModel(AppModel::Options options)
    {
        engineUp();
        putModelFile(QStringLiteral("embed.gguf"));
        auto model = std::make_unique<AppModel>(std::move(options));
        test::runTask(model->refreshHealth());
        EXPECT_TRUE(model->kavrinOnline());
        return model;
    }
    std::unique_ptr<AppModel> onlineModel() { return onlineModel(readinessOptions()); }

    static QString resolved(const QString &path) { return FileSecurityGuard::resolveLinks(QDir::cleanPath(path)); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    QString vault() const { return resolved(documents() + QStringLiteral("/Orvanta Vault")); }

    QString put(const QString &path, const QByteArray &content = "some text") const
    {
        writeFile(path, content);
        return path;
    }

    // A real PDF of one page showing `text`, or a drawn square when `text` is empty.
    static QString putPdf(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        if (text.isEmpty())
            painter.fillRect(QRect(500, 500, 2000, 2000), Qt::black);
        else
            painter.drawText(QRect(500, 500, 8000, 2000), Qt::AlignLeft | Qt::AlignTop, text);
        painter.end();
        return path;
    }

    QList<test::RecordedRequest> ingestRequests() { return engine().requests(fileEndpoint) + engine().requests(textEndpoint); }
    QStringList requestedPaths()
    {
        QStringList paths;
        for (const test::RecordedRequest &request : ingestRequests())
            paths.append(request.jsonObject().value(QStringLiteral("path")).toString());
        return paths;
    }

    static QStringList texts(const AppModel &model)
    {
        QStringList out;
        for (const ChatMessage &message : model.messages()->messages()) {
            EXPECT_EQ(message.role, ChatMessage::Role::system);
            out.append(message.text);
        }
        return out;
    }

    static bool catalogHas(const QString &path) { return VaultCatalogStore::load().contains(path); }

    // Every record that names a file names it only as "[REDACTED_FILE.<ext>]", except the copy
    // record with its plain name.
    static void expectNamesRedacted(const QStringList &names)
    {
        for (const QString &line : logLines()) {
            for (const QString &name : names) {
                if (line.contains(name)) {
                    EXPECT_TRUE(line.contains(QStringLiteral("vault.saved_to_vault [") + name + QLatin1Char(']')))
                        << line.toStdString();
                }
            }
        }
    }
};

// ---- Attaching --------------------------------------------------------------------------------

TEST_F(IngestionTest, AttachingCopiesTheTwelveFormatsIntoTheVaultAndRefusesTheRest)
{
    const auto model = onlineModel();
    const QStringList accepted = {QStringLiteral("a.pdf"),   QStringLiteral("b.DOCX"), QStringLiteral("c.xlsx"),
                                  QStringLiteral("d.csv"),   QStringLiteral("e.txt"),  QStringLiteral("f.md"),
                                  QStringLiteral("g.xml"),   QStringLiteral("h.json"), QStringLiteral("i.png"),
                                  QStringLiteral("j.JPG"),   QStringLiteral("k.jpeg"), QStringLiteral("photo.webp")};
    const QStringList refused = {QStringLiteral("a.zip"), QStringLiteral("song.mp3"), QStringLiteral("noextension")};
    QList<QUrl> urls;
    for (const QString &name : accepted + refused)
        urls.append(QUrl::fromLocalFile(put(downloads() + QLatin1Char('/') + name, name.toUtf8())));

    model->attachDocuments(urls);

    // The refusals come at once, in order; nothing of them is logged.
    EXPECT_EQ(texts(*model), (QStringList{QStringLiteral("Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.zip)"),
                                          QStringLiteral("Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.mp3)"),
                                          QStringLiteral("Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.)")}));
    ASSERT_TRUE(test::waitUntil([&] { return VaultCatalogStore::load().size() == accepted.size(); }));
    QStringList expectedPaths;
    for (const QString &name : accepted) {
        const QString copy = vault() + QLatin1Char('/') + name;
        expectedPaths.append(copy);
        EXPECT_EQ(readFile(copy), name.toUtf8()) << name.toStdString();
        EXPECT_TRUE(catalogHas(copy)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(downloads() + QLatin1Char('/') + name)) << "the original stays";
    }
    QStringList paths = requestedPaths();
    paths.sort();
    expectedPaths.sort();
    EXPECT_EQ(paths, expectedPaths);
    for (const QString &name : refused)
        EXPECT_FALSE(QFile::exists(vault() + QLatin1Char('/') + name));
    EXPECT_EQ(records(QStringLiteral("vault.saved_to_vault")).size(), accepted.size());
    EXPECT_TRUE(records(QStringLiteral("vault.saved_to_vault [e.txt]")).size() == 1);
    EXPECT_EQ(records(QStringLiteral("ingest.ok")).size(), accepted.size());
    expectNamesRedacted(accepted + refused);
    // No copy left half-way: the vault holds the copies and nothing hidden.
    QStringList inVault = QDir(vault()).entryList(QDir::Hidden | QDir::Files);
    QStringList names = accepted;
    inVault.sort();
    names.sort();
    EXPECT_EQ(inVault, names);
}

TEST_F(IngestionTest, AVaultFileOfTheSameNameIsReplacedAndAFileFromTheVaultIsNotCopied)
{
    const auto model = onlineModel();
    put(vault() + QStringLiteral("/report.txt"), "old");
    const QString fresh = put(downloads() + QStringLiteral("/report.txt"), "new");
    const QString inVault = put(vault() + QStringLiteral("/notes.md"), "mine");

    model->attachDocuments({QUrl::fromLocalFile(fresh), QUrl::fromLocalFile(inVault)});

    ASSERT_TRUE(test::waitUntil([&] { return VaultCatalogStore::load().size() == 2; }));
    EXPECT_EQ(readFile(vault() + QStringLiteral("/report.txt")), "new");
    EXPECT_EQ(readFile(inVault), "mine");
    EXPECT_EQ(records(QStringLiteral("vault.saved_to_vault")),
              QStringList{QStringLiteral("INFO vault.saved_to_vault [report.txt]")});
    QStringList paths = requestedPaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{vault() + QStringLiteral("/notes.md"), vault() + QStringLiteral("/report.txt")}));
}

TEST_F(IngestionTest, AFailedCopyKeepsTheVaultFileAndIngestsTheOriginalWhereItIs)
{
    const auto model = onlineModel();
    put(vault() + QStringLiteral("/report.txt"), "old");
    const QString original = put(downloads() + QStringLiteral("/report.txt"), QByteArray(256 * 1024, 'x'));

    // Writes beyond 64 KiB fail in this process, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    model->attachDocuments({QUrl::fromLocalFile(original)});
    const bool indexed = test::waitUntil([&] { return catalogHas(resolved(original)); });
    ::setrlimit(RLIMIT_FSIZE, &before);

    ASSERT_TRUE(indexed);
    EXPECT_EQ(readFile(vault() + QStringLiteral("/report.txt")), "old");
    EXPECT_EQ(QDir(vault()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.txt")});
    EXPECT_EQ(requestedPaths(), QStringList{resolved(original)});
    EXPECT_EQ(records(QStringLiteral("vault.copy_fallback")), QStringList{QStringLiteral("WARN vault.copy_fallback: File too large")});
    EXPECT_TRUE(records(QStringLiteral("vault.saved_to_vault")).isEmpty());
    EXPECT_EQ(texts(*model), (QStringList{QStringLiteral("Document indexed: 'report.txt' (3 chunks). You can now ask questions about it.")}));
}

TEST_F(IngestionTest, AFailedCopyOfAFileInARefusedFolderIsBlocked)
{
    const auto model = onlineModel();
    // A name the vault cannot take: a folder is in the way.
    QDir().mkpath(vault() + QStringLiteral("/taken.txt"));
    const QString elsewhere = put(home() + QStringLiteral("/elsewhere/taken.txt"));

    model->attachDocuments({QUrl::fromLocalFile(elsewhere)});

    ASSERT_TRUE(test::waitUntil([&] { return !records(QStringLiteral("ingest.blocked")).isEmpty(); }));
    EXPECT_EQ(records(QStringLiteral("ingest.blocked")), QStringList{QStringLiteral("WARN ingest.blocked [REDACTED_FILE.txt]")});
    EXPECT_EQ(records(QStringLiteral("vault.copy_fallback")).size(), 1);
    EXPECT_EQ(texts(*model), QStringList{QStringLiteral("⚠️ File blocked for security: 'taken.txt'.")});
    EXPECT_TRUE(ingestRequests().isEmpty());
    EXPECT_TRUE(QFileInfo(vault() + QStringLiteral("/taken.txt")).isDir());
}

// A link among the user's documents is judged where it leads before anything is read through
// it: a link to a key or to a file outside the user's folders is neither copied into the vault
// nor sent to the engine; a link to one of the user's documents copies that document.
TEST_F(IngestionTest, AnAttachedLinkIsJudgedWhereItLeadsBeforeAnythingIsCopied)
{
    const auto model = onlineModel();
    const QString key = put(home() + QStringLiteral("/.ssh/id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----");
    const QString keyNotes = put(home() + QStringLiteral("/.ssh/notes.txt"), "ssh secret notes");
    const QString outside = put(home() + QStringLiteral("/elsewhere/plan.txt"), "outside every user folder");
    const QString allowed = put(downloads() + QStringLiteral("/real.txt"), "allowed text");
    const QString links = documents() + QStringLiteral("/src");
    ASSERT_TRUE(QDir().mkpath(links));
    const struct
    {
        const char *name;
        QString target;
    } cases[] = {
        {"linked_secret.txt", key},
        {"notes.txt", keyNotes},
        {"plan.txt", outside},
        {"good.txt", allowed},
    };
    QList<QUrl> urls;
    for (const auto &c : cases) {
        const QString link = links + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QFile::link(c.target, link));
        urls.append(QUrl::fromLocalFile(link));
    }
    // A linked folder leads there too.
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/.ssh"), documents() + QStringLiteral("/keys")));
    urls.append(QUrl::fromLocalFile(documents() + QStringLiteral("/keys/notes.txt")));

    model->attachDocuments(urls);

    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/good.txt")) && records(QStringLiteral("ingest.blocked")).size() == 4; }));
    QStringList shown = texts(*model);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Document indexed: 'good.txt' (3 chunks). You can now ask questions about it."),
                                  QStringLiteral("⚠️ File blocked for security: 'linked_secret.txt'."),
                                  QStringLiteral("⚠️ File blocked for security: 'notes.txt'."),
                                  QStringLiteral("⚠️ File blocked for security: 'notes.txt'."),
                                  QStringLiteral("⚠️ File blocked for security: 'plan.txt'.")}));
    // Only the allowed document is in the vault, as a file of its own.
    EXPECT_EQ(QDir(vault()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("good.txt")});
    EXPECT_FALSE(QFileInfo(vault() + QStringLiteral("/good.txt")).isSymLink());
    EXPECT_EQ(readFile(vault() + QStringLiteral("/good.txt")), QByteArray("allowed text"));
    EXPECT_EQ(requestedPaths(), QStringList{vault() + QStringLiteral("/good.txt")});
    EXPECT_EQ(VaultCatalogStore::load().size(), 1);
    EXPECT_EQ(records(QStringLiteral("ingest.blocked")),
              QStringList(4, QStringLiteral("WARN ingest.blocked [REDACTED_FILE.txt]")));
    EXPECT_EQ(records(QStringLiteral("vault.saved_to_vault")), QStringList{QStringLiteral("INFO vault.saved_to_vault [good.txt]")});
    EXPECT_TRUE(records(QStringLiteral("vault.copy_fallback")).isEmpty());
    for (const test::RecordedRequest &request : engine().requests())
        EXPECT_FALSE(request.body.contains("OPENSSH") || request.body.contains("secret") || request.body.contains("outside"));
    // The originals are untouched.
    EXPECT_EQ(readFile(key), QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----"));
}

// A copy cut short (the app killed while copying a large document) leaves a hidden partial file
// in the vault; the next attachment removes it, and a copy is the user's alone until complete.
TEST_F(IngestionTest, TheNextAttachmentRemovesPartialCopiesThatWereCutShort)
{
    const auto model = onlineModel();
    const QStringList leftovers = {QStringLiteral(".orvanta-copy-5d0a1f0e-8f4b-4c52-9d1e-3f2a7b6c9e01.part"),
                                   QStringLiteral(".orvanta-copy-k3x9q1.part")};
    for (const QString &name : leftovers)
        put(vault() + QLatin1Char('/') + name, QByteArray(1024, 'x'));
    put(vault() + QStringLiteral("/.obsidian"), "the user's own hidden file");
    const QString original = put(downloads() + QStringLiteral("/report.txt"), "report");
    ASSERT_TRUE(QFile::setPermissions(original, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    model->attachDocuments({QUrl::fromLocalFile(original)});

    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/report.txt")); }));
    EXPECT_EQ(QDir(vault()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".obsidian"), QStringLiteral("report.txt")}));
    // As a copy made in the file manager: the original's permissions.
    EXPECT_EQ(modeOf(vault() + QStringLiteral("/report.txt")), 0644);
}

// ---- Notices ---------------------------------------------------------------------------------

struct NoticeCase
{
    const char *language;
    const char *unsupported;
    const char *blocked;
    const char *download;
    const char *indexing;
    const char *doneWithChunks;
    const char *doneWithoutChunks;
    const char *failed;
};

class NoticeTest : public IngestionTest, public ::testing::WithParamInterface<NoticeCase>
{
};

TEST_P(NoticeTest, EveryNoticeInTheInterfaceLanguage)
{
    const NoticeCase &c = GetParam();
    OrvantaL10n::shared().setManual(QString::fromLatin1(c.language));
    engineUp();
    installFakeHub(test::FakeHub{});
    auto model = std::make_unique<AppModel>(readinessOptions());
    test::runTask(model->refreshHealth());
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    const QString b = put(vault() + QStringLiteral("/b.txt"));
    const QString c3 = put(vault() + QStringLiteral("/c.txt"));

    // Every text the conversation shows, as it is written.
    QStringList shown;
    QObject::connect(model->messages(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int) {
        shown.append(model->messages()->messages().at(first).text);
    });
    QObject::connect(model->messages(), &QAbstractItemModel::dataChanged, [&](const QModelIndex &index) {
        shown.append(model->messages()->messages().at(index.row()).text);
    });

    model->attachDocuments({QUrl::fromLocalFile(home() + QStringLiteral("/x.zip"))});
    EXPECT_FALSE(test::runTask(model->ingestDocumentTask(home() + QStringLiteral("/secret/s.txt"), true)));
    // The first ingestion fetches the memory model, with a notice that goes when it is there.
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(a, true)));
    engine().route("POST", fileEndpoint, ScriptedReply::json(R"({"status":"ok"})"));
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(b, true)));
    engine().route("POST", fileEndpoint, ScriptedReply::text("engine busy", 503));
    EXPECT_FALSE(test::runTask(model->ingestDocumentTask(c3, true)));

    const QString indexing = QString::fromUtf8(c.indexing);
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8(c.unsupported), QString::fromUtf8(c.blocked),
                                  QString::fromUtf8(c.download), indexing.arg(QStringLiteral("a.txt")),
                                  QString::fromUtf8(c.doneWithChunks), indexing.arg(QStringLiteral("b.txt")),
                                  QString::fromUtf8(c.doneWithoutChunks), indexing.arg(QStringLiteral("c.txt")),
                                  QString::fromUtf8(c.failed)}));
    EXPECT_EQ(texts(*model), (QStringList{QString::fromUtf8(c.unsupported), QString::fromUtf8(c.blocked),
                                          QString::fromUtf8(c.doneWithChunks), QString::fromUtf8(c.doneWithoutChunks),
                                          QString::fromUtf8(c.failed)}));
    for (const ChatMessage &message : model->messages()->messages())
        EXPECT_EQ(message.timestamp, clock->now());
    EXPECT_EQ(hubCalls().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NoticeTest,
    ::testing::Values(
        NoticeCase{"en", "Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.zip)",
                   "⚠️ File blocked for security: 's.txt'.", "Downloading local Memory model for document indexing…",
                   "Indexing '%1' in this computer's private memory…",
                   "Document indexed: 'a.txt' (3 chunks). You can now ask questions about it.",
                   "File 'b.txt' processed and indexed in local memory.", "Could not index 'c.txt': HTTP 503: engine busy"},
        NoticeCase{"es", "Formato no soportado. Usa: pdf, docx, xlsx, csv, txt, md (.zip)",
                   "⚠️ Archivo bloqueado por seguridad: 's.txt'.",
                   "Descargando modelo de Memoria local para indexación de documentos…",
                   "Indexando '%1' en la memoria privada de tu equipo…",
                   "Documento indexado: 'a.txt' (3 fragmentos). Ya puedes hacer preguntas sobre él.",
                   "Archivo 'b.txt' procesado e indexado en la memoria local.",
                   "No se pudo indexar 'c.txt': HTTP 503: engine busy"}),
    [](const ::testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.language); });

TEST_F(IngestionTest, AFailedDownloadOfTheMemoryModelStillIngests)
{
    engineUp();
    // No hub tool: the download fails at once.
    auto model = std::make_unique<AppModel>(readinessOptions());
    test::runTask(model->refreshHealth());
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    int appended = 0;
    QObject::connect(model->messages(), &QAbstractItemModel::rowsInserted, [&] { ++appended; });

    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(a, true)));

    EXPECT_EQ(appended, 2);
    EXPECT_EQ(texts(*model), QStringList{QStringLiteral("Document indexed: 'a.txt' (3 chunks). You can now ask questions about it.")});
    EXPECT_EQ(records(QStringLiteral("download.spawn.fail")).size(), 1);
    EXPECT_EQ(requestedPaths(), QStringList{a});
}

TEST_F(IngestionTest, TheFailureRecordIsRedactedAndScrubbedAndNothingIsCatalogued)
{
    const auto model = onlineModel();
    const QString secret = put(vault() + QStringLiteral("/Payroll 2026.TXT"));
    engine().route("POST", fileEndpoint,
                   ScriptedReply::text("cannot read /home/ana/Payroll 2026.TXT for ana@example.com", 500));

    EXPECT_FALSE(test::runTask(model->ingestDocumentTask(secret, false)));

    const QStringList failures = records(QStringLiteral("ingest.fail"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("ERROR ingest.fail [REDACTED_FILE.TXT] HTTP 500: ")))
        << failures.first().toStdString();
    for (const char *personal : {"Payroll", "ana@example.com", "/home/ana"})
        EXPECT_FALSE(failures.first().contains(QLatin1String(personal))) << failures.first().toStdString();
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
    EXPECT_TRUE(texts(*model).isEmpty());
    EXPECT_FALSE(model->isIngestingDocument());
}

TEST_F(IngestionTest, ClearingTheChatMeanwhileLeavesNothingToRewrite)
{
    const auto model = onlineModel();
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    ScriptedReply slow = ScriptedReply::json(R"({"status":"ok","chunks":2})");
    slow.headerDelay = 300ms;
    engine().route("POST", fileEndpoint, slow);

    auto ingesting = model->ingestDocumentTask(a, true);
    ASSERT_TRUE(engine().waitForRequests(2));   // health, then the document
    EXPECT_TRUE(model->isIngestingDocument());
    EXPECT_EQ(model->ingestingDocName(), std::optional<QString>(QStringLiteral("a.txt")));
    model->clearChat();
    EXPECT_TRUE(test::runTask(std::move(ingesting)));

    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_FALSE(model->isIngestingDocument());
    EXPECT_EQ(model->ingestingDocName(), std::nullopt);
    EXPECT_EQ(VaultCatalogStore::load().value(a).chunkCount, 2);
}

// ---- Text or file ----------------------------------------------------------------------------

TEST_F(IngestionTest, APdfWithTextGoesAsItsText)
{
    const auto model = onlineModel();
    const QString pdf = putPdf(downloads() + QStringLiteral("/Report.PDF"), QStringLiteral("Quarterly revenue grew"));

    model->attachDocuments({QUrl::fromLocalFile(pdf)});

    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/Report.PDF")); }));
    EXPECT_TRUE(engine().requests(fileEndpoint).isEmpty());
    const QList<test::RecordedRequest> sent = engine().requests(textEndpoint);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("path")).toString(), vault() + QStringLiteral("/Report.PDF"));
    EXPECT_TRUE(body.value(QStringLiteral("content")).toString().contains(QStringLiteral("Quarterly revenue grew")))
        << body.value(QStringLiteral("content")).toString().toStdString();
    EXPECT_EQ(records(QStringLiteral("ingest.ok")), QStringList{QStringLiteral("CRUMB ingest.ok chunks=3 ext=PDF")});
}

struct UnreadablePdfCase
{
    const char *name;
    QByteArray content;   // empty: a real PDF without text
};

class UnreadablePdfTest : public IngestionTest, public ::testing::WithParamInterface<UnreadablePdfCase>
{
};

TEST_P(UnreadablePdfTest, GoesByPathAsAFile)
{
    const auto model = onlineModel();
    const QString path = vault() + QStringLiteral("/doc.pdf");
    if (GetParam().content.isEmpty())
        putPdf(path, QString());
    else
        put(path, GetParam().content);

    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(path, true)));

    EXPECT_TRUE(engine().requests(textEndpoint).isEmpty());
    ASSERT_EQ(engine().requests(fileEndpoint).size(), 1);
    EXPECT_EQ(engine().requests(fileEndpoint).first().jsonObject(), (QJsonObject{{QStringLiteral("path"), path}}));
    EXPECT_TRUE(catalogHas(path));
}

INSTANTIATE_TEST_SUITE_P(
    Pdfs, UnreadablePdfTest,
    ::testing::Values(UnreadablePdfCase{"WithoutText", {}},
                      UnreadablePdfCase{"Garbage", QByteArray("%PDF-1.7\n\x01\x02 not a pdf at all \xff\xfe", 31)},
                      UnreadablePdfCase{"Truncated", QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj << /Type /Pag")},
                      UnreadablePdfCase{"Empty", QByteArray("\n")}),
    [](const ::testing::TestParamInfo<UnreadablePdfCase> &info) { return std::string(info.param.name); });

TEST_F(IngestionTest, APipeNamedLikeADocumentIsNeverWaitedOn)
{
    const auto model = onlineModel();
    QDir().mkpath(vault());
    QDir().mkpath(downloads());
    const QString inVault = vault() + QStringLiteral("/pipe.pdf");
    const QString dropped = downloads() + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(inVault).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dropped).constData(), 0600), 0);

    // Nothing opens the pipe: the engine gets its path, as for any file it must read itself.
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(inVault, false), 5s));
    model->attachDocuments({QUrl::fromLocalFile(dropped)});
    ASSERT_TRUE(test::waitUntil([&] { return engine().requests(fileEndpoint).size() == 2; }));

    EXPECT_EQ(requestedPaths(), (QStringList{inVault, resolved(dropped)}));
    EXPECT_EQ(records(QStringLiteral("vault.copy_fallback")),
              QStringList{QStringLiteral("WARN vault.copy_fallback: Not a regular file")});
    EXPECT_FALSE(QFileInfo::exists(vault() + QStringLiteral("/pipe.txt")));
}

// ---- Catalog and keys ------------------------------------------------------------------------

TEST_F(IngestionTest, TheCatalogRecordsTheFileUnderItsResolvedPath)
{
    // The vault reached through a link: every spelling of a document is one key.
    const QString real = documents() + QStringLiteral("/Real Vault");
    QDir().mkpath(real);
    const QString link = documents() + QStringLiteral("/Orvanta Vault");
    ASSERT_TRUE(QFile::link(real, link));
    AppModel::Options options = readinessOptions();
    options.vaultFolder = [link] { return link; };
    const auto model = onlineModel(options);
    EXPECT_EQ(model->vaultFolder(), resolved(real));
    const QString source = put(downloads() + QStringLiteral("/notes.md"), "# Notes\n");

    model->attachDocuments({QUrl::fromLocalFile(source)});
    const QString key = resolved(real) + QStringLiteral("/notes.md");
    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(key); }));
    // The same document through the link is the same document. A direct call does not ask the
    // catalog, so it is sent again, under the same key.
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(link + QStringLiteral("/notes.md"), false)));

    const VaultCatalog catalog = VaultCatalogStore::load();
    EXPECT_EQ(catalog.keys(), QStringList{key});
    const VaultItemRecord record = catalog.value(key);
    const QFileInfo info(key);
    EXPECT_EQ(record.path, key);
    EXPECT_EQ(record.fileName, QStringLiteral("notes.md"));
    EXPECT_EQ(record.fileSize, 8);
    EXPECT_LT(std::abs(record.modificationDate.msecsTo(info.lastModified())), 1000);
    EXPECT_EQ(record.fileHash, VaultCatalogStore::computeFileHash(key));
    EXPECT_EQ(record.fileHash.size(), 64);
    EXPECT_EQ(record.chunkCount, 3);
    EXPECT_EQ(record.indexedAt, clock->now().addMSecs(-clock->now().time().msec()));
    EXPECT_EQ(record.status, QStringLiteral("indexed"));
    EXPECT_EQ(requestedPaths(), (QStringList{key, key}));
}

TEST_F(IngestionTest, AnAttachedDocumentsNoticesAreSavedWithTheConversation)
{
    const auto model = onlineModel();
    const QString source = put(downloads() + QStringLiteral("/notes.md"), "# Notes\n");
    model->attachDocuments({QUrl::fromLocalFile(source)});
    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/notes.md")); }));

    // What a restart would show: the notice in its final wording.
    QStringList saved;
    for (const PersistedMessage &message : ChatHistoryStore::load(model->options().supportDir))
        saved.append(message.text);
    EXPECT_EQ(saved, texts(*model));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith(QStringLiteral("Document indexed: 'notes.md'"))) << saved.first().toStdString();
}

// ---- Offline engine ---------------------------------------------------------------------------

TEST_F(IngestionTest, AnOfflineEngineIsAwaitedTwelveSecondsThenTheDocumentIsDeferredSilently)
{
    auto model = makeReadyModel();
    putModelFile(QStringLiteral("embed.gguf"));
    const QString source = put(downloads() + QStringLiteral("/b.txt"));

    model->attachDocuments({QUrl::fromLocalFile(source)});
    ASSERT_TRUE(test::waitUntil([&] { return !records(QStringLiteral("ingest.engine_offline_deferred")).isEmpty(); }));

    EXPECT_EQ(clock->sleeps, QList<std::chrono::milliseconds>(12, 1000ms));
    EXPECT_EQ(records(QStringLiteral("ingest.engine_offline_deferred")),
              QStringList{QStringLiteral("WARN ingest.engine_offline_deferred")});
    EXPECT_TRUE(texts(*model).isEmpty());
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
    EXPECT_FALSE(model->isIngestingDocument());
    // The copy is in the vault, waiting for the watcher.
    EXPECT_TRUE(QFile::exists(vault() + QStringLiteral("/b.txt")));
}

TEST_F(IngestionTest, AnEngineThatComesUpDuringTheWaitGetsTheDocument)
{
    auto model = makeReadyModel();
    putModelFile(QStringLiteral("embed.gguf"));
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    clock->realPause = 30ms;

    auto ingesting = model->ingestDocumentTask(a, false);
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= 3; }));
    engineUp();
    test::runTask(model->refreshHealth());
    EXPECT_TRUE(test::runTask(std::move(ingesting)));
    EXPECT_LT(clock->sleeps.size(), 12);
    EXPECT_EQ(requestedPaths(), QStringList{a});
}

TEST_F(IngestionTest, ADeferredDocumentIsIndexedWithoutNoticesAfterTheNextBoot)
{
    auto model = makeReadyModel();
    putModelFile(QStringLiteral("embed.gguf"));
    putModelFile(QStringLiteral("chat-a.gguf"));
    const QString a = put(vault() + QStringLiteral("/a.txt"));

    model->startVaultWatcher();
    QSignalSpy scans(model->vaultWatcher(), &LocalVaultWatcher::scanFinished);
    ASSERT_TRUE(scans.wait(10000));
    EXPECT_EQ(records(QStringLiteral("ingest.engine_offline_deferred")).size(), 1);

    engineUp();
    test::runTask(model->bootstrapEngine());

    EXPECT_TRUE(catalogHas(a));
    EXPECT_EQ(requestedPaths(), QStringList{a});
    EXPECT_TRUE(texts(*model).isEmpty());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

// ---- One ingestion per document --------------------------------------------------------------

struct ConcurrentCase
{
    const char *name;
    int status;
    bool indexed;
};

class ConcurrentIngestionTest : public IngestionTest, public ::testing::WithParamInterface<ConcurrentCase>
{
};

TEST_P(ConcurrentIngestionTest, ASecondCallerWaitsForTheFirstsResult)
{
    const ConcurrentCase &c = GetParam();
    const auto model = onlineModel();
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    ScriptedReply slow = ScriptedReply::json(R"({"status":"ok","chunks":1})", c.status);
    slow.headerDelay = 300ms;
    engine().route("POST", fileEndpoint, slow);

    auto first = model->ingestDocumentTask(a, true);
    ASSERT_TRUE(engine().waitForRequests(2));
    // Another spelling of the same file, from a caller with notices on.
    auto second = model->ingestDocumentTask(documents() + QStringLiteral("/./Orvanta Vault/a.txt"), true);

    EXPECT_EQ(test::runTask(std::move(first)), c.indexed);
    EXPECT_EQ(test::runTask(std::move(second)), c.indexed);
    EXPECT_EQ(engine().requests(fileEndpoint).size(), 1);
    EXPECT_EQ(model->messages()->count(), 1);
    EXPECT_EQ(records(QStringLiteral("ingest.ok")).size() + records(QStringLiteral("ingest.fail")).size(), 1);

    // Once it has ended, the document can be sent again.
    engine().route("POST", fileEndpoint, ScriptedReply::json(R"({"status":"ok","chunks":1})"));
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(a, false)));
    EXPECT_EQ(engine().requests(fileEndpoint).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConcurrentIngestionTest,
                         ::testing::Values(ConcurrentCase{"Indexed", 200, true}, ConcurrentCase{"Failed", 500, false}),
                         [](const ::testing::TestParamInfo<ConcurrentCase> &info) { return std::string(info.param.name); });

// Many ingestions end in the same pass of the event loop (the engine answers them together)
// while other callers wait on them: every caller resumes once, with its own document's result.
TEST_F(IngestionTest, ManyIngestionsEndingTogetherGiveEachWaiterItsOwnDocumentsResult)
{
    const auto model = onlineModel();
    constexpr int documents = 12;
    constexpr int waitersEach = 3;
    QStringList paths;
    for (int i = 0; i < documents; ++i)
        paths.append(put(vault() + QStringLiteral("/doc%1.txt").arg(i)));
    // Every answer goes out at the same moment; the odd documents fail.
    QElapsedTimer clock;
    clock.start();
    const qint64 release = 1500;
    engine().route("POST", fileEndpoint, [clock, release](const test::RecordedRequest &request) {
        const QString path = request.jsonObject().value(QStringLiteral("path")).toString();
        const int index = path.section(QStringLiteral("/doc"), -1).section(QLatin1Char('.'), 0, 0).toInt();
        ScriptedReply reply = ScriptedReply::json(R"({"status":"ok","chunks":1})", index % 2 == 0 ? 200 : 500);
        reply.headerDelay = std::chrono::milliseconds(std::max<qint64>(0, release - clock.elapsed()));
        return reply;
    });

    std::vector<std::pair<int, QCoro::Task<bool>>> calls;
    for (int i = 0; i < documents; ++i) {
        calls.emplace_back(i, model->ingestDocumentTask(paths.at(i), false));
        for (int w = 0; w < waitersEach; ++w)
            calls.emplace_back(i, model->ingestDocumentTask(paths.at(i), false));
    }
    for (auto &[index, call] : calls)
        EXPECT_EQ(test::runTask(std::move(call), 30s), index % 2 == 0) << "document " << index;

    EXPECT_EQ(engine().requests(fileEndpoint).size(), documents);
    EXPECT_EQ(records(QStringLiteral("ingest.ok")).size(), documents / 2);
    EXPECT_EQ(records(QStringLiteral("ingest.fail")).size(), documents / 2);
    EXPECT_FALSE(model->isIngestingDocument());
    // Each can be sent again once its ingestion has ended.
    engine().route("POST", fileEndpoint, ScriptedReply::json(R"({"status":"ok","chunks":1})"));
    EXPECT_TRUE(test::runTask(model->ingestDocumentTask(paths.at(1), false)));
}

TEST_F(IngestionTest, AnAttachedFileSeenByTheWatcherIsSentOnce)
{
    const auto model = onlineModel();
    ScriptedReply slow = ScriptedReply::json(R"({"status":"ok","chunks":1})");
    slow.headerDelay = 800ms;
    engine().route("POST", fileEndpoint, slow);
    model->startVaultWatcher();
    QSignalSpy scans(model->vaultWatcher(), &LocalVaultWatcher::scanFinished);
    ASSERT_TRUE(scans.wait(5000));   // the first scan, of an empty vault
    const QString source = put(downloads() + QStringLiteral("/b.txt"));

    model->attachDocuments({QUrl::fromLocalFile(source)});
    // The copy wakes the watcher while the attached ingestion runs; it waits for it.
    ASSERT_TRUE(scans.wait(5000));
    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/b.txt")); }));
    test::runTask(model->vaultWatcher()->rescan());

    EXPECT_EQ(requestedPaths(), QStringList{vault() + QStringLiteral("/b.txt")});
    EXPECT_EQ(texts(*model), QStringList{QStringLiteral("Document indexed: 'b.txt' (1 chunks). You can now ask questions about it.")});
}

// ---- The vault watcher -----------------------------------------------------------------------

TEST_F(IngestionTest, EveryStartReplacesTheWatcherAndOnlyOneWatches)
{
    const auto model = onlineModel();
    model->start();
    const QPointer<LocalVaultWatcher> first = model->vaultWatcher();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vaultURL(), vault());
    model->start();
    const QPointer<LocalVaultWatcher> second = model->vaultWatcher();

    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(model->findChildren<LocalVaultWatcher *>().size(), 1);
    QSignalSpy scans(second.data(), &LocalVaultWatcher::scanFinished);
    ASSERT_TRUE(scans.wait(5000));
    put(vault() + QStringLiteral("/new.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return catalogHas(vault() + QStringLiteral("/new.txt")); }));
    test::runTask(second->rescan());
    EXPECT_EQ(requestedPaths(), QStringList{vault() + QStringLiteral("/new.txt")});
    model->stopPolling();
}

// ---- From QML --------------------------------------------------------------------------------

TEST_F(IngestionTest, QmlGetsTheResult)
{
    const auto model = onlineModel();
    const QString a = put(vault() + QStringLiteral("/a.txt"));
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQml
QtObject {
    property var results: []
    function retry(model, path) { model.ingestDocument(path, true).then(function (ok) { results = results.concat([ok]) }) }
})", QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();

    for (const QString &path : {a, home() + QStringLiteral("/secret/b.txt")})
        QMetaObject::invokeMethod(view.get(), "retry", Q_ARG(QVariant, QVariant::fromValue<QObject *>(model.get())),
                                  Q_ARG(QVariant, path));

    ASSERT_TRUE(test::waitUntil([&] { return view->property("results").toList().size() == 2; }));
    EXPECT_EQ(view->property("results").toList(), (QVariantList{false, true}));
}

// ---- Deleting --------------------------------------------------------------------------------

TEST_F(IngestionTest, DeletingRemovesOnlyRegularFilesInsideTheVault)
{
    const auto model = onlineModel();
    const QString inside = put(vault() + QStringLiteral("/a.txt"));
    const QString nested = put(vault() + QStringLiteral("/folder/deep.txt"));
    const QString original = put(documents() + QStringLiteral("/original.txt"), "the user's own");
    const QString link = vault() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(original, link));
    const QString sneaky = vault() + QStringLiteral("/../original.txt");
    QDir().mkpath(vault() + QStringLiteral("/folder.txt"));
    for (const QString &path : {inside, nested, original, link})
        VaultCatalogStore::update(VaultItemRecord{path, QFileInfo(path).fileName(), 1, clock->now(), {}, 1, clock->now(),
                                                  QStringLiteral("indexed")});

    model->deleteVaultDocument(inside);
    model->deleteVaultDocument(nested);
    model->deleteVaultDocument(original);
    model->deleteVaultDocument(link);
    model->deleteVaultDocument(sneaky);
    model->deleteVaultDocument(vault() + QStringLiteral("/folder.txt"));
    model->deleteVaultDocument(vault());

    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(QFile::exists(nested));
    EXPECT_EQ(readFile(original), "the user's own");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(vault() + QStringLiteral("/folder.txt")).isDir());
    EXPECT_TRUE(QFileInfo(vault()).isDir());
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_TRUE(ingestRequests().isEmpty());
}

TEST_F(IngestionTest, DeletingThroughALinkedVaultDeletesTheFile)
{
    const QString real = documents() + QStringLiteral("/Real Vault");
    const QString link = documents() + QStringLiteral("/Orvanta Vault");
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, link));
    AppModel::Options options = readinessOptions();
    options.vaultFolder = [link] { return link; };
    const auto model = onlineModel(options);
    const QString file = put(real + QStringLiteral("/a.txt"));
    const QString key = resolved(file);
    VaultCatalogStore::update(VaultItemRecord{key, QStringLiteral("a.txt"), 9, clock->now(), {}, 1, clock->now(),
                                              QStringLiteral("indexed")});

    model->deleteVaultDocument(link + QStringLiteral("/a.txt"));

    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
}

class FailedDeletionTest : public IngestionTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FailedDeletionTest, KeepsTheRecordAndSaysWhy)
{
    OrvantaL10n::shared().setManual(QString::fromLatin1(GetParam()));
    const auto model = onlineModel();
    const QString file = put(vault() + QStringLiteral("/kept.txt"));
    VaultCatalogStore::update(VaultItemRecord{file, QStringLiteral("kept.txt"), 9, clock->now(), {}, 1, clock->now(),
                                              QStringLiteral("indexed")});
    std::optional<QString> reason;
    {
        const DeletionLock lock(file);
        if (!lock.locked())
            GTEST_SKIP() << "no way to make a file undeletable here";
        QFile probe(file);
        EXPECT_FALSE(probe.remove());
        reason = probe.errorString();
        model->deleteVaultDocument(file);
    }

    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(catalogHas(file));
    const QString expected = QString::fromLatin1(GetParam()) == QLatin1String("es")
        ? QStringLiteral("No se pudo eliminar 'kept.txt': ")
        : QStringLiteral("Could not delete 'kept.txt': ");
    EXPECT_EQ(model->stepLine(), expected + *reason);
    EXPECT_FALSE(reason->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, FailedDeletionTest, ::testing::Values("en", "es"));

} // namespace
