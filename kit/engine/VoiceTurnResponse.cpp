#include "engine/VoiceTurnResponse.h"

#include "json/JsonReader.h"

#include <QCborArray>
#include <QCborMap>

#include <charconv>
#include <cmath>

namespace orvanta {

namespace {

// Keys that may carry the answer, in order of preference.
const char16_t *const answerKeys[] = {u"answer", u"response", u"text", u"content", u"output", u"message", u"error"};

class TolerantReader
{
public:
    explicit TolerantReader(const QCborValue &root)
        : m_map(root.isMap() ? root.toMap() : QCborMap())
    {
    }

    QCborValue value(const char16_t *key) const { return m_map.value(QString::fromUtf16(key)); }

    std::optional<QString> text(const char16_t *key) const
    {
        const QCborValue v = value(key);
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }

private:
    QCborMap m_map;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString statusFrom(const TolerantReader &reader)
{
    if (auto status = reader.text(u"status"))
        return *status;
    const QCborValue status = reader.value(u"status");
    if (status.isFalse())
        return QStringLiteral("error");
    return QStringLiteral("ok");
}

std::optional<QString> answerFrom(const TolerantReader &reader)
{
    for (const char16_t *key : answerKeys) {
        if (auto text = reader.text(key); text && !text->isEmpty())
            return text;
    }
    // An empty "answer" is still an answer, not a missing one.
    return reader.text(u"answer");
}

QStringList sourcesFrom(const TolerantReader &reader)
{
    const QCborValue sources = reader.value(u"sources");
    if (sources.isArray()) {
        QStringList list;
        for (const QCborValue &element : sources.toArray()) {
            if (!element.isString())
                return {};   // not a list of texts at all
            list.append(element.toString());
        }
        return list;
    }
    if (sources.isString()) {
        // Some builds send "a.pdf, b.pdf": pieces with no characters are dropped, a piece made
        // only of blanks is kept as an empty entry.
        QStringList list;
        const QStringList pieces = sources.toString().split(QLatin1Char(','));
        for (const QString &piece : pieces) {
            if (!piece.isEmpty())
                list.append(trimBlanks(piece));
        }
        return list;
    }
    return {};
}

bool spokenFrom(const TolerantReader &reader)
{
    const QCborValue spoken = reader.value(u"spoken");
    if (spoken.isBool())
        return spoken.toBool();
    if (spoken.isInteger())
        return spoken.toInteger() != 0;
    return false;
}

// "850", "850ms", "850 ms": the unit is dropped and the rest must be one number in the C
// locale. A text that reads as infinity or NaN ("inf", "1e999") gives no latency, since such a
// value could never be written back as JSON.
std::optional<double> latencyFromText(const QString &text)
{
    QString rest = text;
    rest.remove(QStringLiteral("ms"));
    rest = trimBlanks(rest);
    QByteArray bytes = rest.toUtf8();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || bytes.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> latencyFrom(const TolerantReader &reader)
{
    const QCborValue latency = reader.value(u"latency_ms");
    if (latency.isInteger())
        return double(latency.toInteger());
    if (latency.isDouble()) {
        // 1e999 reads as infinity: no latency, as for the same number written as text.
        const double value = latency.toDouble();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    if (latency.isString())
        return latencyFromText(latency.toString());
    return std::nullopt;
}

} // namespace

VoiceTurnResponse VoiceTurnResponse::fromJsonValue(const QCborValue &root)
{
    const TolerantReader reader(root);
    VoiceTurnResponse response;
    response.status = statusFrom(reader);
    response.sessionId = reader.text(u"session_id");
    response.transcription = reader.text(u"transcription");
    response.answer = answerFrom(reader);
    response.sources = sourcesFrom(reader);
    response.spoken = spokenFrom(reader);
    response.latencyMs = latencyFrom(reader);
    response.action = reader.text(u"action");
    if (std::optional<QString> audio = reader.text(u"audio_base64"))
        response.audioBase64 = audio->toUtf8();
    return response;
}

VoiceTurnResponse VoiceTurnResponse::fromJson(const QByteArray &text)
{
    std::optional<QByteArray> audio;
    JsonReader reader(text, JsonNumbers::outOfRangeKept);
    VoiceTurnResponse response = fromJsonValue(reader.readWholeTakingRootString(u"audio_base64", audio));
    response.audioBase64 = std::move(audio);
    return response;
}

QCborValue VoiceTurnResponse::toJsonValue() const
{
    JsonObjectBuilder builder;
    builder.set(QStringLiteral("status"), status);
    builder.setOptional(QStringLiteral("session_id"), sessionId);
    builder.setOptional(QStringLiteral("transcription"), transcription);
    builder.setOptional(QStringLiteral("answer"), answer);
    builder.setOptional(QStringLiteral("sources"), sources);
    builder.setOptional(QStringLiteral("spoken"), spoken);
    builder.setOptional(QStringLiteral("latency_ms"), latencyMs);
    builder.setOptional(QStringLiteral("action"), action);
    if (audioBase64)
        builder.set(QStringLiteral("audio_base64"), QString::fromUtf8(*audioBase64));
    return builder.map();
}

} // namespace orvanta
