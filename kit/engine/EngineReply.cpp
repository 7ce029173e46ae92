#include "engine/EngineReply.h"

#include "engine/KavrinError.h"

#include <QNetworkReply>
#include <QStringDecoder>

namespace orvanta {

bool EngineReply::failedInTransit(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    if (status(reply) < 0)
        return true;
    // A status arrived. Qt turns it into an error of its own: from 200 on (400 →
    // ProtocolInvalidOperationError, 503 → ServiceUnavailableError), and 407 into
    // ProxyAuthenticationRequiredError among the proxy failures below 200. Those are answers.
    // Any other error after a status (the connection dropped mid-body, the idle timeout, an
    // abort) is a failure in transit.
    return error < QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProxyAuthenticationRequiredError;
}

namespace {

// The body length the reply announced, when it counts the bytes Qt hands on.
std::optional<qint64> countedLength(const QNetworkReply &reply)
{
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || announced < 0)
        return std::nullopt;
    // The length of a compressed body counts its compressed bytes, not the ones Qt hands on.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return announced;
}

} // namespace

std::optional<QString> EngineReply::cutShort(const QNetworkReply &reply, qint64 received)
{
    const std::optional<qint64> announced = countedLength(reply);
    if (!announced || received == *announced)
        return std::nullopt;
    return QStringLiteral("The reply ended after %1 of %2 bytes").arg(received).arg(*announced);
}

bool EngineReply::wholeByLength(const QNetworkReply &reply, qint64 received)
{
    const std::optional<qint64> announced = countedLength(reply);
    return announced && received == *announced;
}

int EngineReply::status(const QNetworkReply &reply)
{
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return code.isValid() ? code.toInt() : -1;
}

void EngineReply::validate(int status, const QByteArray &body)
{
    if (status == -1 || (status >= 200 && status <= 299))
        return;
    throw KavrinError::http(status, strictUtf8(body).value_or(QString()));
}

void EngineReply::boundReadBuffer(QNetworkReply &reply, qint64 bytes)
{
    // Qt 6.4 passes the size on to the connection that reads the reply only once the request
    // has started there, and a request with a body starts on the next turn of the event loop:
    // a size set before is lost, and the reply would flood in unbounded until one set later
    // arrives. So it is set now (a request without a body has started), on that next turn
    // (before anything can have come), and once more when the request has gone out.
    // The reply is the context of both: neither runs once it is gone.
    const auto set = [&reply, bytes] { reply.setReadBufferSize(bytes); };
    set();
    QMetaObject::invokeMethod(&reply, set, Qt::QueuedConnection);
    QObject::connect(&reply, &QNetworkReply::requestSent, &reply, set);
}

std::optional<QString> EngineReply::strictUtf8(QByteArrayView bytes)
{
    // A leading byte-order mark is not part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void EngineReply::DeleteLater::operator()(QNetworkReply *reply) const
{
    reply->deleteLater();
}

} // namespace orvanta
