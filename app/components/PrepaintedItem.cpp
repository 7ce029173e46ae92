#include "PrepaintedItem.h"

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace orvanta {

namespace {

QThreadPool &paintingThreads();

// Run as the application object goes away, before it takes down what painting uses (Qt's own
// painting threads, the fonts): pictures not yet begun are dropped, one being painted is finished.
void finishPainting()
{
    paintingThreads().clear();
    paintingThreads().waitForDone();
}

// Two threads: the window's background and a card beside it are painted side by side while the
// window opens. Idle threads end after the pool's expiry time, so an idle app keeps none awake.
QThreadPool &paintingThreads()
{
    struct PaintingThreads : QThreadPool
    {
        PaintingThreads()
        {
            setMaxThreadCount(2);
            setObjectName(QStringLiteral("Picture painting"));
            qAddPostRoutine(finishPainting);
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

QImage paintPicture(const std::function<void(QPainter &, QSizeF)> &painting, QSizeF size, qreal ratio, QSize pixels)
{
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    // Null when there is no memory for it.
    if (picture.isNull())
        return picture;
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painting(painter, size);
    return picture;
}

} // namespace

PrepaintedItem::PrepaintedItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    setFlag(ItemHasContents);
}

// A picture still being painted only holds copies and the shared counter: it ends on its own.
// One not yet begun is outdated here, so an item gone never keeps the painting threads busy.
PrepaintedItem::~PrepaintedItem()
{
    ++*m_generation;
}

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
