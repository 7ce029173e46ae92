#pragma once

#include "RevealingListModel.h"

#include "markdown/MarkdownBlockSplit.h"
#include "markdown/ParsedMarkdownBlock.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvanta {

// The blocks of one piece of Markdown prose for StructuredMarkdownView, in order, as rows of
// safe rich text (MarkdownInlineRenderer). Setting `content` parses again only from the block
// the change reaches (MarkdownBlockSplit) and renders again only blocks that changed, so a
// growing reply costs its last block.
//
// A block longer than a few thousand characters comes as several rows, one per piece of its
// text (RichTextPieces), so that no text item lays out more than a piece; the view stacks a
// block's pieces without spacing. Most blocks are one row. New rows are shown a batch at a time
// (RevealingListModel), and a long reply that arrives at once is rendered a few blocks per
// frame, the rows of a block waiting for its new rendering staying as they were meanwhile.
class MarkdownBlockModel : public RevealingListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    // Blocks with at least their first row shown.
    Q_PROPERTY(int blockCount READ blockCount NOTIFY blockCountChanged)

public:
    enum Roles {
        KindRole = Qt::UserRole + 1,   // "kind": "h1", "h2", "h3", "bullet", "numbered", "quote", "paragraph", "divider"
        MarkerRole,                    // "marker": a numbered item's marker as written, else ""
        RichTextRole,                  // "richText": this row's piece of the block's text, "" for a divider
        BlockIndexRole,                // "blockIndex": the block's place among the blocks
        PieceIndexRole,                // "pieceIndex": 0 for a block's first row
        LastPieceRole,                 // "lastPiece": whether the block's text ends in this row
        HardLinesRole,                 // "hardLines": the row's lines before any wrapping
        TextXRole,                     // "textX": where the block's text starts (MarkdownStyle)
        TextFontRole,                  // "textFont": the block's text font (MarkdownStyle)
    };
    Q_ENUM(Roles)

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &content);
    int blockCount() const;

    // Every block of the content, shown or not yet.
    const QList<ParsedMarkdownBlock> &blocks() const { return m_split.blocks(); }
    // The rich text of the shown row `row`, "" for none.
    QString richTextAt(int row) const;
    // The rich text of every row, shown or not yet, in order.
    QStringList richTexts() const;

    static QString kindName(ParsedMarkdownBlock::Kind kind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void contentChanged();
    void blockCountChanged();

protected:
    void revealMore() override;
    bool moreToCome() const override;

private:
    struct Row
    {
        int block = 0;
        int piece = 0;
        bool lastPiece = true;
        ParsedMarkdownBlock::Kind kind = ParsedMarkdownBlock::Kind::paragraph;
        QString marker;
        QString richText;
        int hardLines = 1;

        bool operator==(const Row &) const = default;
    };

    void publish(qsizetype fromRow);
    // Renders the blocks not rendered yet, a frame's worth; `atLeastOne` even when the first
    // is longer than that.
    void render(bool atLeastOne);

    QString m_content;
    MarkdownBlockSplit m_split;
    // Per block: the block as rendered, and its first row in m_target.
    QList<ParsedMarkdownBlock> m_rendered;
    std::vector<qsizetype> m_firstRow;
    QList<Row> m_target;   // every row: of the rendered blocks, then old rows of blocks waiting to be rendered again
    qsizetype m_renderedRows = 0;   // rows of m_target that belong to rendered blocks
    QList<Row> m_rows;     // the rows shown: the start of m_target
    int m_blockCount = 0;
};

} // namespace orvanta
