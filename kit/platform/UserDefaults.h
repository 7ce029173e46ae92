#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

namespace orvanta {

// The app's typed settings ("orvanta.*" keys). A JSON file written atomically after every
// change; values keep their type (Boolean, text, integer, double, list, map), and a value
// asked for as another type reads as absent for that reader — a text "true" is not a Boolean.
// Safe to use from any thread; `changed` is emitted on the thread that made the change.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // Reads `filePath` now. A file that cannot be read or parsed, or anything at the path that
    // is not a regular file, is moved aside and the store starts empty, so the next write does
    // not destroy it. The file and the folders made for it are the user's alone (PrivateFile).
    explicit UserDefaults(QString filePath, QObject *parent = nullptr);

    // The process-wide store at Paths::defaultsFile(), created on first use.
    static UserDefaults &standard();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    QCborValue value(const QString &key) const;   // QCborValue::Undefined when absent

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;   // an integer reads as its double
    std::optional<QCborArray> listValue(const QString &key) const;
    std::optional<QCborMap> mapValue(const QString &key) const;

    // Each returns whether the change reached the disk; the value is kept in memory either way.
    bool setValue(const QString &key, const QCborValue &value);
    bool setBool(const QString &key, bool value) { return setValue(key, QCborValue(value)); }
    bool setString(const QString &key, const QString &value) { return setValue(key, QCborValue(value)); }
    bool setInteger(const QString &key, qint64 value) { return setValue(key, QCborValue(value)); }
    bool setDouble(const QString &key, double value);   // a non-finite value is refused
    bool setList(const QString &key, const QCborArray &value) { return setValue(key, value); }
    bool setMap(const QString &key, const QCborMap &value) { return setValue(key, value); }
    bool remove(const QString &key);

Q_SIGNALS:
    void changed(const QString &key);

private:
    bool saveLocked();

    const QString m_filePath;
    mutable QMutex m_mutex;
    QCborMap m_values;
    // Whether the file holds m_values: a value set again as it is then costs no write.
    bool m_saved = false;
};

} // namespace orvanta
