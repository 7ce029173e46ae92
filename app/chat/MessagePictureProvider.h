#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

namespace orvanta {

// Serves the pictures attached to chat messages straight from memory: they are never written
// to disk. A MessagePicture decodes a message's bytes once and puts the picture here under a
// key naming the message; Image items load it as
//
//     image://messagepictures/<key>/<width>x<height>/<radius>
//
// and get it filling a width × height frame (cropped, centred, aspect kept) with rounded
// corners of `radius`, at the pixel size the item asks for. Thread-safe: the engine may ask
// from its loader threads.
class MessagePictureProvider : public QQuickImageProvider
{
public:
    static constexpr const char *providerId = "messagepictures";

    MessagePictureProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Installs a provider on `engine` unless it has one.
    static void installOn(class QQmlEngine *engine);

    // The picture store shared by every engine of the process.
    static void store(const QString &key, const QImage &image);
    static void remove(const QString &key);
    static QImage picture(const QString &key);
    static qsizetype storedCount();

    // `image` scaled to fill `size` (the overflow cropped evenly) and cut to a rounded rectangle.
    static QImage fillRounded(const QImage &image, const QSize &size, qreal radius);
};

} // namespace orvanta
