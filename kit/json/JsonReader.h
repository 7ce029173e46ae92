#pragma once

#include "json/DecodingError.h"
#include "json/Json.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace orvanta {

// The JSON grammar of the app's one JSON layer, read front to back. Json::parse builds a whole
// value with it; a reader of a large file of known shape (the vault catalog) can instead walk
// the objects member by member and build its records straight from the text, in one pass.
// Every value read here means what Json::parse would make of it. A text that is not JSON
// throws DecodingError (dataCorrupted at '') wherever the reading stands.
class JsonReader
{
public:
    // A leading UTF-8 byte-order mark is skipped.
    explicit JsonReader(const QByteArray &text, JsonNumbers numbers = JsonNumbers::strict);

    enum class Token { object, array, string, number, boolean, null };
    // What the next value begins with, after any white space.
    Token peek();

    // The next value whole, as Json::parse builds it.
    QCborValue readValue();
    // Only white space may follow the last value read.
    void finish();

    // The whole text as readValue() and finish() read it (the same value, the same failures),
    // except that when the root is an object, its members named `key` are left out of the value,
    // and the text of the last one, when it is a string, is handed to `taken` as UTF-8 without
    // ever being made a QString: a member that may be hundreds of megabytes of Base64 costs its
    // size once. `taken` is empty when there is no such member or the last is not a string.
    QCborValue readWholeTakingRootString(QStringView key, std::optional<QByteArray> &taken);

    // An object member by member: beginObject(), then nextKey() until it returns false, reading
    // each member's value in between.
    void beginObject();
    bool nextKey(QString &key);
    // The next value, which must be a string; `out` keeps its capacity across calls.
    void readString(QString &out);
    // The next value, which must be a number: an integer or a double, as Json::parse has it.
    QCborValue readNumber();

private:
    [[noreturn]] void fail(const QString &why) const;
    [[noreturn]] void failHere(const char *what) const;
    qsizetype offset() const;
    void skipSpace();
    bool consumeLiteral(const char *literal);
    QCborValue parseValue(int depth);
    QCborValue parseObject(int depth);
    QCborValue parseArray(int depth);
    static int hexValue(char c);
    char16_t parseHex4();
    void parseStringInto(QString &out);
    void parseStringInto(QByteArray &out);
    template<typename Out>
    void parseString(Out &out);
    QCborValue parseNumber();
    static double outOfRange(const char *begin, const char *end);

    const JsonNumbers m_numbers;
    const char *m_begin;
    const char *m_pos;
    const char *m_end;
    // The objects opened by beginObject and not yet ended: whether each is before its first member.
    std::vector<bool> m_open;
    // readWholeTakingRootString's member, while it reads.
    QStringView m_takenKey;
    std::optional<QByteArray> *m_taken = nullptr;
};

} // namespace orvanta
