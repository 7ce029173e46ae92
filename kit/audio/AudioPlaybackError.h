#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvanta {

// Why reply audio could not be played: unreadable bytes or an output that would not start.
class AudioPlaybackError : public std::exception
{
public:
    explicit AudioPlaybackError(QString description)
        : m_description(std::move(description)), m_what(m_description.toUtf8())
    {
    }

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

} // namespace orvanta
