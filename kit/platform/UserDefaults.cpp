#include "platform/UserDefaults.h"

#include "json/Json.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"

#include <QFileInfo>

#include <cmath>

namespace orvanta {

UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    const PrivateFile::Content content = PrivateFile::read(m_filePath);
    if (content.status == PrivateFile::Content::Status::missing)
        return;
    bool readable = content.status == PrivateFile::Content::Status::read;
    if (readable) {
        try {
            const QCborValue root = Json::parse(content.bytes);
            readable = root.isMap();
            if (readable) {
                m_values = root.toMap();
                m_saved = true;
            }
        } catch (const DecodingError &) {
            readable = false;
        }
    }
    if (!readable)
        SetAside::moveAside(m_filePath);
}

UserDefaults &UserDefaults::standard()
{
    // Never destroyed: settings may be read from other threads until the very end.
    static UserDefaults *instance = new UserDefaults(Paths::defaultsFile());
    return *instance;
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QCborValue UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QCborValue v = value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QCborValue v = value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QCborValue v = value(key);
    return v.isInteger() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QCborValue v = value(key);
    if (v.isInteger())
        return double(v.toInteger());
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QCborArray> UserDefaults::listValue(const QString &key) const
{
    const QCborValue v = value(key);
    return v.isArray() ? std::optional<QCborArray>(v.toArray()) : std::nullopt;
}

std::optional<QCborMap> UserDefaults::mapValue(const QString &key) const
{
    const QCborValue v = value(key);
    return v.isMap() ? std::optional<QCborMap>(v.toMap()) : std::nullopt;
}

bool UserDefaults::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value))
        return false;
    return setValue(key, QCborValue(value));
}

bool UserDefaults::setValue(const QString &key, const QCborValue &value)
{
    bool saved = false;
    {
        QMutexLocker lock(&m_mutex);
        // Every start sets some values again as they are; each write is a synced file.
        if (m_saved && m_values.contains(key) && m_values.value(key) == value)
            return true;
        const QCborMap previous = m_values;
        m_values.insert(key, value);
        try {
            saved = saveLocked();
        } catch (const EncodingError &) {
            // A value JSON cannot hold never enters the store.
            m_values = previous;
            return false;
        }
    }
    Q_EMIT changed(key);
    return saved;
}

bool UserDefaults::remove(const QString &key)
{
    bool saved = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return true;
        m_values.remove(key);
        saved = saveLocked();
    }
    Q_EMIT changed(key);
    return saved;
}

bool UserDefaults::saveLocked()
{
    const QByteArray bytes = Json::write(m_values, JsonStyle::prettySorted) + '\n';
    PrivateFile::makeStoreFolder(QFileInfo(m_filePath).absolutePath());
    m_saved = PrivateFile::writeAtomically(m_filePath, bytes);
    return m_saved;
}

} // namespace orvanta
