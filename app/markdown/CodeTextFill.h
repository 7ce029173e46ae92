#pragma once

#include "DocumentFill.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Keeps a plain-text TextEdit's document filled with one piece of a code block: the role `role`
// ("code" unless set) of the row `row` of a model (ConversationRows). A
// piece that grows at its end, as a streamed block's last piece does, gets only its new text
// appended, so only its last lines are laid out again; any other change replaces the text.
class CodeTextFill : public DocumentFill
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CodeTextFill(QQuickItem *parent = nullptr);

protected:
    void pull() override;
    void fillDocument(QTextDocument *document) override;

private:
    QString m_text;   // the row's text, as last read
    // What the document holds, as this filled it, and which document that is.
    QString m_shown;
    QPointer<QTextDocument> m_filled;
};

} // namespace orvanta
