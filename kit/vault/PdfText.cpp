#include "vault/PdfText.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QStringList>

namespace orvanta {

QString PdfText::read(QString path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages.append(document.getAllText(page).text());
    return pages.join(QLatin1Char('\n'));
}

} // namespace orvanta
