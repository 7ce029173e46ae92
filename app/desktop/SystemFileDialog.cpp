#include "SystemFileDialog.h"

#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "log/OrvantaLog.h"

#include <QApplication>
#include <QFileDialog>

namespace orvanta {

SystemFileDialog::SystemFileDialog(QObject *parent)
    : QObject(parent)
{
}

SystemFileDialog::~SystemFileDialog()
{
    if (!m_dialog)
        return;
    // Gone with the view that asked for it: closed without a word to anyone.
    QObject::disconnect(m_dialog, nullptr, this, nullptr);
    m_dialog->hide();
    m_dialog->deleteLater();
}

void SystemFileDialog::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void SystemFileDialog::setMultiple(bool multiple)
{
    if (multiple == m_multiple)
        return;
    m_multiple = multiple;
    Q_EMIT multipleChanged();
}

void SystemFileDialog::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    Q_EMIT nameFiltersChanged();
}

void SystemFileDialog::setCurrentFolder(const QUrl &folder)
{
    if (folder == m_currentFolder)
        return;
    m_currentFolder = folder;
    Q_EMIT currentFolderChanged();
}

void SystemFileDialog::setParentWindow(QWindow *window)
{
    if (window == m_parentWindow)
        return;
    m_parentWindow = window;
    Q_EMIT parentWindowChanged();
}

bool SystemFileDialog::isVisible() const
{
    return !m_dialog.isNull();
}

void SystemFileDialog::open()
{
    if (m_dialog)
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Widgets need a QApplication; without one there is no dialog to show.
        OrvantaLog::error(QStringLiteral("file_dialog.unavailable no widgets application"));
        QMetaObject::invokeMethod(this, &SystemFileDialog::rejected, Qt::QueuedConnection);
        return;
    }

    // Native dialogs are left on: where the platform theme has a file dialog of its own, Qt
    // shows that one, and the palette and labels below only dress Qt's own.
    auto *dialog = new QFileDialog(nullptr, m_title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(m_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!m_nameFilters.isEmpty()) {
        dialog->setNameFilters(m_nameFilters);
        dialog->selectNameFilter(m_nameFilters.first());
    }
    if (m_currentFolder.isLocalFile())
        dialog->setDirectory(m_currentFolder.toLocalFile());
    dialog->setPalette(OrvantaTheme::widgetPalette());
    const bool spanish = OrvantaL10n::shared().isSpanish();
    const auto text = [spanish](const char *es, const char *en) { return QString::fromUtf8(spanish ? es : en); };
    dialog->setLabelText(QFileDialog::LookIn, text("Buscar en:", "Look in:"));
    dialog->setLabelText(QFileDialog::FileName, text("Nombre del archivo:", "File name:"));
    dialog->setLabelText(QFileDialog::FileType, text("Tipo de archivo:", "Files of type:"));
    dialog->setLabelText(QFileDialog::Accept, text("Abrir", "Open"));
    dialog->setLabelText(QFileDialog::Reject, text("Cancelar", "Cancel"));

    if (m_parentWindow) {
        // Over the window that asked, which it blocks until it closes: its own window is made
        // now so that the window system can be told whose it is.
        dialog->setWindowModality(Qt::WindowModal);
        dialog->winId();
        if (QWindow *window = dialog->windowHandle())
            window->setTransientParent(m_parentWindow);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    connect(dialog, &QDialog::finished, this, [this](int result) { finished(result == QDialog::Accepted); });
    m_dialog = dialog;
    dialog->show();
    Q_EMIT visibleChanged();
}

void SystemFileDialog::finished(bool chosen)
{
    QList<QUrl> files;
    if (QFileDialog *dialog = m_dialog) {
        files = dialog->selectedUrls();
        m_dialog = nullptr;
        // Not deleted here: this runs inside the dialog's own signal.
        dialog->deleteLater();
    }
    Q_EMIT visibleChanged();
    if (!chosen) {
        Q_EMIT rejected();
        return;
    }
    m_selectedFiles = files;
    Q_EMIT selectedFilesChanged();
    // Last: whoever listens may let this object go.
    Q_EMIT accepted();
}

} // namespace orvanta
