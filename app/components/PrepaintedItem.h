#pragma once

#include <QFuture>
#include <QImage>
#include <QQuickItem>

#include <atomic>
#include <functional>
#include <memory>

namespace orvanta {

// An item showing a still picture that is painted into an image on a worker thread as soon as
// the item's size or look changes; the frame then only hands the finished image to the scene
// graph. Painted during the frame instead (QQuickPaintedItem's way: painted into a pixmap, then
// copied once more as the pixmap was shared with its texture), the window's background and the
// onboarding card's frame took half of the first frame.
//
// A subclass gives its picture as a closure over copies of what it reads (the closure runs on
// another thread, possibly after the item is gone) and calls repaint() when its look changes.
// A frame that comes before the worker is done waits for it (or paints in its place if the
// worker has not started), so a frame never shows a picture of another size or look. A hidden
// item (itself or an ancestor) is painted once it is shown.
class PrepaintedItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit PrepaintedItem(QQuickItem *parent = nullptr);
    ~PrepaintedItem() override;

protected:
    // Paints the picture of an item of `size` (in the item's own coordinates) on `painter`, over
    // transparency.
    using Painting = std::function<void(QPainter &painter, QSizeF size)>;
    virtual Painting painting() const = 0;

    // The look changed: a picture of it is started, and shown from the next frame on.
    void repaint();

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    qreal pixelRatio() const;

    // Bumped at every change: a picture started before the latest change is not painted at all.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QFuture<QImage> m_picture;
    QSize m_pictureSize;   // in device pixels
    qreal m_pictureRatio = 1;
    bool m_changed = true;
};

} // namespace orvanta
