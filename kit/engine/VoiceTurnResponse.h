#pragma once

#include "json/JsonCoding.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvanta {

// Reply of a voice turn. Decoding is tolerant: any well-formed JSON text becomes a reply (the
// engine's builds disagree on key names and types), and afterwards `sources` and `spoken`
// always hold a value. They are optional because a reply salvaged from plain text is built
// directly, with both left absent.
struct VoiceTurnResponse
{
    QString status;
    std::optional<QString> sessionId;
    std::optional<QString> transcription;
    std::optional<QString> answer;
    std::optional<QStringList> sources;
    std::optional<bool> spoken;
    std::optional<double> latencyMs;
    std::optional<QString> action;
    // The text under "audio_base64" in UTF-8 (Base64 is ASCII): a long spoken answer is
    // hundreds of megabytes of it, twice that as a QString.
    std::optional<QByteArray> audioBase64;

    // Never fails: a null or a value of another type reads as nothing, and a root that is not
    // an object (an array, a bare scalar) reads as an empty reply.
    static VoiceTurnResponse fromJsonValue(const QCborValue &root);
    // The same from the JSON text, failing only where Json::parse would. The audio's text is
    // taken straight from the JSON text, without a QString or a QCborValue of it.
    static VoiceTurnResponse fromJson(const QByteArray &text);

    // The nine keys of the record; absent fields are left out, and the alternative answer keys
    // the decoder accepts are never written.
    QCborValue toJsonValue() const;

    bool operator==(const VoiceTurnResponse &) const = default;
};

template<>
struct JsonCoding<VoiceTurnResponse>
{
    static constexpr bool tolerant = true;
    static VoiceTurnResponse decode(const JsonNode &node) { return VoiceTurnResponse::fromJsonValue(node.value()); }
    static VoiceTurnResponse decodeText(const QByteArray &text) { return VoiceTurnResponse::fromJson(text); }
    static QCborValue encode(const VoiceTurnResponse &value) { return value.toJsonValue(); }
};

} // namespace orvanta
