#pragma once

#include "CatalogModelValue.h"

#include "platform/Paths.h"
#include "runtime/ModelCatalog.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace orvanta {

// The local model files: whether the engine's models are in the models folder, a download of
// a missing one with the Hugging Face tool "hf" while publishing its progress, and the two
// facts about the engine's memory (modelInRAM, firstTokenMs) that the application state's
// warm-up records here. It never talks to the engine. GUI thread; the views read it as
// `model.models` and call isOnDisk() and download() themselves.
//
// A download never blocks the window: the tool runs as a child process whose output is
// discarded (an unread pipe would stall it), and its progress is read from the file's size on
// disk every progressInterval. The tool is run only by its absolute path, found in the known
// install folders and then on PATH; without one, the download fails as a launch failure that
// says how to install it.
class ModelRuntime : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application state owns the model files.")
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString downloadLabel READ downloadLabel NOTIFY downloadLabelChanged)
    Q_PROPERTY(bool modelOnDisk READ modelOnDisk NOTIFY modelOnDiskChanged)
    Q_PROPERTY(bool modelInRAM READ modelInRAM NOTIFY modelInRAMChanged)
    Q_PROPERTY(QVariant firstTokenMs READ firstTokenMsValue NOTIFY firstTokenMsChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(QString activeFile READ activeFile NOTIFY activeFileChanged)
    Q_PROPERTY(bool hubToolFound READ hubToolFound NOTIFY hubToolFoundChanged)
    Q_PROPERTY(QString modelsDir READ modelsDir CONSTANT)

public:
    using CatalogModel = ModelCatalog::CatalogModel;

    // Every default is the real value; tests use their own folders, tool and interval.
    struct Settings
    {
        // The engine's models folder (~/.pelmora/models), made at construction.
        QString modelsDir = Paths::modelsDir();
        // Where the hub tool is looked for, in order (defaultHubToolFolders()).
        QStringList hubToolFolders = ModelRuntime::defaultHubToolFolders();
        QString hubToolName = QStringLiteral("hf");
        // How often the file's size is read while the tool runs.
        std::chrono::milliseconds progressInterval{500};
    };

    // The chat model in use, asked after every download (see download()).
    using ActiveModel = std::function<std::optional<CatalogModel>()>;

    explicit ModelRuntime(QObject *parent = nullptr);
    explicit ModelRuntime(Settings settings, QObject *parent = nullptr);

    // ~/.local/bin (pip and pipx), /home/linuxbrew/.linuxbrew/bin, /usr/local/bin, /usr/bin,
    // then the absolute folders of PATH; relative PATH entries are never searched.
    static QStringList defaultHubToolFolders();

    const Settings &settings() const { return m_settings; }

    // A download is running.
    bool downloading() const { return m_downloading; }
    void setDownloading(bool downloading);
    // The share of the expected size on disk: at most 0.99 while the tool runs, 1 after success.
    double downloadProgress() const { return m_downloadProgress; }
    void setDownloadProgress(double progress);
    // "Descargando <name>…", "Descargando 1.2 / 5.0 GB", "En disco" or the failure text.
    QString downloadLabel() const { return m_downloadLabel; }
    void setDownloadLabel(const QString &label);
    // The file of the model last refreshed for is present (see download() for downloads).
    bool modelOnDisk() const { return m_modelOnDisk; }
    void setModelOnDisk(bool onDisk);
    // The engine has the model loaded: written by the application state's warm-up.
    bool modelInRAM() const { return m_modelInRAM; }
    void setModelInRAM(bool inRAM);
    // The warm-up's first-token time in milliseconds.
    std::optional<double> firstTokenMs() const { return m_firstTokenMs; }
    void setFirstTokenMs(std::optional<double> milliseconds);
    // The last download failure.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);
    // The hub file being downloaded while a download runs, else the file of the model last
    // refreshed for (or the last hub file downloaded, until the next refresh).
    QString activeFile() const { return m_activeFile; }
    void setActiveFile(const QString &file);
    QString modelsDir() const { return m_settings.modelsDir; }

    // After each successful download modelOnDisk is recomputed for this model (when there is
    // one), so that fetching another model never makes a missing chat model look present.
    void setActiveModel(ActiveModel activeModel) { m_activeModel = std::move(activeModel); }

    // Re-derives activeFile (unless a download runs) and modelOnDisk for `model`; a missing
    // file also clears modelInRAM and firstTokenMs. Without a model only modelOnDisk changes
    // (to false).
    void refresh(const std::optional<CatalogModel> &model);
    // Whether the model's alias, hub file or file (in that order) is found in the models
    // folder, directly or in a subfolder. Changes nothing.
    Q_INVOKABLE bool isOnDisk(const orvanta::CatalogModelValue &model) const;
    // Downloads the model's hub file into the models folder; returns when the tool has ended.
    // Never fails to the caller: the outcome is in the properties. A success needs the file in
    // place; after a non-zero exit also its full catalog size (without one, a non-zero exit is
    // a failure). A failed download leaves no file of its own where it would count as the
    // model.
    QCoro::Task<> download(CatalogModel model);
    Q_INVOKABLE QCoro::QmlTask download(const orvanta::CatalogModelValue &model);

    // Where a file of that name lies in the models folder: the direct path when it exists (a
    // link counts when its target does), else the first match anywhere below.
    std::optional<QString> locate(const QString &name) const;
    // The hub tool's absolute path, if it is installed in one of the folders.
    std::optional<QString> hubTool() const;
    // Whether the hub tool was installed when it was last looked for: at construction and at
    // every lookForHubTool().
    bool hubToolFound() const { return m_hubToolFound; }
    void lookForHubTool();
    // lastError when no hub tool is installed: downloads need "hf", and how to install it.
    static QString missingHubToolText(bool spanish);

Q_SIGNALS:
    void downloadingChanged();
    void downloadProgressChanged();
    void downloadLabelChanged();
    void modelOnDiskChanged();
    void modelInRAMChanged();
    void firstTokenMsChanged();
    void lastErrorChanged();
    void activeFileChanged();
    void hubToolFoundChanged();

private:
    // Stores `value` and emits `changed` only when it differs from the old value.
    template<typename T, typename U>
    void assign(T &member, U &&value, void (ModelRuntime::*changed)())
    {
        if (member == value)
            return;
        member = std::forward<U>(value);
        Q_EMIT(this->*changed)();
    }

    QVariant firstTokenMsValue() const;
    QVariant lastErrorValue() const;
    void showProgress(const QString &hubFile, const QString &target, qint64 expectedBytes);
    void linkAlias(const QString &finalFile, const QString &aliasName);

    Settings m_settings;
    ActiveModel m_activeModel;

    bool m_downloading = false;
    double m_downloadProgress = 0;
    QString m_downloadLabel;
    bool m_modelOnDisk = false;
    bool m_modelInRAM = false;
    std::optional<double> m_firstTokenMs;
    std::optional<QString> m_lastError;
    QString m_activeFile;
    bool m_hubToolFound = false;
};

} // namespace orvanta
