#pragma once

#include "DocumentFill.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Keeps a TextEdit's document filled with a Markdown block's rich text (RichTextDocument::fill),
// the role `role` ("richText" unless set) of the row `row` of a model (ConversationRows),
// whenever the text, the link colour or the line spacing changes. It also turns the pointer into a hand over the TextEdit's links (a text
// cursor elsewhere), which the TextEdit does not do.
class RichTextFill : public DocumentFill
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    // The direction the text is laid out in (Qt.LeftToRight, Qt.RightToLeft; Qt.LayoutDirectionAuto,
    // the default: as the text itself tells).
    Q_PROPERTY(Qt::LayoutDirection direction READ direction WRITE setDirection NOTIFY directionChanged)

public:
    explicit RichTextFill(QQuickItem *parent = nullptr);

    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);
    Qt::LayoutDirection direction() const { return m_direction; }
    void setDirection(Qt::LayoutDirection direction);

Q_SIGNALS:
    void linkColorChanged();
    void lineSpacingChanged();
    void directionChanged();

protected:
    void pull() override;
    void fillDocument(QTextDocument *document) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private Q_SLOTS:
    void showLinkHovered(const QString &link);

private:
    QString m_richText;   // the row's rich text, as last read
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
    QPointer<QQuickItem> m_followed;   // the TextEdit whose hovered links it follows
};

} // namespace orvanta
