#pragma once

#include "json/DecodingError.h"
#include "json/JsonCoding.h"

#include <QByteArray>
#include <QCborValue>

namespace orvanta {

enum class JsonStyle {
    compact,        // no white space, keys in the order they were set
    prettySorted,   // two-space indentation, keys in plain string (code-point) order at every level
};

enum class JsonNumbers {
    strict,          // a number beyond a double's range fails the text
    outOfRangeKept,  // ... reads as an infinite double (too large) or zero (too small)
};

// The one JSON layer of the app. Qt's reader cannot tell 1 from 1.0 and its writer turns NaN
// into null, so text is read and written here: a number written without fraction or exponent
// that fits 64 bits becomes an integer, every other number a double; doubles are always
// written so that they read back as doubles ("1.0"), and a non-finite one is refused.
class Json
{
public:
    Json() = delete;

    // Any JSON value may stand at the top (objects, arrays and bare scalars alike); a leading
    // UTF-8 byte-order mark is skipped. Throws DecodingError (dataCorrupted at '') otherwise.
    static QCborValue parse(const QByteArray &text, JsonNumbers numbers = JsonNumbers::strict);

    // Throws EncodingError for a non-finite double, or for a value JSON has no form for.
    static QByteArray write(const QCborValue &value, JsonStyle style = JsonStyle::compact);

    // A coding that reads every well-formed text (`static constexpr bool tolerant = true`) also
    // gets the numbers beyond a double's range.
    // A coding that reads the text itself (`static T decodeText(const QByteArray &)`, for a
    // record whose members can be too large to build as values first) is used as it is.
    template<typename T>
    static T decode(const QByteArray &text)
    {
        if constexpr (requires { JsonCoding<T>::decodeText(text); })
            return JsonCoding<T>::decodeText(text);
        constexpr bool tolerant = requires { requires JsonCoding<T>::tolerant; };
        return JsonCoding<T>::decode(JsonNode(parse(text, tolerant ? JsonNumbers::outOfRangeKept : JsonNumbers::strict), {}));
    }

    template<typename T>
    static QByteArray encode(const T &value, JsonStyle style = JsonStyle::compact)
    {
        return write(JsonCoding<T>::encode(value), style);
    }
};

} // namespace orvanta
