#include "engine/KavrinError.h"

#include "log/PIIScrubber.h"

namespace orvanta {

KavrinError::KavrinError(Kind kind)
    : m_kind(kind)
{
}

KavrinError KavrinError::http(qint64 code, QString body)
{
    KavrinError error(Kind::http);
    error.m_code = code;
    error.m_body = std::move(body);
    error.describe();
    return error;
}

KavrinError KavrinError::decoding(DecodingError decodingError)
{
    KavrinError error(Kind::decoding);
    error.m_decoding = std::move(decodingError);
    error.describe();
    return error;
}

KavrinError KavrinError::transport(QNetworkReply::NetworkError networkError, QString localizedDescription)
{
    KavrinError error(Kind::transport);
    error.m_networkError = networkError;
    error.m_transportDescription = std::move(localizedDescription);
    error.describe();
    return error;
}

KavrinError KavrinError::badURL()
{
    KavrinError error(Kind::badURL);
    error.describe();
    return error;
}

KavrinError KavrinError::tooLarge(qint64 byteLimit)
{
    KavrinError error(Kind::tooLarge);
    error.m_byteLimit = byteLimit;
    error.describe();
    return error;
}

namespace {

// A limit as people read it: "256 MiB", "64 KiB", else in bytes.
QString byteSize(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1024 * kib;
    if (bytes > 0 && bytes % mib == 0)
        return QString::number(bytes / mib) + QStringLiteral(" MiB");
    if (bytes > 0 && bytes % kib == 0)
        return QString::number(bytes / kib) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace

// Worked out once: the body may be long and the scrubber is not free, while the description
// is read by every log line and by what().
void KavrinError::describe()
{
    switch (m_kind) {
    case Kind::http:
        m_description = QStringLiteral("HTTP ") + QString::number(m_code) + QStringLiteral(": ")
            + PIIScrubber::scrub(m_body);
        break;
    case Kind::decoding:
        m_description = QStringLiteral("Respuesta no interpretada: ") + m_decoding->localizedDescription();
        break;
    case Kind::transport:
        m_description = m_transportDescription;
        break;
    case Kind::badURL:
        m_description = QStringLiteral("URL del motor local inválida");
        break;
    case Kind::tooLarge:
        m_description = QStringLiteral("Respuesta demasiado grande: más de ") + byteSize(m_byteLimit);
        break;
    }
    m_what = m_description.toUtf8();
}

} // namespace orvanta
