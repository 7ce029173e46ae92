// The PDF module's one exported entry: a document's text through Qt PDF.
#include "vault/PdfModuleApi.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QStringList>

namespace {

// Any load error gives empty text; otherwise pages keep their order and an empty page leaves an
// empty line, so pages "a", "", "c" give "a\n\nc".
QString documentText(const QString &path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages.append(document.getAllText(page).text());
    return pages.join(QLatin1Char('\n'));
}

const orvanta::PdfModuleApi api{orvanta::PdfModuleApi::currentVersion, &documentText};

} // namespace

// C linkage and default visibility export this name unmangled, so the loader can find it by
// ORVANTA_PDF_MODULE_ENTRY.
extern "C" __attribute__((visibility("default"))) const orvanta::PdfModuleApi *orvanta_pdf_module_api()
{
    return &api;
}
