/*
 * Keeps a list model of the rows that show one Markdown text, each row a piece of one block's rich
 * text. setContent has the block split parse the text again, keeps the rendered blocks that still
 * match from the start, and drops the record of the rest. render then turns unrendered blocks into
 * rows in m_target, within a budget of text per call. publish hands m_target to follow() from the
 * first row that may differ, which updates the shown rows in m_rows. The rows of a block waiting
 * to be rendered again stay in m_target after m_renderedRows until their new rows replace them.
 */
#include "MarkdownBlockModel.h"

#include "MarkdownStyle.h"

#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"

#include <algorithm>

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
    // Blocks before the returned index are taken as unchanged; comparing starts there.
    const qsizetype firstParsed = m_split.update(m_content);
    const QList<ParsedMarkdownBlock> &blocks = m_split.blocks();

    // Blocks parsed again but equal to what was rendered keep their rows; the first that
    // differs and everything after it are rendered anew. Until they are, their old rows stay.
    qsizetype firstChanged = firstParsed;
    while (firstChanged < blocks.size() && firstChanged < m_rendered.size() && blocks.at(firstChanged) == m_rendered.at(firstChanged))
        ++firstChanged;
    // The clamp keeps the count that is removed from m_rendered at zero or more when the index
    // lies past the rendered blocks.
    firstChanged = std::min(firstChanged, m_rendered.size());
    // The first changed block's first row, or the end of the rendered rows when every rendered
    // block still matches. With first rows 0, 1 and 4 and block 2 changed, fromRow is 4.
    const qsizetype fromRow = firstChanged < qsizetype(m_firstRow.size()) ? m_firstRow[size_t(firstChanged)] : m_renderedRows;
    m_rendered.remove(firstChanged, m_rendered.size() - firstChanged);
    m_firstRow.resize(size_t(firstChanged));
    // Rows from fromRow on are now stale, but they are not removed from m_target yet, so the view
    // keeps showing them until render has their replacement.
    m_renderedRows = fromRow;
    render(false);
    publish(fromRow);
    Q_EMIT contentChanged();
}

void MarkdownBlockModel::render(bool atLeastOne)
{
    const QList<ParsedMarkdownBlock> &blocks = m_split.blocks();
    // Rendering a block costs about its length: a frame renders this much, so a long reply
    // that arrives at once is rendered over a few frames (a block longer than this gets one
    // frame of its own).
    const qsizetype budget = qsizetype(revealBudget()) * 4;
    qsizetype spent = 0;
    while (m_rendered.size() < blocks.size()) {
        const ParsedMarkdownBlock &block = blocks.at(m_rendered.size());
        const qsizetype cost = block.text().size();
        // With a budget of 4000 and a first block of 5000 characters, setContent (atLeastOne
        // false) renders nothing, while revealMore (true) renders that block alone, so each reveal
        // makes progress.
        if (spent + cost > budget && !(atLeastOne && spent == 0))
            break;
        spent += cost;
        // The old rows of blocks rendered again go once the first of them is ready.
        m_target.remove(m_renderedRows, m_target.size() - m_renderedRows);
        const int b = int(m_rendered.size());
        m_rendered.append(block);
        m_firstRow.push_back(m_target.size());
        const QStringList pieces = block.kind() == ParsedMarkdownBlock::Kind::divider
            ? QStringList{QString()}
            : RichTextPieces::split(MarkdownInlineRenderer::toRichText(block.text()));
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            const QString &piece = pieces.at(p);
            // hardLines counts the piece's explicit breaks plus one: two "<br />" make 3 lines. A
            // divider gets one empty piece and so one row.
            m_target.append({b, int(p), p == pieces.size() - 1, block.kind(), block.marker(), piece,
                             int(piece.count(QLatin1String("<br />"))) + 1});
        }
        m_renderedRows = m_target.size();
    }
    // Once every block is rendered, any old rows left after them belong to blocks the content no
    // longer has.
    if (m_rendered.size() == blocks.size())
        m_target.remove(m_renderedRows, m_target.size() - m_renderedRows);
}

bool MarkdownBlockModel::moreToCome() const
{
    return m_rendered.size() < m_split.blocks().size();
}

void MarkdownBlockModel::publish(qsizetype fromRow)
{
    // The first lambda lists the roles that differ between an old and a new row; TextXRole follows
    // both kind and marker, so either change reports it. The second gives a row's size by its rich
    // text's length.
    follow(m_rows, m_target, fromRow,
           [](const Row &a, const Row &b) {
               QList<int> roles;
               if (a.kind != b.kind)
                   roles.append({KindRole, TextXRole, TextFontRole});
               if (a.marker != b.marker)
                   roles.append({MarkerRole, TextXRole});
               if (a.richText != b.richText)
                   roles.append(RichTextRole);
               if (a.block != b.block)
                   roles.append(BlockIndexRole);
               if (a.piece != b.piece)
                   roles.append(PieceIndexRole);
               if (a.lastPiece != b.lastPiece)
                   roles.append(LastPieceRole);
               if (a.hardLines != b.hardLines)
                   roles.append(HardLinesRole);
               return roles;
           },
           [](const Row &row) { return row.richText.size(); });
    const int count = blockCount();
    // blockCountChanged is emitted only when the count of shown blocks actually changes.
    if (count != m_blockCount) {
        m_blockCount = count;
        Q_EMIT blockCountChanged();
    }
}

void MarkdownBlockModel::revealMore()
{
    const qsizetype fromRow = m_renderedRows;
    render(true);
    // Rows rendered before may not be shown yet, so the start is clamped to the shown rows.
    publish(std::min(fromRow, m_rows.size()));
}

int MarkdownBlockModel::blockCount() const
{
    // A block's first row comes before its others, so the shown blocks are those up to the
    // last shown row's.
    return m_rows.isEmpty() ? 0 : m_rows.constLast().block + 1;
}

QString MarkdownBlockModel::richTextAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).richText : QString();
}

QStringList MarkdownBlockModel::richTexts() const
{
    QStringList texts;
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
    case HardLinesRole:
        return row.hardLines;
    case TextXRole:
        // Neither role is stored in the row: both are worked out from its kind and marker on each
        // read.
        return MarkdownStyle::textX(row.kind, row.marker);
    case TextFontRole:
        return MarkdownStyle::textFont(row.kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"}, {MarkerRole, "marker"}, {RichTextRole, "richText"},
            {BlockIndexRole, "blockIndex"}, {PieceIndexRole, "pieceIndex"}, {LastPieceRole, "lastPiece"},
            {HardLinesRole, "hardLines"}, {TextXRole, "textX"}, {TextFontRole, "textFont"}};
}

} // namespace orvanta
