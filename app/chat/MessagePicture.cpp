/*
 * Holds one decoded message picture in the process-wide store and turns it into an image address.
 * Setting messageId or data decodes again, but only after componentComplete, so a component's
 * initial bindings decode once. Frame and radius changes only rewrite the address. Each decode
 * first releases the previous store entry and the destructor releases the last, so each holder
 * keeps at most one entry.
 */
#include "MessagePicture.h"

#include "MessagePictureProvider.h"

#include <QAtomicInteger>
#include <QImage>
#include <QQmlEngine>

namespace orvanta {

namespace {

// Each holder keeps its own entry, so two bubbles of one message never free each other's.
QString nextKey(const QString &messageId)
{
    // Static and atomic: every holder in the process draws from this one counter, so two holders
    // of the same message get different keys.
    static QAtomicInteger<quint64> serial;
    QString id;
    for (QChar c : messageId) {
        // Only what an address path carries unchanged.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            id.append(c);
        else if (c == QLatin1Char('-'))
            id.append(c);
    }
    // A message id "msg_7/é" keeps only "msg7" and becomes for instance "msg7.3"; dropping "/"
    // keeps the provider's three-part split intact, and an empty id still yields a non-empty key
    // such as ".3".
    return id + QLatin1Char('.') + QString::number(++serial);
}

} // namespace

MessagePicture::MessagePicture(QObject *parent)
    : QObject(parent)
{
}

MessagePicture::~MessagePicture()
{
    release();
}

void MessagePicture::classBegin()
{
    // This runs before any binding can load the address, so the engine can already serve the
    // scheme; installOn does nothing for a null engine.
    MessagePictureProvider::installOn(qmlEngine(this));
}

void MessagePicture::componentComplete()
{
    m_complete = true;
    decode();
}

void MessagePicture::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId)
        return;
    m_messageId = messageId;
    decode();
}

void MessagePicture::setData(const QVariant &data)
{
    if (data == m_data)
        return;
    m_data = data;
    decode();
}

void MessagePicture::setFrameWidth(int width)
{
    if (width == m_frameWidth)
        return;
    m_frameWidth = width;
    Q_EMIT sourceChanged();
}

void MessagePicture::setFrameHeight(int height)
{
    if (height == m_frameHeight)
        return;
    m_frameHeight = height;
    Q_EMIT sourceChanged();
}

void MessagePicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT sourceChanged();
}

QUrl MessagePicture::source() const
{
    if (m_key.isEmpty() || m_frameWidth <= 0 || m_frameHeight <= 0)
        return {};
    return QUrl(QLatin1String("image://") + QLatin1String(MessagePictureProvider::providerId) + QLatin1Char('/')
                + m_key + QLatin1Char('/') + QString::number(m_frameWidth) + QLatin1Char('x')
                + QString::number(m_frameHeight) + QLatin1Char('/') + QString::number(m_radius));
}

void MessagePicture::decode()
{
    if (!m_complete)
        return;
    release();
    const QByteArray bytes = m_data.isValid() && !m_data.isNull() ? m_data.toByteArray() : QByteArray();
    const QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    if (!image.isNull()) {
        m_key = nextKey(m_messageId);
        m_pictureSize = image.size();
        MessagePictureProvider::store(m_key, image);
    }
    Q_EMIT sourceChanged();
}

void MessagePicture::release()
{
    if (m_key.isEmpty())
        return;
    MessagePictureProvider::remove(m_key);
    m_key.clear();
    m_pictureSize = {};
}

} // namespace orvanta
