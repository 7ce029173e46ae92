#include "engine/KavrinError.h"

#include "json/Json.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvanta;

namespace {

DecodingError decodingErrorFor(const QByteArray &json)
{
    try {
        Json::decode<QMap<QString, qint64>>(json);
    } catch (const DecodingError &e) {
        return e;
    }
    throw std::logic_error("decoded");
}

struct DescriptionCase
{
    const char *name;
    KavrinError error;
    const char *description;
};

TEST(KavrinErrorDescription, IsTheSpanishTextOfEachCase)
{
    const DescriptionCase cases[] = {
        {"http_empty_body", KavrinError::http(404, QString()), "HTTP 404: "},
        {"http_plain_body", KavrinError::http(503, QStringLiteral("starting")), "HTTP 503: starting"},
        {"http_body_is_scrubbed",
         KavrinError::http(500, QStringLiteral("{\"error\":\"cannot read /home/ana/Documentos/nómina.pdf for ana@example.com\"}")),
         "HTTP 500: {\"error\":\"cannot read [LOCAL_PATH] for [REDACTED_EMAIL]\"}"},
        {"http_negative_code", KavrinError::http(-1, QStringLiteral("x")), "HTTP -1: x"},
        {"decoding_missing_key", KavrinError::decoding(decodingErrorFor(R"({"a":null})")),
         "Respuesta no interpretada: The data couldn’t be read because it is missing."},
        {"decoding_wrong_type", KavrinError::decoding(decodingErrorFor(R"({"a":1.5})")),
         "Respuesta no interpretada: The data couldn’t be read because it isn’t in the correct format."},
        {"decoding_not_json", KavrinError::decoding(decodingErrorFor("<html>")),
         "Respuesta no interpretada: The data couldn’t be read because it isn’t in the correct format."},
        {"transport_unchanged",
         KavrinError::transport(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")),
         "Connection refused"},
        {"transport_cancelled", KavrinError::transport(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")),
         "Operation canceled"},
        {"bad_url", KavrinError::badURL(), "URL del motor local inválida"},
        {"too_large_mib", KavrinError::tooLarge(256 * 1024 * 1024), "Respuesta demasiado grande: más de 256 MiB"},
        {"too_large_kib", KavrinError::tooLarge(64 * 1024), "Respuesta demasiado grande: más de 64 KiB"},
        {"too_large_bytes", KavrinError::tooLarge(1000), "Respuesta demasiado grande: más de 1000 bytes"},
    };
    for (const DescriptionCase &c : cases) {
        EXPECT_EQ(c.error.errorDescription().toStdString(), std::string(c.description)) << c.name;
        EXPECT_STREQ(c.error.what(), c.description) << c.name;
    }
}

TEST(KavrinErrorPayload, KeepsWhatItWasMadeOf)
{
    const KavrinError http = KavrinError::http(500, QStringLiteral("ana@example.com"));
    EXPECT_EQ(http.kind(), KavrinError::Kind::http);
    EXPECT_EQ(http.code(), 500);
    EXPECT_EQ(http.body(), QStringLiteral("ana@example.com")) << "only the description is scrubbed";

    const DecodingError cause = decodingErrorFor(R"({"a":"x"})");
    const KavrinError decoding = KavrinError::decoding(cause);
    EXPECT_EQ(decoding.kind(), KavrinError::Kind::decoding);
    ASSERT_TRUE(decoding.decodingError().has_value());
    EXPECT_EQ(*decoding.decodingError(), cause);
    EXPECT_EQ(decoding.decodingError()->formatted(),
              QStringLiteral("typeMismatch(Int) at 'a': Expected to decode Int but found a string instead."));

    const KavrinError transport = KavrinError::transport(QNetworkReply::TimeoutError, QStringLiteral("Socket operation timed out"));
    EXPECT_EQ(transport.kind(), KavrinError::Kind::transport);
    EXPECT_EQ(transport.networkError(), QNetworkReply::TimeoutError);
    EXPECT_EQ(transport.transportDescription(), QStringLiteral("Socket operation timed out"));

    const KavrinError tooLarge = KavrinError::tooLarge(8 * 1024 * 1024);
    EXPECT_EQ(tooLarge.kind(), KavrinError::Kind::tooLarge);
    EXPECT_EQ(tooLarge.byteLimit(), 8 * 1024 * 1024);
    EXPECT_FALSE(tooLarge.decodingError().has_value());

    EXPECT_EQ(KavrinError::badURL().kind(), KavrinError::Kind::badURL);
    EXPECT_FALSE(KavrinError::badURL().decodingError().has_value());
}

TEST(KavrinErrorPayload, IsThrownAndCaughtAsAStandardException)
{
    try {
        throw KavrinError::http(418, QStringLiteral("teapot"));
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "HTTP 418: teapot");
        const auto *error = dynamic_cast<const KavrinError *>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), 418);
    }
}

} // namespace
