/*
 * Keeps decoded pictures in one mutex-guarded hash shared by every engine in the process and
 * serves them through the image scheme. Holders call store and remove. The engine calls
 * requestImage, possibly from loader threads; it parses the address, looks up the key and has
 * fillRounded crop the picture to the frame with rounded corners.
 */
#include "MessagePictureProvider.h"

#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace orvanta {

namespace {

struct Store
{
    QMutex mutex;
    QHash<QString, QImage> pictures;
};

Store &pictureStore()
{
    static Store store;
    return store;
}

} // namespace

MessagePictureProvider::MessagePictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void MessagePictureProvider::installOn(QQmlEngine *engine)
{
    // addImageProvider hands ownership of the new provider to the engine; checking first keeps a
    // later MessagePicture from replacing the installed one.
    if (engine && !engine->imageProvider(QLatin1String(providerId)))
        engine->addImageProvider(QLatin1String(providerId), new MessagePictureProvider);
}

void MessagePictureProvider::store(const QString &key, const QImage &image)
{
    Store &store = pictureStore();
    const QMutexLocker lock(&store.mutex);
    store.pictures.insert(key, image);
}

void MessagePictureProvider::remove(const QString &key)
{
    Store &store = pictureStore();
    const QMutexLocker lock(&store.mutex);
    store.pictures.remove(key);
}

QImage MessagePictureProvider::picture(const QString &key)
{
    Store &store = pictureStore();
    const QMutexLocker lock(&store.mutex);
    return store.pictures.value(key);
}

qsizetype MessagePictureProvider::storedCount()
{
    Store &store = pictureStore();
    const QMutexLocker lock(&store.mutex);
    return store.pictures.size();
}

QImage MessagePictureProvider::fillRounded(const QImage &image, const QSize &size, qreal radius)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Half the excess on each side centres the crop. A 400 x 200 picture into 100 x 100 scales to
    // 200 x 100, giving overflow (50, 0), and a brush origin of -50 shows the middle 100 columns.
    const QPoint overflow((filled.width() - size.width()) / 2, (filled.height() - size.height()) / 2);

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(filled));
    painter.setBrushOrigin(-overflow);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return out;
}

QImage MessagePictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // <key>/<width>x<height>/<radius>; the key itself holds no "/".
    const QStringList parts = id.split(QLatin1Char('/'));
    // Anything other than exactly three parts is refused, and a frame without its "x" leaves the
    // height 0, which is refused below.
    if (parts.size() != 3)
        return {};
    const QStringList frame = parts.at(1).split(QLatin1Char('x'));
    const int width = frame.value(0).toInt();
    const int height = frame.value(1).toInt();
    const qreal radius = parts.at(2).toDouble();
    const QImage image = picture(parts.at(0));
    if (image.isNull() || width <= 0 || height <= 0)
        return {};

    // The item asks for its frame in device pixels; the corners scale with it.
    QSize target(width, height);
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target = requestedSize;
    // The radius grows with the height ratio: a 280 x 180 frame with radius 14 requested at 560 x
    // 360 gets corners of 28.
    const QImage out = fillRounded(image, target, radius * target.height() / height);
    if (size)
        *size = out.size();
    return out;
}

} // namespace orvanta
