/*
 * Draws the tray icon. A mark image, looked up afresh on each render, is used when found;
 * otherwise the state's glyph from the icon font. A badge disc is added at the lower right when
 * the state has one. render() paints one size, and icon() gathers six sizes into one QIcon.
 */
#include "MenuBarLabel.h"

#include "AppImages.h"
#include "OrvantaTheme.h"
#include "StateSymbols.h"
#include "SymbolTable.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvanta {

namespace {

// The glyph of `symbol` as a path whose ink fills `box` (aspect kept, centred); empty when the
// symbol or the icon font is missing.
QPainterPath symbolPath(const QString &symbol, const QRectF &box)
{
    const QString family = SymbolTable::fontFamily();
    const QChar code = SymbolTable::codepoint(symbol);
    if (family.isEmpty() || code.isNull())
        return {};
    QFont font(family);
    // The glyph is laid out at a fixed large size and then scaled, so only the proportions of its
    // ink matter.
    font.setPixelSize(100);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString(code));
    const QRectF ink = glyph.boundingRect();
    if (ink.isEmpty())
        return {};
    // Takes the tighter axis. Ink of 50×80 in a 16×16 box gives min(0.32, 0.2) = 0.2, so the glyph
    // ends up 10×16.
    const qreal scale = std::min(box.width() / ink.width(), box.height() / ink.height());
    // The last operation added applies first: points are moved so the ink centre sits at the
    // origin, then scaled, then moved onto the box centre.
    QTransform fit;
    fit.translate(box.center().x(), box.center().y());
    fit.scale(scale, scale);
    fit.translate(-ink.center().x(), -ink.center().y());
    return fit.map(glyph);
}

// Light ink with a dark rim, so that the symbol reads on light and dark panels alike.
void drawSymbol(QPainter &painter, const QString &symbol, const QRectF &box, qreal rim)
{
    const QPainterPath path = symbolPath(symbol, box);
    // The stroke is twice the rim wide, with half of it outside the outline. The fill then covers
    // the inner half, leaving a rim-wide border. An empty path draws nothing.
    if (rim > 0) {
        painter.strokePath(path, QPen(OrvantaTheme::bg(), rim * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.fillPath(path, OrvantaTheme::text());
}

QRectF centred(QSizeF size, const QRectF &area)
{
    // Scales up as well as down. For example, 512×256 in 18×18 gives 18×9, placed at y 4.5.
    const QSizeF fitted = size.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

} // namespace

QImage MenuBarLabel::findMark()
{
    const struct
    {
        const char *name;
        bool compiledIn;
    } places[] = {
        {"MenuBarIcon", true},
        {"MenuBarIcon", false},
        {"pelmora-icon", true},
        {"pelmora-icon", false},
        {"pelmora-logo", false},
    };
    for (const auto &place : places) {
        const QString name = QString::fromLatin1(place.name);
        const QString path = place.compiledIn ? AppImages::named(name) : AppImages::bundled(name);
        // An empty path means this place has nothing. A file that fails to load also gives a null
        // image, and the search moves on.
        const QImage image = path.isEmpty() ? QImage() : QImage(path);
        if (!image.isNull())
            return image;
    }
    // Without artwork of its own the tray shows the application's icon, as the desktop's
    // launcher and the window do.
    return QImage(AppImages::appIconFile());
}

QImage MenuBarLabel::markImage()
{
    const QImage found = findMark();
    if (found.isNull())
        return {};
    QImage mark(markSize, markSize, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centred(found.size(), QRectF(0, 0, markSize, markSize)), found);
    return mark;
}

QImage MenuBarLabel::render(KavrinState state, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    // The rim grows with the icon but is never below one pixel: 16 and 24 give 1, 48 gives 2. The
    // area is inset by the rim so the stroke stays inside the image.
    const qreal rim = std::max(1.0, size / 24.0);
    const QRectF area = QRectF(0, 0, size, size).adjusted(rim, rim, -rim, -rim);
    const QImage mark = findMark();
    if (!mark.isNull())
        painter.drawImage(centred(mark.size(), area), mark);
    else
        drawSymbol(painter, StateSymbols::symbol(state), area, rim);

    const QString badge = StateSymbols::badgeSymbol(state);
    if (!badge.isEmpty()) {
        // At 32 px the disc is 17.6 px wide, starting at 14.4. Its background fill hides the mark
        // beneath it, and the badge symbol sits 20% inside the disc, without a rim.
        const qreal side = size * 0.55;
        const QRectF disc(size - side, size - side, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvantaTheme::bg());
        painter.drawEllipse(disc);
        const qreal inset = side * 0.2;
        drawSymbol(painter, badge, disc.adjusted(inset, inset, -inset, -inset), 0);
    }
    return image;
}

QIcon MenuBarLabel::icon(KavrinState state)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(render(state, size)));
    return icon;
}

} // namespace orvanta
