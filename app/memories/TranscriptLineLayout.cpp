#include "TranscriptLineLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

namespace orvanta {

TranscriptLineLayout::TranscriptLineLayout(const QFont &font, qreal width)
{
    m_document.setUndoRedoEnabled(false);
    m_document.setDocumentMargin(0);
    // As a TextEdit with wrapMode TextEdit.Wrap sets its document for Qt's own rendering.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_document.setDefaultTextOption(option);
    m_document.setDefaultFont(font);
    m_document.setTextWidth(width);
}

std::vector<qsizetype> TranscriptLineLayout::lineStarts(QStringView text) const
{
    m_document.setPlainText(text.toString());
    const QTextBlock block = m_document.begin();
    // Lays the block out, as far as it takes to tell where its lines are.
    m_document.documentLayout()->blockBoundingRect(block);
    std::vector<qsizetype> starts;
    const QTextLayout *layout = block.layout();
    for (int line = 0; layout && line < layout->lineCount(); ++line)
        starts.push_back(layout->lineAt(line).textStart());
    if (starts.empty())
        starts.push_back(0);
    return starts;
}

} // namespace orvanta
