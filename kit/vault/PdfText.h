#pragma once

#include <QString>
#include <QStringList>

namespace orvanta {

// The text of a PDF document, for sending a document to the engine as text. Read by the PDF
// module (liborvanta_pdf.so), loaded at the first PDF: Qt PDF and the image decoders it links
// are not loaded at every start-up.
class PdfText
{
public:
    PdfText() = delete;

    static constexpr const char *moduleFileName = "liborvanta_pdf.so";

    // Blocking: runs on a worker. The text of every page, the pages joined by line breaks.
    // Empty for anything the reader cannot open (missing, damaged, encrypted, not a PDF, not a
    // regular file), for a PDF without text, and when the module cannot be loaded (logged
    // once as "pdf.module.fail").
    static QString read(QString path);

    // Replaces the folders the module is looked for in; only before the first PDF.
    static void setModuleFolders(const QStringList &folders);
};

} // namespace orvanta
