#pragma once

#include <QString>

// What the PDF module (Qt PDF, with the PDF engine and its image decoders) hands the app when
// it is loaded. Both sides are built together, so the version only guards against a stray
// module of another build.

namespace orvanta {

struct PdfModuleApi
{
    static constexpr int currentVersion = 1;

    int version = 0;
    // Blocking. The text of every page, the pages joined by line breaks; empty for what the
    // reader cannot open.
    QString (*text)(const QString &path) = nullptr;
};

} // namespace orvanta

// The one symbol the module exports.
#define ORVANTA_PDF_MODULE_ENTRY "orvanta_pdf_module_api"
