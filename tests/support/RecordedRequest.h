#pragma once

#include "HttpHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>


namespace orvanta::test {

// One request as the test server received it, whole: the body is complete however many TCP
// segments or HTTP chunks it came in.
struct RecordedRequest
{
    QByteArray method;     // "GET", "POST", … exactly as sent
    QString path;          // as sent: percent-escapes kept, no query ("/api/mcp/servers/mi%20servidor")
    QString query;         // the text after "?", as sent; empty when there is none
    HttpHeaders headers;   // in arrival order, names as sent
    QByteArray body;       // de-chunked when it came with "Transfer-Encoding: chunked"
    QByteArray version;    // "HTTP/1.1"
    quint16 clientPort = 0; // the client's port: requests on one kept-alive connection share it

    // The first value of the header `name` (compared without case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The path with its percent-escapes decoded ("/api/mcp/servers/mi servidor").
    QString decodedPath() const;
    QUrlQuery queryItems() const;
    // The body read as a JSON object; empty when it is not one.
    QJsonObject jsonObject() const;
};

} // namespace orvanta::test
