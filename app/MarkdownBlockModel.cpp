/*
 * Turns Markdown content into list rows, one per rich-text piece of each parsed block. setContent
 * reparses through m_split, which reports the first block it parsed again; blocks from there that
 * still equal their copy in m_rendered keep their rows, and the rest are rendered into m_target,
 * with m_firstRow holding each block's first row index in m_target. publish then hands m_target to
 * follow(), which updates m_rows, the rows the view actually sees, and reveals new rows in batches
 * that revealMore continues. data exposes each shown row's kind name, marker, text and its block
 * and piece indices.
 */
#include "MarkdownBlockModel.h"

#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"

namespace orvanta {

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : RevealingListModel(parent)
{
}

void MarkdownBlockModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    const qsizetype firstParsed = m_split.update(m_content);
    const QList<ParsedMarkdownBlock> &blocks = m_split.blocks();

    // Blocks parsed again but equal to what was rendered keep their rows; the first that
    // differs and everything after it are rendered anew.
    qsizetype firstChanged = firstParsed;
    while (firstChanged < blocks.size() && firstChanged < m_rendered.size() && blocks.at(firstChanged) == m_rendered.at(firstChanged))
        ++firstChanged;
    // The first row to rebuild is the changed block's first row, or the end of m_target when that
    // block is new; with m_firstRow {0, 2, 3} and firstChanged 1, rows 2 onward go.
    const qsizetype fromRow = firstChanged < qsizetype(m_firstRow.size()) ? m_firstRow[size_t(firstChanged)] : m_target.size();
    // These three truncations must match, so m_rendered and m_firstRow keep one entry per kept
    // block and m_target one per kept piece.
    m_rendered.remove(firstChanged, m_rendered.size() - firstChanged);
    m_firstRow.resize(size_t(firstChanged));
    m_target.remove(fromRow, m_target.size() - fromRow);
    for (qsizetype b = firstChanged; b < blocks.size(); ++b) {
        const ParsedMarkdownBlock &block = blocks.at(b);
        m_rendered.append(block);
        m_firstRow.push_back(m_target.size());
        // A divider gets one empty piece so it still takes a row; any other block's rich text may
        // split into several pieces, each its own row.
        const QStringList pieces = block.kind() == ParsedMarkdownBlock::Kind::divider
            ? QStringList{QString()}
            : RichTextPieces::split(MarkdownInlineRenderer::toRichText(block.text()));
        for (qsizetype p = 0; p < pieces.size(); ++p)
            m_target.append({int(b), int(p), p == pieces.size() - 1, block.kind(), block.marker(), pieces.at(p)});
    }
    // Rows before fromRow are unchanged, so follow compares only from there on.
    publish(fromRow);
    Q_EMIT contentChanged();
}

void MarkdownBlockModel::publish(qsizetype fromRow)
{
    // The weight adds one so an empty piece, such as a divider, still counts toward the reveal
    // budget.
    follow(m_rows, m_target, fromRow, [](const Row &a, const Row &b) { return a == b; },
           [](const Row &row) { return row.richText.size() + 1; });
    const int count = blockCount();
    if (count != m_blockCount) {
        m_blockCount = count;
        Q_EMIT blockCountChanged();
    }
}

void MarkdownBlockModel::revealMore()
{
    // Every shown row already matches m_target, so starting at the shown count only reveals the
    // next batch.
    publish(m_rows.size());
}

int MarkdownBlockModel::blockCount() const
{
    // A block's first row comes before its others, so the shown blocks are those up to the
    // last shown row's.
    return m_rows.isEmpty() ? 0 : m_rows.constLast().block + 1;
}

QStringList MarkdownBlockModel::richTexts() const
{
    QStringList texts;
    // Read from m_target, so texts of rows not yet revealed are included.
    texts.reserve(m_target.size());
    for (const Row &row : m_target)
        texts.append(row.richText);
    return texts;
}

QString MarkdownBlockModel::kindName(ParsedMarkdownBlock::Kind kind)
{
    using Kind = ParsedMarkdownBlock::Kind;
    switch (kind) {
    case Kind::h1: return QStringLiteral("h1");
    case Kind::h2: return QStringLiteral("h2");
    case Kind::h3: return QStringLiteral("h3");
    case Kind::bullet: return QStringLiteral("bullet");
    case Kind::numbered: return QStringLiteral("numbered");
    case Kind::quote: return QStringLiteral("quote");
    case Kind::paragraph: return QStringLiteral("paragraph");
    case Kind::divider: return QStringLiteral("divider");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(row.kind);
    case MarkerRole:
        return row.marker;
    case RichTextRole:
        return row.richText;
    case BlockIndexRole:
        return row.block;
    case PieceIndexRole:
        return row.piece;
    case LastPieceRole:
        return row.lastPiece;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"}, {MarkerRole, "marker"}, {RichTextRole, "richText"},
            {BlockIndexRole, "blockIndex"}, {PieceIndexRole, "pieceIndex"}, {LastPieceRole, "lastPiece"}};
}

} // namespace orvanta
