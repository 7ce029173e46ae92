/*
 * Loads the PDF module on the first read and forwards each read to its function table. A path that
 * is not a regular file, or a module that cannot be loaded, gives empty text.
 */
#include "vault/PdfText.h"

#include "platform/ModuleLibrary.h"
#include "vault/PdfModuleApi.h"

#include <QFileInfo>

namespace orvanta {

namespace {

ModuleLibrary &module()
{
    // Built once, thread-safely, and never deleted, so the module is not unloaded at exit.
    static ModuleLibrary *const instance = new ModuleLibrary(
        PdfText::moduleFileName, ORVANTA_PDF_MODULE_ENTRY,
        [](const void *table) {
            const auto *api = static_cast<const PdfModuleApi *>(table);
            // Refuses a table of another version or one without a text function.
            return api->version == PdfModuleApi::currentVersion && api->text;
        },
        QStringLiteral("pdf.module.fail"));
    return *instance;
}

} // namespace

QString PdfText::read(QString path)
{
    if (!QFileInfo(path).isFile())
        return {};
    const auto *api = static_cast<const PdfModuleApi *>(module().api());
    return api ? api->text(path) : QString();
}

void PdfText::setModuleFolders(const QStringList &folders)
{
    module().setFolders(folders);
}

} // namespace orvanta
