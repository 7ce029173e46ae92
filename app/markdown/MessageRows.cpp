#include "MessageRows.h"

#include "LineCut.h"
#include "ParagraphPieces.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/CodePieceSplit.h"
#include "markdown/MarkdownInlineRenderer.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orvanta {

namespace {

// The bubble's padding above its first row and below its last, and the spacing of its column
// of prose and code, of a prose's blocks, and of the picture, bubble and footer.
constexpr int bubblePadding = 10;
constexpr int segmentSpacing = 8;
constexpr int blockSpacing = 6;
constexpr int columnSpacing = 6;

constexpr qsizetype allKept = std::numeric_limits<qsizetype>::max();

MessageRow rowOf(MessageRow::Kind kind, int gap = 0)
{
    MessageRow row;
    row.kind = kind;
    row.gap = gap;
    return row;
}

} // namespace

// What a segment holds besides its place: for code, the label and the code cut into pieces of
// whole lines; for prose, its blocks, those rendered with their pieces, and each rendered block's
// first row within the segment. Apart, so that a reply of thousands of short segments holds only
// what each needs.
struct MessageRows::Code
{
    QString label;
    CodePieceSplit split;
};

// One rendered block: where it was in its segment's content, and its rich text, whole or (a long
// block) in pieces.
struct MessageRows::Block
{
    MarkdownBlockSplit::Block found;
    QString marker;
    QString whole;
    int wholeLines = 1;
    std::unique_ptr<ParagraphPieces> pieces;

    qsizetype count() const { return pieces ? pieces->count() : 1; }
    const QString &piece(qsizetype index) const { return pieces ? pieces->piece(index) : whole; }
    int hardLines(qsizetype index) const { return pieces ? pieces->hardLines(index) : wholeLines; }
};

struct MessageRows::Prose
{
    MarkdownBlockSplit blocks;
    std::vector<Block> rendered;
    std::vector<qsizetype> blockRows;
};

MessageRows::Segment::Segment() = default;
MessageRows::Segment::~Segment() = default;
MessageRows::Segment::Segment(Segment &&) noexcept = default;
MessageRows::Segment &MessageRows::Segment::operator=(Segment &&) noexcept = default;

void MessageRows::Segment::reset(bool code)
{
    isCode = code;
    rowCount = 0;
    firstRow = 0;
    start = end = -1;
    this->code = code ? std::make_unique<Code>() : nullptr;
    prose = code ? nullptr : std::make_unique<Prose>();
}

MessageRows::MessageRows(const LineCut *cut)
    : m_cut(cut)
{
}

MessageRows::~MessageRows() = default;
MessageRows::MessageRows(MessageRows &&) noexcept = default;
MessageRows &MessageRows::operator=(MessageRows &&) noexcept = default;

const LineCut &MessageRows::cut() const
{
    // Without a width to cut at, long blocks are cut roughly.
    static const LineCut unknownWidth;
    return m_cut ? *m_cut : unknownWidth;
}

bool MessageRows::isCode(int segment) const
{
    return segment >= 0 && size_t(segment) < m_segments.size() && m_segments[size_t(segment)].isCode;
}

QString MessageRows::code(int segment) const
{
    return isCode(segment) ? m_segments[size_t(segment)].code->split.text() : QString();
}

bool MessageRows::hasFooter(const Content &content)
{
    // A latency or sources that come when the reply ends change what the footer shows, not
    // whether there is one: a message with text always has one.
    return content.footer || !content.text.isEmpty();
}

qsizetype MessageRows::update(const Content &content, qsizetype kept, QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    // The same frame: the same kind of message with the same picture, bubble and footer. Only
    // its bubble's rows can change then, and they are worked out again from where the text did.
    const bool showsNothing = ChatBubbleText::showsNothing(content.text, content.image);
    const bool sameFrame = m_hasContent && content.sender == m_content.sender && content.sender != Sender::system
        && content.image == m_content.image && content.picture == m_content.picture
        && hasFooter(content) == hasFooter(m_content) && content.text.isEmpty() == m_content.text.isEmpty()
        && !m_showsNothing && !showsNothing;
    // Only what tells the frame is kept of the content: holding the text would make the list's
    // next edit of it a copy of the whole.
    m_content = content;
    m_content.text = content.text.isEmpty() ? QString() : QStringLiteral(" ");
    m_showsNothing = showsNothing;
    m_hasContent = true;
    if (!sameFrame)
        return rebuild(content, replaced, deadline);

    const qsizetype head = content.picture ? 1 : 0;
    const qsizetype contentEnd = m_rows.size() - (hasFooter(content) ? 1 : 0);

    // Segments before the first one split again keep their state and rows; from it on, each is
    // worked out anew, from where its own text changed when it stays of the same kind.
    qsizetype from = contentEnd;
    if (!content.text.isEmpty()) {
        const QList<MessageSegmentSplit::Segment> &segments = m_split.segments();
        const size_t changedFrom = std::min(m_built, size_t(m_split.update(content.text, kept)));
        if (changedFrom < m_built) {
            m_unbuiltKept = std::min(m_unbuiltKept, kept);
            Segment &segment = m_segments[changedFrom];
            from = segment.firstRow;
            if (changedFrom < size_t(segments.size()) && segment.isCode == segments.at(qsizetype(changedFrom)).isCode) {
                // Its rows before the change stay.
                from += updateSegment(changedFrom, content.text, kept, deadline);
                m_built = changedFrom + 1;
            } else {
                m_built = changedFrom;
            }
        } else if (m_built < size_t(segments.size())) {
            m_unbuiltKept = std::min(m_unbuiltKept, kept);
        }
        if (m_segments.size() > size_t(segments.size()))
            m_segments.resize(size_t(segments.size()));
        m_built = std::min(m_built, size_t(segments.size()));
    }
    return rebuildFrom(std::max(head, std::min(from, contentEnd - 1)), content.text, replaced, deadline);
}

void MessageRows::widthChanged()
{
    // Most messages have no block long enough to be cut: nothing to look through.
    if (!m_hasLongBlocks)
        return;
    for (Segment &segment : m_segments) {
        if (!segment.prose)
            continue;
        for (Block &block : segment.prose->rendered) {
            if (block.pieces) {
                block.pieces->widthChanged();
                m_layoutPending = true;
            }
        }
    }
}

qsizetype MessageRows::advance(const QString &text, QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    const qsizetype head = m_content.picture ? 1 : 0;
    const qsizetype contentEnd = m_rows.size() - (hasFooter(m_content) ? 1 : 0);
    qsizetype from = std::max(head, contentEnd - 1);
    // Long blocks cut at the width first, the first first: their rows exist and show their text
    // meanwhile, cut as it was.
    if (m_layoutPending && cut().known()) {
        bool left = false;
        for (size_t s = 0; s < m_built && !left; ++s) {
            Segment &segment = m_segments[s];
            if (!segment.prose)
                continue;
            Prose &prose = *segment.prose;
            for (size_t b = 0; b < prose.rendered.size(); ++b) {
                Block &block = prose.rendered[b];
                if (!block.pieces || !block.pieces->pending(cut()))
                    continue;
                const qsizetype first = block.pieces->advance(cut(), deadline);
                if (first < block.pieces->count())
                    from = std::min(from, segment.firstRow + prose.blockRows[b] + first);
                if (block.pieces->pending(cut())) {
                    left = true;
                    break;
                }
            }
            countRows(segment);
        }
        m_layoutPending = left;
    }
    return rebuildFrom(from, text, replaced, deadline);
}

qsizetype MessageRows::rebuildFrom(qsizetype from, QStringView text, QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    // The bubble's last row before may no longer be its last: it is made again too.
    QList<MessageRow> tail = m_rows.mid(from);
    m_rows.resize(from);
    build(text, deadline);

    // A bubble that lost its last rows ends at a row that was kept: it becomes the last.
    const qsizetype head = m_content.picture ? 1 : 0;
    const qsizetype last = m_rows.size() - 1 - (hasFooter(m_content) ? 1 : 0);
    if (last >= head && last < from) {
        tail.prepend(m_rows.at(last));
        m_rows[last].bubbleLast = true;
        m_rows[last].below = bubblePadding;
        from = last;
    }
    if (replaced)
        *replaced = std::move(tail);
    return from;
}

qsizetype MessageRows::rebuild(const Content &content, QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    QList<MessageRow> before = std::exchange(m_rows, {});
    m_split = MessageSegmentSplit();
    m_segments.clear();
    m_built = 0;
    m_unbuiltKept = 0;
    m_layoutPending = false;
    m_hasLongBlocks = false;
    // A system message is its badge; a message with nothing to show has no row at all.
    if (!m_showsNothing) {
        if (content.sender == Sender::system) {
            m_rows.append(rowOf(MessageRow::Kind::badge));
        } else {
            if (!content.text.isEmpty())
                m_split.update(content.text, 0);
            build(content.text, deadline);
        }
    }
    qsizetype same = 0;
    while (same < before.size() && same < m_rows.size() && before.at(same) == m_rows.at(same))
        ++same;
    if (replaced)
        *replaced = before.mid(same);
    return same;
}

bool MessageRows::pending() const
{
    return m_content.sender != Sender::system && !m_showsNothing
        && (m_built < size_t(m_split.segments().size()) || (m_layoutPending && cut().known()));
}

void MessageRows::build(QStringView text, QDeadlineTimer deadline)
{
    const qsizetype head = m_content.picture ? 1 : 0;
    if (m_rows.isEmpty() && m_content.picture)
        m_rows.append(rowOf(MessageRow::Kind::picture));
    const qsizetype from = m_rows.size();
    // The segments already worked out whose rows were cut off go on from there; a segment's
    // rows are together and in order, so the first of them is the first that ends after the
    // cut, and those after it start where it ends.
    const auto reaching = std::partition_point(m_segments.begin(), m_segments.begin() + qsizetype(m_built),
                                               [from](const Segment &segment) { return segment.firstRow + segment.rowCount <= from; });
    for (size_t s = size_t(reaching - m_segments.begin()); s < m_built; ++s) {
        Segment &segment = m_segments[s];
        segment.firstRow = s == size_t(reaching - m_segments.begin()) ? std::min(segment.firstRow, m_rows.size()) : m_rows.size();
        appendRows(s, m_rows.size() - segment.firstRow);
    }
    // Then the segments not worked out yet, while there is time: at least one, so that every
    // call gets on.
    const QList<MessageSegmentSplit::Segment> &segments = m_split.segments();
    if (m_segments.capacity() < size_t(segments.size()))
        m_segments.reserve(size_t(segments.size()));
    for (bool first = true; m_built < size_t(segments.size()) && (first || !deadline.hasExpired()); first = false) {
        const size_t s = m_built;
        if (s >= m_segments.size())
            m_segments.emplace_back();
        Segment &segment = m_segments[s];
        if (segment.isCode != segments.at(qsizetype(s)).isCode || (!segment.code && !segment.prose))
            segment.reset(segments.at(qsizetype(s)).isCode);
        updateSegment(s, text, m_unbuiltKept, deadline);
        segment.firstRow = m_rows.size();
        appendRows(s, 0);
        ++m_built;
    }
    const bool complete = m_built == size_t(segments.size());
    if (complete)
        m_unbuiltKept = allKept;
    if (complete && !m_content.text.isEmpty() && m_rows.size() == head)
        m_rows.append(rowOf(MessageRow::Kind::blank));

    // The bubble's frame: its first row and its last, among the rows just made.
    const qsizetype contentEnd = m_rows.size();
    if (from == head && contentEnd > head) {
        MessageRow &first = m_rows[head];
        first.bubbleFirst = true;
        first.above = bubblePadding;
        first.gap = m_content.picture ? columnSpacing : 0;
    }
    if (contentEnd > std::max(head, from)) {
        MessageRow &last = m_rows[contentEnd - 1];
        last.bubbleLast = true;
        last.below = bubblePadding;
    }
    if (hasFooter(m_content))
        m_rows.append(rowOf(MessageRow::Kind::footer, m_rows.isEmpty() ? 0 : columnSpacing));
}

qsizetype MessageRows::updateSegment(size_t index, QStringView text, qsizetype kept, QDeadlineTimer deadline)
{
    Segment &segment = m_segments[index];
    const MessageSegmentSplit::Segment &split = m_split.segments().at(qsizetype(index));
    // How much of its content is as it was: what the text kept of it, if it starts where it did.
    const qsizetype keptHere = segment.start >= 0 && segment.start == split.start
        ? std::clamp<qsizetype>(kept - split.start, 0, segment.end - segment.start)
        : 0;
    segment.start = split.start;
    segment.end = split.end;
    const QStringView content = split.content(text);

    if (segment.isCode) {
        Code &code = *segment.code;
        const QString label = ChatBubbleText::codeLanguageLabel(split.language);
        const bool relabelled = label != code.label;
        code.label = label;
        const qsizetype firstPiece = code.split.update(content.toString());
        segment.rowCount = 1 + code.split.pieces().size();
        return relabelled ? 0 : 1 + firstPiece;
    }

    Prose &prose = *segment.prose;
    const qsizetype firstParsed = prose.blocks.update(content, keptHere);
    const QList<MarkdownBlockSplit::Block> &blocks = prose.blocks.blocks();
    // Blocks parsed again but where they were, with the same text, keep their pieces.
    qsizetype same = std::min(firstParsed, qsizetype(prose.rendered.size()));
    while (same < blocks.size() && same < qsizetype(prose.rendered.size())) {
        const MarkdownBlockSplit::Block &was = prose.rendered[size_t(same)].found;
        if (!(was == blocks.at(same) && was.textEnd <= keptHere && was.markerEnd <= keptHere))
            break;
        ++same;
    }
    const qsizetype changed = same < qsizetype(prose.blockRows.size()) ? prose.blockRows[size_t(same)] : segment.rowCount;
    // The first block that differs, if it is the same block grown or changed towards its end,
    // is rendered again from where it changed.
    qsizetype firstPiece = 0;
    if (same < blocks.size() && same < qsizetype(prose.rendered.size())) {
        Block &block = prose.rendered[size_t(same)];
        const MarkdownBlockSplit::Block &now = blocks.at(same);
        if (block.pieces && block.found.kind == now.kind && block.found.start == now.start
            && block.found.textStart == now.textStart && block.found.markerEnd <= keptHere
            && block.marker == content.sliced(now.markerStart, now.markerEnd - now.markerStart)
            && now.textEnd - now.textStart > ParagraphPieces::pieceLimit) {
            const qsizetype keptText = std::clamp<qsizetype>(keptHere - now.textStart, 0, block.found.textEnd - block.found.textStart);
            block.found = now;
            firstPiece = block.pieces->update(content.sliced(now.textStart, now.textEnd - now.textStart), keptText, cut(), deadline);
            if (block.pieces->pending(cut()))
                m_layoutPending = true;
            ++same;
        }
    }
    renderBlocks(prose, content, same, deadline);
    countRows(segment);
    return changed + firstPiece;
}

void MessageRows::renderBlocks(Prose &prose, QStringView content, qsizetype from, QDeadlineTimer deadline)
{
    const QList<MarkdownBlockSplit::Block> &blocks = prose.blocks.blocks();
    prose.rendered.resize(size_t(std::min(from, qsizetype(prose.rendered.size()))));
    for (qsizetype b = qsizetype(prose.rendered.size()); b < blocks.size(); ++b) {
        const MarkdownBlockSplit::Block &found = blocks.at(b);
        Block block;
        block.found = found;
        block.marker = content.sliced(found.markerStart, found.markerEnd - found.markerStart).toString();
        const QStringView text = content.sliced(found.textStart, found.textEnd - found.textStart);
        if (found.kind == ParsedMarkdownBlock::Kind::divider) {
            // Drawn as a line: no text.
        } else if (text.size() <= ParagraphPieces::pieceLimit) {
            // Shorter than a piece may be, the block is one piece: its rich text as it is (the
            // renderer's marks are always closed).
            block.whole = MarkdownInlineRenderer::toRichText(text.toString());
            block.wholeLines = int(block.whole.count(QLatin1String("<br />"))) + 1;
        } else {
            block.pieces = std::make_unique<ParagraphPieces>(found.kind, block.marker);
            m_hasLongBlocks = true;
            block.pieces->update(text, 0, cut(), deadline);
            if (block.pieces->pending(cut()))
                m_layoutPending = true;
        }
        prose.rendered.push_back(std::move(block));
    }
}

void MessageRows::countRows(Segment &segment)
{
    if (!segment.prose)
        return;
    Prose &prose = *segment.prose;
    prose.blockRows.resize(prose.rendered.size());
    qsizetype rows = 0;
    for (size_t b = 0; b < prose.rendered.size(); ++b) {
        prose.blockRows[b] = rows;
        rows += prose.rendered[b].count();
    }
    segment.rowCount = rows;
}

void MessageRows::appendRows(size_t index, qsizetype from)
{
    const Segment &segment = m_segments[index];
    const int s = int(index);
    if (segment.isCode) {
        const QList<QString> &pieces = segment.code->split.pieces();
        for (qsizetype r = from; r < segment.rowCount; ++r) {
            if (r == 0) {
                MessageRow header = rowOf(MessageRow::Kind::codeHeader);
                header.above = segmentSpacing;
                header.segment = s;
                header.text = segment.code->label;
                m_rows.append(header);
                continue;
            }
            const qsizetype p = r - 1;
            MessageRow lines = rowOf(MessageRow::Kind::code);
            lines.segment = s;
            lines.piece = int(p);
            lines.lastPiece = p == pieces.size() - 1;
            lines.text = pieces.at(p);
            m_rows.append(lines);
        }
        return;
    }
    if (from >= segment.rowCount)
        return;
    // The block holding row `from`, and the piece it is of that block.
    const Prose &prose = *segment.prose;
    size_t b = size_t(std::upper_bound(prose.blockRows.begin(), prose.blockRows.end(), from) - prose.blockRows.begin()) - 1;
    qsizetype p = from - prose.blockRows[b];
    for (; b < prose.rendered.size(); ++b, p = 0) {
        const Block &block = prose.rendered[b];
        const qsizetype count = block.count();
        for (; p < count; ++p) {
            const QString &piece = block.piece(p);
            MessageRow row = rowOf(MessageRow::Kind::prose);
            row.above = p > 0 ? 0 : b == 0 ? segmentSpacing : blockSpacing;
            row.segment = s;
            row.block = int(b);
            row.piece = int(p);
            row.lastPiece = p == count - 1;
            row.blockKind = block.found.kind;
            row.marker = block.marker;
            row.hardLines = block.hardLines(p);
            row.direction = block.pieces ? block.pieces->direction() : Qt::LayoutDirectionAuto;
            row.text = piece;
            m_rows.append(row);
        }
    }
}

} // namespace orvanta
