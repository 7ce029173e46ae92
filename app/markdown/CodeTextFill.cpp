#include "CodeTextFill.h"

#include <QTextCursor>
#include <QTextDocument>

namespace orvanta {

CodeTextFill::CodeTextFill(QQuickItem *parent)
    : DocumentFill(parent)
{
    setRole(QStringLiteral("code"));
}

void CodeTextFill::pull()
{
    const QString text = rowText();
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void CodeTextFill::fillDocument(QTextDocument *document)
{
    // A display never undoes: edits keep no history.
    if (document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(false);
    // A document whose length is not what this fill left (one character more: the last
    // paragraph's end) was changed by someone else, and is filled whole.
    const bool intact = m_filled == document && document->characterCount() == m_shown.size() + 1;
    if (intact && m_text.startsWith(m_shown)) {
        if (m_text.size() > m_shown.size()) {
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringView(m_text).sliced(m_shown.size()).toString());
        }
    } else {
        document->setPlainText(m_text);
    }
    m_shown = m_text;
    m_filled = document;
}

} // namespace orvanta
