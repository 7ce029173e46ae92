#include "ParagraphPieces.h"

#include "LineCut.h"

#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"
#include "platform/Graphemes.h"

#include <algorithm>
#include <utility>

namespace orvanta {

ParagraphPieces::ParagraphPieces(ParsedMarkdownBlock::Kind kind, QString marker)
    : m_kind(kind)
    , m_marker(std::move(marker))
{
}

ParagraphPieces::Piece ParagraphPieces::makePiece(QStringView openTags, QStringView body, qsizetype shownStart)
{
    // A piece that ends at a line break leaves it out: the next piece starts the next line, and
    // a break at a text's end would add an empty line to it.
    Piece piece;
    piece.endBreak = body.endsWith(RichTextPieces::lineBreak);
    const QStringView kept = piece.endBreak ? body.chopped(RichTextPieces::lineBreak.size()) : body;
    piece.text = RichTextPieces::piece(openTags, kept);
    piece.bodyFrom = RichTextPieces::opening.size() + openTags.size();
    piece.bodyTo = piece.bodyFrom + kept.size();
    piece.shownStart = shownStart;
    piece.shown = RichTextPieces::shownLength(body);
    piece.hardLines = int(kept.count(RichTextPieces::lineBreak)) + 1;
    return piece;
}

QStringView ParagraphPieces::openTagsOf(const Piece &piece) const
{
    return QStringView(piece.text).sliced(RichTextPieces::opening.size(), piece.bodyFrom - RichTextPieces::opening.size());
}

QString ParagraphPieces::blockBodyOf(const Piece &piece) const
{
    QString body = piece.text.sliced(piece.bodyFrom, piece.bodyTo - piece.bodyFrom);
    if (piece.endBreak)
        body += RichTextPieces::lineBreak;
    return body;
}

void ParagraphPieces::insertRough(size_t at, const QString &openTags, QStringView body, qsizetype shownStart)
{
    const QString shown = RichTextPieces::shownText(body);
    std::vector<Piece> made;
    QString tags = openTags;
    qsizetype from = 0;       // in `body`
    qsizetype shownFrom = 0;  // in `shown`
    for (const qsizetype cut : RichTextPieces::roughCuts(shown, pieceLimit)) {
        const QStringView rest = body.sliced(from);
        const qsizetype length = cut == shown.size() ? rest.size() : RichTextPieces::offsetAfter(rest, cut - shownFrom);
        made.push_back(makePiece(tags, rest.first(length), shownStart + shownFrom));
        tags = RichTextPieces::openTagsAfter(tags, rest.first(length));
        from += length;
        shownFrom = cut;
    }
    m_pieces.insert(m_pieces.begin() + qsizetype(at), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

void ParagraphPieces::findDirection(QStringView shown)
{
    // As a TextEdit finds its text's direction: the first character with a strong one.
    for (const QChar c : shown) {
        switch (c.direction()) {
        case QChar::DirL:
            m_direction = Qt::LeftToRight;
            m_directionFound = true;
            return;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            m_direction = Qt::RightToLeft;
            m_directionFound = true;
            return;
        default:
            break;
        }
    }
}

qsizetype ParagraphPieces::update(QStringView text, qsizetype kept, const LineCut &cut, QDeadlineTimer deadline)
{
    // From the start again when the change reaches before the place to resume at, or brings a
    // lone surrogate (which changes what came before it).
    if (m_pieces.empty() || kept < m_resumeAt || MarkdownInlineRenderer::lastStraySurrogate(text, m_resumeAt) >= 0) {
        m_pieces.clear();
        m_final = m_laid = 0;
        m_resumeAt = m_resumeShown = 0;
        m_direction = Qt::LayoutDirectionAuto;
        m_directionFound = false;
    }
    const MarkdownInlineRenderer::Body rendered = MarkdownInlineRenderer::renderBody(text, m_resumeAt);

    // The block's body from the start of the piece holding the resume place: that piece's up to
    // the place, then what was rendered from there.
    size_t p = 0;
    QString openTags;
    QString body;
    qsizetype start = 0;
    if (!m_pieces.empty()) {
        p = m_pieces.size() - 1;
        while (p > 0 && m_pieces[p].shownStart > m_resumeShown)
            --p;
        const Piece &piece = m_pieces[p];
        openTags = openTagsOf(piece).toString();
        body = blockBodyOf(piece);
        body.truncate(RichTextPieces::offsetAfter(body, m_resumeShown - piece.shownStart));
        start = piece.shownStart;
    }
    const qsizetype resumed = start + RichTextPieces::shownLength(body);
    if (rendered.resumeAt >= 0) {
        m_resumeAt = rendered.resumeAt;
        m_resumeShown = resumed + RichTextPieces::shownLength(QStringView(rendered.text).first(rendered.resumeOffset));
    }
    const qsizetype renderedFrom = body.size();
    body += rendered.text;
    // A direction found only now is every piece's: all are laid out again.
    const Qt::LayoutDirection direction = m_direction;
    if (!m_directionFound)
        findDirection(RichTextPieces::shownText(QStringView(body).sliced(renderedFrom)));
    const size_t first = m_direction != direction ? 0 : p;
    if (m_direction != direction)
        m_final = m_laid = 0;

    // Pieces cut from what may have been rendered again are cut again.
    m_pieces.erase(m_pieces.begin() + qsizetype(p), m_pieces.end());
    m_final = std::min(m_final, p);
    m_laid = std::min(m_laid, m_final);
    insertRough(p, openTags, body, start);
    return std::min(qsizetype(first), layOut(cut, deadline));
}

void ParagraphPieces::widthChanged()
{
    m_final = m_laid = 0;
}

bool ParagraphPieces::pending(const LineCut &cut) const
{
    return cut.known() && m_laid < m_pieces.size();
}

qsizetype ParagraphPieces::advance(const LineCut &cut, QDeadlineTimer deadline)
{
    return layOut(cut, deadline);
}

qsizetype ParagraphPieces::layOut(const LineCut &cut, QDeadlineTimer deadline)
{
    qsizetype changed = count();
    if (!cut.known())
        return changed;
    for (int round = 0; m_laid < m_pieces.size() && (round == 0 || !deadline.hasExpired()); ++round) {
        const size_t i = m_laid;
        const qsizetype start = m_pieces[i].shownStart;
        const QString openTags = openTagsOf(m_pieces[i]).toString();
        // The block from piece i on, as far as a stretch reaches.
        QString body;
        size_t j = i;
        while (j < m_pieces.size() && m_pieces[j].shownStart - start <= pieceLimit)
            body += blockBodyOf(m_pieces[j++]);
        const qsizetype gathered = m_pieces[j - 1].shownStart + m_pieces[j - 1].shown - start;
        if (j == m_pieces.size() && gathered <= pieceLimit) {
            // The rest is the block's last piece: no cut to make.
            if (j - i > 1) {
                Piece last = makePiece(openTags, body, start);
                m_pieces.erase(m_pieces.begin() + qsizetype(i), m_pieces.end());
                m_pieces.push_back(std::move(last));
                changed = std::min(changed, qsizetype(i));
            }
            m_laid = m_pieces.size();
            break;
        }

        // A stretch as long as a piece may be: where it is cut then depends on the block's text
        // alone, whatever way it came.
        const QString shown = RichTextPieces::shownText(body);
        GraphemeBoundaries graphemes(shown);
        qsizetype stretch = graphemes.atOrBefore(pieceLimit);
        if (stretch <= 0)
            stretch = pieceLimit;
        const QString stretchPiece = RichTextPieces::piece(openTags, QStringView(body).first(RichTextPieces::offsetAfter(body, stretch)));
        const LineCut::Lines lines = cut.lines(m_kind, m_marker, stretchPiece, m_direction);
        // Every line but the last, which the stretch's end may have cut short: the next piece
        // starts where the last begins, or where the one before it does when that place is
        // inside a character as a reader sees it.
        qsizetype end = 0;
        for (size_t line = lines.starts.size(); line-- > 1;) {
            const qsizetype at = lines.starts[line];
            if (at > 0 && at < stretch && graphemes.isBoundary(at)) {
                end = at;
                break;
            }
        }
        // One line longer than a piece may be: cut where a line break or a space comes near
        // the end, as a text without layout would be.
        if (end == 0)
            end = RichTextPieces::roughCuts(shown, pieceLimit).front();
        const bool final = m_final == i && start + stretch <= m_resumeShown;

        const qsizetype endBody = RichTextPieces::offsetAfter(body, end);
        Piece made = makePiece(openTags, QStringView(body).first(endBody), start);
        const QString restTags = RichTextPieces::openTagsAfter(openTags, QStringView(body).first(endBody));
        m_pieces.erase(m_pieces.begin() + qsizetype(i), m_pieces.begin() + qsizetype(j));
        m_pieces.insert(m_pieces.begin() + qsizetype(i), std::move(made));
        insertRough(i + 1, restTags, QStringView(body).sliced(endBody), start + end);
        m_laid = i + 1;
        if (final)
            m_final = i + 1;
        changed = std::min(changed, qsizetype(i));
    }
    return changed;
}

} // namespace orvanta
