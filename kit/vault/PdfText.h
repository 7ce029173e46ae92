#pragma once

#include <QString>

namespace orvanta {

// The text of a PDF document, for sending a document to the engine as text.
class PdfText
{
public:
    // Blocking: runs on a worker. The text of every page, the pages joined by line breaks.
    // Empty for anything the reader cannot open (missing, damaged, encrypted, not a PDF, not a
    // regular file) and for a PDF without text.
    static QString read(QString path);
};

} // namespace orvanta
