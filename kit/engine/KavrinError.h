#pragma once

#include "json/DecodingError.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>

namespace orvanta {

// The error every engine operation throws. Its description is the Spanish text shown and
// logged whatever the interface language; `what()` is the same text in UTF-8.
class KavrinError : public std::exception
{
public:
    enum class Kind { http, decoding, transport, badURL, tooLarge };

    // The engine answered outside 200–299; `body` is the reply body as text, kept unscrubbed
    // (only the description scrubs it).
    static KavrinError http(qint64 code, QString body);
    // The reply did not decode into the expected record.
    static KavrinError decoding(DecodingError error);
    // The request failed on the way: no connection, time-out, cancellation. The description is
    // the network layer's own text (QNetworkReply::errorString()).
    static KavrinError transport(QNetworkReply::NetworkError error, QString localizedDescription);
    // No request URL could be formed.
    static KavrinError badURL();
    // The reply passed the most the client takes for its kind of request (`byteLimit` bytes)
    // and was dropped as it arrived: the engine is not at fault, the answer was not read.
    static KavrinError tooLarge(qint64 byteLimit);

    Kind kind() const { return m_kind; }

    qint64 code() const { return m_code; }                                          // http
    const QString &body() const { return m_body; }                                  // http
    const std::optional<DecodingError> &decodingError() const { return m_decoding; } // decoding
    QNetworkReply::NetworkError networkError() const { return m_networkError; }    // transport
    const QString &transportDescription() const { return m_transportDescription; } // transport
    qint64 byteLimit() const { return m_byteLimit; }                                // tooLarge

    // "HTTP 404: …", "Respuesta no interpretada: …", the transport failure's text,
    // "URL del motor local inválida", or "Respuesta demasiado grande: más de 256 MiB". Never
    // empty but for a transport failure without a text.
    const QString &errorDescription() const { return m_description; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    explicit KavrinError(Kind kind);
    void describe();

    Kind m_kind;
    qint64 m_code = 0;
    QString m_body;
    std::optional<DecodingError> m_decoding;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    QString m_transportDescription;
    qint64 m_byteLimit = 0;
    QString m_description;
    QByteArray m_what;
};

} // namespace orvanta
