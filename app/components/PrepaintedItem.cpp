#include "PrepaintedItem.h"

#include "platform/HugePages.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace orvanta {

namespace {

// Two threads: the window's background and a card beside it are painted side by side while the
// window opens. Idle threads end after the pool's expiry time, so an idle app keeps none awake;
// at exit the pool waits for a picture still being painted.
QThreadPool &paintingThreads()
{
    struct PaintingThreads : QThreadPool
    {
        PaintingThreads()
        {
            setMaxThreadCount(2);
            setObjectName(QStringLiteral("Picture painting"));
        }
    };
    static PaintingThreads pool;
    return pool;
}

// The device pixels a picture of `size` covers at `ratio`, whole pixels round it.
QSize pixelsOf(QSizeF size, qreal ratio)
{
    return QRectF(QPointF(0, 0), size * ratio).toAlignedRect().size();
}

// From this size on a picture is made in huge pages (the window's background is twice that):
// fresh memory is faulted in a page at a time as it is painted, some 500 faults for the
// background, which the first frame waits for. Below it, the pages a huge one would leave
// unused cost more than the faults.
constexpr std::size_t hugePicture = std::size_t(1) << 20;
// Beyond this (far more than a window's worth), QImage decides whether it can be had.
constexpr std::size_t hugePictureLimit = std::size_t(256) << 20;

// A fresh, transparent picture of `pixels`; null when there is no memory for it.
QImage newPicture(QSize pixels)
{
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(pixels.height());
    if (bytes >= hugePicture && bytes <= hugePictureLimit) {
        if (void *block = HugePages::map(bytes)) {
            struct Mapping
            {
                void *block;
                std::size_t bytes;
            };
            // Fresh memory is all zeros: transparent already.
            return QImage(
                static_cast<uchar *>(block), pixels.width(), pixels.height(), bytesPerLine,
                QImage::Format_ARGB32_Premultiplied,
                [](void *info) {
                    const auto *mapping = static_cast<Mapping *>(info);
                    HugePages::unmap(mapping->block, mapping->bytes);
                    delete mapping;
                },
                new Mapping{block, bytes});
        }
    }
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!picture.isNull())
        picture.fill(Qt::transparent);
    return picture;
}

QImage paintPicture(const std::function<void(QPainter &, QSizeF)> &painting, QSizeF size, qreal ratio, QSize pixels)
{
    QImage picture = newPicture(pixels);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painting(painter, size);
    return picture;
}

// What the first pictures and the window's first frame draw, once, into throwaway images: the
// raster engine's paths for curves, round shapes, strokes, gradients, images and text run for
// the first time here rather than in the frame. The last fill is tall and translucent: the
// raster engine splits such fills over helper threads (the global thread pool), which it makes
// at their first use; made here, the frame does not make them while it draws.
void paintWarmUp()
{
    QImage picture(96, 96, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 50, 60, 200));
        painter.drawRoundedRect(QRectF(2, 2, 90, 40), 12, 12);
        painter.drawEllipse(QRectF(60, 8, 20, 20));
        QLinearGradient gradient(0, 40, 0, 96);
        gradient.setColorAt(0, QColor(10, 20, 30));
        gradient.setColorAt(1, QColor(30, 40, 50, 140));
        painter.fillRect(QRectF(0, 40, 96, 56), gradient);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(200, 210, 220, 180), 1));
        painter.drawRoundedRect(QRectF(4.5, 4.5, 60, 30), 8, 8);
        QPainterPath curve(QPointF(4, 90));
        curve.quadTo(QPointF(40, 50), QPointF(90, 88));
        painter.drawPath(curve);
        painter.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(50, 50, 30, 30), 0, 270 * 16);
        QImage small(24, 24, QImage::Format_ARGB32_Premultiplied);
        small.fill(QColor(90, 120, 200, 180));
        painter.drawImage(QRectF(10, 60, 30, 30), small);
        QFont font;
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(QPointF(6, 80), QStringLiteral("Orvanta ágil 123"));
    }
    QImage tall(16, 512, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::transparent);
    QPainter painter(&tall);
    painter.fillRect(QRectF(0, 0, 16, 512), QColor(20, 30, 40, 128));
}

} // namespace

void PrepaintedItem::warmUp()
{
    paintingThreads().start(paintWarmUp);
}

PrepaintedItem::PrepaintedItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    setFlag(ItemHasContents);
}

// A picture still being painted only holds copies and the shared counter: it ends on its own.
PrepaintedItem::~PrepaintedItem() = default;

qreal PrepaintedItem::pixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void PrepaintedItem::repaint()
{
    m_changed = true;
    const quint64 generation = ++*m_generation;
    const QSizeF logical = size();
    const qreal ratio = pixelRatio();
    const QSize pixels = pixelsOf(logical, ratio);
    m_picture = {};
    // A hidden item's picture waits until it is shown (itemChange()): a spinner or a card made
    // hidden would otherwise keep the painting threads busy for nothing while the window opens.
    if (!pixels.isEmpty() && isVisible()) {
        m_picture = QtConcurrent::run(&paintingThreads(), [painting = painting(), logical, ratio, pixels,
                                                            latest = m_generation, generation] {
            // Outdated before it began (the item changed again meanwhile): not painted.
            if (latest->load() != generation)
                return QImage();
            return paintPicture(painting, logical, ratio, pixels);
        });
        m_pictureSize = pixels;
        m_pictureRatio = ratio;
    }
    update();
}

void PrepaintedItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void PrepaintedItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged && data.boolValue && m_changed && !m_picture.isValid())
        repaint();
    // A picture is painted again only for a window of another pixel ratio than it was for.
    if ((change == ItemDevicePixelRatioHasChanged || (change == ItemSceneChange && data.window))
        && !qFuzzyCompare(pixelRatio(), m_pictureRatio))
        repaint();
}

QSGNode *PrepaintedItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    // Hidden, it is not drawn: its picture is painted once it is shown (itemChange()).
    if ((node && !m_changed) || !isVisible())
        return node;
    m_changed = false;
    const QSizeF logical = size();
    const qreal ratio = pixelRatio();
    const QSize pixels = pixelsOf(logical, ratio);
    if (pixels.isEmpty()) {
        m_picture = {};
        delete node;
        return nullptr;
    }
    // The worker's picture if it is of this size and look (waiting for it, or painting it here
    // if the worker has not begun), else one painted here.
    QImage picture;
    if (m_picture.isValid() && m_pictureSize == pixels && qFuzzyCompare(m_pictureRatio, ratio))
        picture = m_picture.result();
    m_picture = {};
    if (picture.isNull())
        picture = paintPicture(painting(), logical, ratio, pixels);
    // Too large to be had in memory: nothing is shown rather than a texture of nothing.
    QSGTexture *texture = picture.isNull()
        ? nullptr
        : window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel);
    if (!texture) {
        delete node;
        return nullptr;
    }

    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    // The node deletes the texture it had.
    node->setTexture(texture);
    node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
    node->setRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio));
    return node;
}

} // namespace orvanta
