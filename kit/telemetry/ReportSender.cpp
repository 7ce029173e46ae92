#include "telemetry/ReportSender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace orvanta {

ReportSender::ReportSender(ReportLimits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
}

ReportSender::~ReportSender()
{
    // Dropped, not reported: nobody is left to care, and the app is usually quitting.
    const QSet<QNetworkReply *> inFlight = std::exchange(m_inFlight, {});
    for (QNetworkReply *reply : inFlight) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

bool ReportSender::isUsableEndpoint(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

QNetworkAccessManager *ReportSender::manager()
{
    // Made here rather than in the constructor, so it is born on the thread that sends.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    return m_manager;
}

void ReportSender::post(QNetworkRequest request, const QByteArray &body, Done done)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_limits.idle.count()));

    QNetworkReply *reply = manager()->post(request, body);
    m_inFlight.insert(reply);

    // The idle limit alone would let a receiver that trickles bytes hold a report for ever.
    auto timedOut = std::make_shared<bool>(false);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start(m_limits.total);

    connect(reply, &QNetworkReply::finished, this, [this, reply, timedOut, done = std::move(done)] {
        m_inFlight.remove(reply);
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*timedOut)
            done(ReportOutcome::failed, QStringLiteral("no answer within %1 ms").arg(m_limits.total.count()));
        else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            done(ReportOutcome::sent, QStringLiteral("HTTP %1").arg(status));
        else if (status > 0)
            done(ReportOutcome::failed, QStringLiteral("HTTP %1").arg(status));
        else
            done(ReportOutcome::failed, reply->errorString());
    });
}

} // namespace orvanta
