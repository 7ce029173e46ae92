#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The picture attached to one chat message, for an Image item: decodes the message's bytes
// (the list model's `imageData`) once, keeps the picture in memory with
// MessagePictureProvider and gives the address an Image loads it from. Bytes that are not a
// picture give no address (`valid` false), so the bubble shows no picture and no error.
//
//     MessagePicture { id: picture; messageId: root.messageId; data: root.imageData
//                      frameWidth: 280; frameHeight: 180; radius: 14 }
//     Image { visible: picture.valid; source: picture.source; … }
class MessagePicture : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY sourceChanged)
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY sourceChanged)
    Q_PROPERTY(int frameWidth READ frameWidth WRITE setFrameWidth NOTIFY sourceChanged)
    Q_PROPERTY(int frameHeight READ frameHeight WRITE setFrameHeight NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY sourceChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY sourceChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)

public:
    explicit MessagePicture(QObject *parent = nullptr);
    ~MessagePicture() override;

    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    QVariant data() const { return m_data; }
    void setData(const QVariant &data);
    int frameWidth() const { return m_frameWidth; }
    void setFrameWidth(int width);
    int frameHeight() const { return m_frameHeight; }
    void setFrameHeight(int height);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    bool valid() const { return !m_key.isEmpty(); }
    QSize pictureSize() const { return m_pictureSize; }
    QUrl source() const;

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();

private:
    void decode();
    void release();

    QString m_messageId;
    QVariant m_data;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    qreal m_radius = 0;
    QString m_key;   // the store's key while a picture is held
    QSize m_pictureSize;
    bool m_complete = false;
};

} // namespace orvanta
