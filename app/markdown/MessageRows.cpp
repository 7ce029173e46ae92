#include "MessageRows.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/MessageSegment.h"
#include "markdown/RichTextPieces.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

// The bubble's padding above its first row and below its last, and the spacing of its column
// of prose and code, of a prose's blocks, and of the picture, bubble and footer.
constexpr int bubblePadding = 10;
constexpr int segmentSpacing = 8;
constexpr int blockSpacing = 6;
constexpr int columnSpacing = 6;

MessageRow rowOf(MessageRow::Kind kind, int gap = 0)
{
    MessageRow row;
    row.kind = kind;
    row.gap = gap;
    return row;
}

} // namespace

// What a segment holds besides its place: for code, the label and the code cut into pieces of
// whole lines; for prose, its blocks, those rendered with the pieces of their rich text, and each
// rendered block's first row within the segment. Apart, so that a reply of thousands of short
// segments holds only what each needs.
struct MessageRows::Code
{
    QString label;
    CodePieceSplit split;
};

struct MessageRows::Prose
{
    MarkdownBlockSplit blocks;
    QList<ParsedMarkdownBlock> rendered;
    QList<QStringList> pieces;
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
    this->code = code ? std::make_unique<Code>() : nullptr;
    prose = code ? nullptr : std::make_unique<Prose>();
}

MessageRows::MessageRows() = default;
MessageRows::~MessageRows() = default;
MessageRows::MessageRows(MessageRows &&) noexcept = default;
MessageRows &MessageRows::operator=(MessageRows &&) noexcept = default;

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

qsizetype MessageRows::update(const Content &content, QList<MessageRow> *replaced, QDeadlineTimer deadline)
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
        const size_t changedFrom = std::min(m_built, size_t(m_split.update(content.text)));
        const QList<MessageSegment> &segments = m_split.segments();
        if (changedFrom < m_built) {
            Segment &segment = m_segments[changedFrom];
            from = segment.firstRow;
            if (changedFrom < size_t(segments.size()) && segment.isCode == segments.at(qsizetype(changedFrom)).isCode) {
                // Its rows before the change stay.
                from += updateSegment(changedFrom, segments.at(qsizetype(changedFrom)));
                m_built = changedFrom + 1;
            } else {
                m_built = changedFrom;
            }
        }
        if (m_segments.size() > size_t(segments.size()))
            m_segments.resize(size_t(segments.size()));
        m_built = std::min(m_built, size_t(segments.size()));
    }
    return rebuildFrom(std::max(head, std::min(from, contentEnd - 1)), replaced, deadline);
}

qsizetype MessageRows::advance(QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    const qsizetype head = m_content.picture ? 1 : 0;
    const qsizetype contentEnd = m_rows.size() - (hasFooter(m_content) ? 1 : 0);
    return rebuildFrom(std::max(head, contentEnd - 1), replaced, deadline);
}

qsizetype MessageRows::rebuildFrom(qsizetype from, QList<MessageRow> *replaced, QDeadlineTimer deadline)
{
    // The bubble's last row before may no longer be its last: it is made again too.
    QList<MessageRow> tail = m_rows.mid(from);
    m_rows.resize(from);
    build(deadline);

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
    // A system message is its badge; a message with nothing to show has no row at all.
    if (!m_showsNothing) {
        if (content.sender == Sender::system) {
            m_rows.append(rowOf(MessageRow::Kind::badge));
        } else {
            if (!content.text.isEmpty())
                m_split.update(content.text);
            build(deadline);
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
    return m_content.sender != Sender::system && !m_showsNothing && m_built < size_t(m_split.segments().size());
}

void MessageRows::build(QDeadlineTimer deadline)
{
    const qsizetype head = m_content.picture ? 1 : 0;
    if (m_rows.isEmpty() && m_content.picture)
        m_rows.append(rowOf(MessageRow::Kind::picture));
    const qsizetype from = m_rows.size();
    // The segments already worked out whose rows were cut off go on from there; a segment's
    // rows are together and in order, so the first of them is the first that ends after the
    // cut.
    const auto reaching = std::partition_point(m_segments.begin(), m_segments.begin() + qsizetype(m_built),
                                               [from](const Segment &segment) { return segment.firstRow + segment.rowCount <= from; });
    for (size_t s = size_t(reaching - m_segments.begin()); s < m_built; ++s) {
        Segment &segment = m_segments[s];
        segment.firstRow = std::min(segment.firstRow, m_rows.size());
        appendRows(s, m_rows.size() - segment.firstRow);
    }
    // Then the segments not worked out yet, while there is time: at least one, so that every
    // call gets on.
    const QList<MessageSegment> &segments = m_split.segments();
    if (m_segments.capacity() < size_t(segments.size()))
        m_segments.reserve(size_t(segments.size()));
    for (bool first = true; m_built < size_t(segments.size()) && (first || !deadline.hasExpired()); first = false) {
        const size_t s = m_built;
        if (s >= m_segments.size())
            m_segments.emplace_back();
        Segment &segment = m_segments[s];
        if (segment.isCode != segments.at(qsizetype(s)).isCode || (!segment.code && !segment.prose))
            segment.reset(segments.at(qsizetype(s)).isCode);
        updateSegment(s, segments.at(qsizetype(s)));
        segment.firstRow = m_rows.size();
        appendRows(s, 0);
        ++m_built;
    }
    const bool complete = m_built == size_t(segments.size());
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

qsizetype MessageRows::updateSegment(size_t index, const MessageSegment &content)
{
    Segment &segment = m_segments[index];
    if (segment.isCode) {
        Code &code = *segment.code;
        const QString label = ChatBubbleText::codeLanguageLabel(content.language);
        const bool relabelled = label != code.label;
        code.label = label;
        const qsizetype firstPiece = code.split.update(content.content);
        segment.rowCount = 1 + code.split.pieces().size();
        return relabelled ? 0 : 1 + firstPiece;
    }

    Prose &prose = *segment.prose;
    const qsizetype firstParsed = prose.blocks.update(content.content);
    const QList<ParsedMarkdownBlock> &blocks = prose.blocks.blocks();
    // Blocks parsed again but equal to what was rendered keep their pieces.
    qsizetype kept = firstParsed;
    while (kept < blocks.size() && kept < prose.rendered.size() && blocks.at(kept) == prose.rendered.at(kept))
        ++kept;
    kept = std::min(kept, prose.rendered.size());
    qsizetype rows = kept < qsizetype(prose.blockRows.size()) ? prose.blockRows[size_t(kept)] : segment.rowCount;
    const qsizetype changed = rows;
    prose.rendered.remove(kept, prose.rendered.size() - kept);
    prose.pieces.remove(kept, prose.pieces.size() - kept);
    prose.blockRows.resize(size_t(kept));
    for (qsizetype b = kept; b < blocks.size(); ++b) {
        const ParsedMarkdownBlock &block = blocks.at(b);
        QStringList pieces;
        if (block.kind() == ParsedMarkdownBlock::Kind::divider) {
            pieces = QStringList{QString()};
        } else {
            // Shorter than a piece holds before it may be cut, the block is one piece: its rich
            // text as it is (the renderer's marks are always closed).
            QString richText = MarkdownInlineRenderer::toRichText(block.text());
            pieces = richText.size() <= RichTextPieces::Limits().lineBreakAfter ? QStringList{std::move(richText)}
                                                                                : RichTextPieces::split(richText);
        }
        prose.rendered.append(block);
        prose.blockRows.push_back(rows);
        rows += pieces.size();
        prose.pieces.append(std::move(pieces));
    }
    segment.rowCount = rows;
    return changed;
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
    for (; b < prose.blockRows.size(); ++b, p = 0) {
        const ParsedMarkdownBlock &block = prose.rendered.at(qsizetype(b));
        const QStringList &pieces = prose.pieces.at(qsizetype(b));
        for (; p < pieces.size(); ++p) {
            const QString &piece = pieces.at(p);
            MessageRow row = rowOf(MessageRow::Kind::prose);
            row.above = p > 0 ? 0 : b == 0 ? segmentSpacing : blockSpacing;
            row.segment = s;
            row.block = int(b);
            row.piece = int(p);
            row.lastPiece = p == pieces.size() - 1;
            row.blockKind = block.kind();
            row.marker = block.marker();
            row.hardLines = int(piece.count(QLatin1String("<br />"))) + 1;
            row.text = piece;
            m_rows.append(row);
        }
    }
}

} // namespace orvanta
