#include "LineCut.h"

#include "MarkdownStyle.h"
#include "RichTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace orvanta {

LineCut::LineCut()
{
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
}

LineCut::Lines LineCut::lines(ParsedMarkdownBlock::Kind kind, const QString &marker, const QString &piece,
                              Qt::LayoutDirection direction) const
{
    // Emptied first: every setting below lays the document out again, and an empty one costs
    // nothing to lay out.
    m_document.clear();
    // As a TextEdit sets its document: wrapping by its wrapMode (TextEdit.Wrap), its font, and
    // design metrics for Qt's own rendering; the direction of a text whose first letter does not
    // tell it is the input method's.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    option.setTextDirection(direction != Qt::LayoutDirectionAuto ? direction
                                                                 : QGuiApplication::inputMethod()->inputDirection());
    option.setAlignment(Qt::AlignTop);
    if (option.wrapMode() != m_document.defaultTextOption().wrapMode()
        || option.textDirection() != m_document.defaultTextOption().textDirection()
        || !m_document.defaultTextOption().useDesignMetrics())
        m_document.setDefaultTextOption(option);
    const QFont font = MarkdownStyle::textFont(kind);
    if (font != m_document.defaultFont())
        m_document.setDefaultFont(font);
    const qreal width = std::max<qreal>(0, m_room - MarkdownStyle::textX(kind, marker));
    if (width != m_document.textWidth())
        m_document.setTextWidth(width);
    RichTextDocument::fill(&m_document, piece, QColor(Qt::blue), MarkdownStyle::lineSpacing(kind), direction);

    Lines lines;
    const QTextBlock block = m_document.begin();
    m_document.documentLayout()->blockBoundingRect(block);
    lines.text = block.text();
    const QTextLayout *layout = block.layout();
    for (int line = 0; layout && line < layout->lineCount(); ++line)
        lines.starts.push_back(layout->lineAt(line).textStart());
    if (lines.starts.empty())
        lines.starts.push_back(0);
    return lines;
}

} // namespace orvanta
