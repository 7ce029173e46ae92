#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvanta {

// Places children left to right, wrapping to a new row when the next child would pass the right
// edge, with `spacing` between neighbours in a row and between rows. Works on the children's
// ideal sizes only; the view positions its chips from the answers (QML's Flow wraps otherwise).
//
// A child wider than the room wraps even as the first of its row, which leaves an empty row of
// height 0 and one extra spacing above it; sizing and placement follow the same rule, so the
// height asked for is the height the placement uses.
class FlowLayout
{
public:
    static constexpr qreal unspecifiedWidth = 400;   // the room when the parent proposes no width

    explicit FlowLayout(qreal spacing)
        : m_spacing(spacing)
    {
    }

    qreal spacing() const { return m_spacing; }

    // The proposed width (or 400 without one) by the height the rows take; with no children,
    // that width by 0. The width is the room offered, not the width the rows use.
    QSizeF sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes) const;

    // The top-left corner of each child, in order, within `bounds`.
    QList<QPointF> placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes) const;

private:
    qreal m_spacing;
};

} // namespace orvanta
