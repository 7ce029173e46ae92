#include "json/Json.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>

#include <limits>

using namespace orvanta;

namespace {

// A small record described by a field table, as the app's records are.
enum class Mood { calm, busy };

struct Sample
{
    QString name;
    std::optional<qint64> count;
    std::optional<double> ratio;
    std::optional<bool> flag;
    std::optional<QStringList> tags;
    std::optional<Mood> mood;

    static constexpr auto jsonFields()
    {
        return std::tuple{
            jsonField(u"name", &Sample::name),
            jsonField(u"count", &Sample::count),
            jsonField(u"ratio", &Sample::ratio),
            jsonField(u"flag", &Sample::flag),
            jsonField(u"tags", &Sample::tags),
            jsonField(u"mood", &Sample::mood),
        };
    }
    bool operator==(const Sample &) const = default;
};

struct Outer
{
    QList<Sample> items;
    std::optional<Sample> first;
    static constexpr auto jsonFields()
    {
        return std::tuple{jsonField(u"items", &Outer::items), jsonField(u"first", &Outer::first)};
    }
    bool operator==(const Outer &) const = default;
};

} // namespace

template<>
struct orvanta::JsonEnumCases<Mood>
{
    static QString typeName() { return QStringLiteral("Mood"); }
    static QList<QPair<Mood, QString>> cases() { return {{Mood::calm, "calm"}, {Mood::busy, "busy"}}; }
};

namespace {

TEST(JsonParse, IntegersAndDoublesAreToldApartByTheirText)
{
    const QCborArray values = Json::parse("[1, 1.0, 1e2, -0, 9223372036854775807, 9223372036854775808, 2.5]").toArray();
    const QCborValue::Type expected[] = {QCborValue::Integer, QCborValue::Double, QCborValue::Double, QCborValue::Integer,
                                         QCborValue::Integer, QCborValue::Double, QCborValue::Double};
    ASSERT_EQ(values.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(values.at(i).type(), expected[i]) << "element " << i;
    EXPECT_EQ(values.at(4).toInteger(), std::numeric_limits<qint64>::max());
}

TEST(JsonParse, AcceptsBareScalarsStringsAndByteOrderMark)
{
    EXPECT_EQ(Json::parse("\"hi\"").toString(), QStringLiteral("hi"));
    EXPECT_EQ(Json::parse(" 42 ").toInteger(), 42);
    EXPECT_TRUE(Json::parse("null").isNull());
    EXPECT_EQ(Json::parse("\xEF\xBB\xBF{\"a\":true}").toMap().value("a").toBool(), true);
    EXPECT_EQ(Json::parse(R"("caf\u00e9 \ud83d\ude00 \n\"/")").toString(), QStringLiteral("café 😀 \n\"/"));
    EXPECT_EQ(Json::parse("\"señal\"").toString(), QStringLiteral("señal"));
}

TEST(JsonParse, MalformedTextIsDataCorruptedAtTheRoot)
{
    for (const char *text : {"", "   ", "{", "[1,]", "{\"a\" 1}", "tru", "01", "1.", "\"unterminated", "[1] [2]",
                             "\"bad\xff utf8\"", "{'a':1}", "Hola", "1e999"}) {
        try {
            Json::parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted) << text;
            EXPECT_TRUE(e.formatted().startsWith("dataCorrupted at '': ")) << e.formatted().toStdString();
        }
    }
}

TEST(JsonParse, NumbersBeyondADoubleAreKeptOnlyWhenAsked)
{
    const QByteArray huge = "1" + QByteArray(400, '0');
    const QByteArray tiny = "0." + QByteArray(400, '0') + "1";
    const struct
    {
        QByteArray text;
        double value;
    } cases[] = {
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"0.001e312", std::numeric_limits<double>::infinity()},
        {huge, std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
        {"-25e-400", -0.0},
        {tiny, 0.0},
        {"1e308", 1e308},
    };
    for (const auto &c : cases) {
        const QCborValue value = Json::parse(c.text, JsonNumbers::outOfRangeKept);
        ASSERT_TRUE(value.isDouble()) << c.text.toStdString();
        EXPECT_EQ(value.toDouble(), c.value) << c.text.toStdString();
        EXPECT_EQ(std::signbit(value.toDouble()), std::signbit(c.value)) << c.text.toStdString();
        if (c.text != "1e308") {
            EXPECT_THROW(Json::parse(c.text), DecodingError) << c.text.toStdString();
        }
    }
}

TEST(JsonWrite, DoublesStayDoublesAndNonFiniteNumbersAreRefused)
{
    QCborMap map;
    map.insert(QStringLiteral("i"), qint64(1));
    map.insert(QStringLiteral("d"), 1.0);
    map.insert(QStringLiteral("f"), 0.1);
    map.insert(QStringLiteral("s"), QStringLiteral("a\"b\\c\n\u0001/é"));
    EXPECT_EQ(Json::write(map), QByteArray(R"({"i":1,"d":1.0,"f":0.1,"s":"a\"b\\c\n\u0001/é"})"));
    EXPECT_EQ(Json::parse(Json::write(map)).toMap(), map);

    QCborMap bad;
    bad.insert(QStringLiteral("list"), QCborArray{1.0, std::numeric_limits<double>::infinity()});
    try {
        Json::write(bad);
        ADD_FAILURE() << "wrote infinity";
    } catch (const EncodingError &e) {
        EXPECT_EQ(e.formatted(), QStringLiteral("invalidValue at 'list.Index 1': Unable to encode Double.infinity directly in JSON."));
    }
    EXPECT_THROW(Json::write(QCborValue(std::numeric_limits<double>::quiet_NaN())), EncodingError);
}

TEST(JsonWrite, PrettySortedKeysAreInCodePointOrder)
{
    // As UTF-16 code units the emoji (a surrogate pair) would sort before U+E000 and U+FFFD.
    const QCborMap map{{QStringLiteral("\uFFFD"), 1}, {QStringLiteral("😀"), 2}, {QStringLiteral("\uE000"), 3},
                       {QStringLiteral("z"), 4}, {QStringLiteral("é"), 5}};
    EXPECT_EQ(QString::fromUtf8(Json::write(map, JsonStyle::prettySorted)),
              QStringLiteral("{\n  \"z\" : 4,\n  \"é\" : 5,\n  \"\uE000\" : 3,\n  \"\uFFFD\" : 1,\n  \"😀\" : 2\n}"));
}

TEST(JsonWrite, PrettySortedOrdersKeysAtEveryLevel)
{
    QCborMap inner{{"b", 2}, {"a", 1}};
    QCborMap root{{"z", inner}, {"m", QCborArray{}}, {"a", QCborMap{}}};
    EXPECT_EQ(Json::write(root, JsonStyle::prettySorted),
              QByteArray("{\n  \"a\" : {},\n  \"m\" : [],\n  \"z\" : {\n    \"a\" : 1,\n    \"b\" : 2\n  }\n}"));
}

TEST(JsonRecord, RoundTripsAndOmitsAbsentFields)
{
    Sample full{"a", 3, 0.5, true, QStringList{"x", "y"}, Mood::busy};
    EXPECT_EQ(Json::decode<Sample>(Json::encode(full)), full);
    EXPECT_EQ(Json::encode(Sample{"only", {}, {}, {}, {}, {}}), QByteArray(R"({"name":"only"})"));
}

TEST(JsonRecord, AbsentAndNullReadAsNothingButEmptyListIsAValue)
{
    const Sample s = Json::decode<Sample>(R"({"name":"n","count":null,"tags":[],"unknown":{"deep":[1,2]}})");
    EXPECT_EQ(s.count, std::nullopt);
    EXPECT_EQ(s.ratio, std::nullopt);
    EXPECT_EQ(s.tags, QStringList{});
}

struct FailureCase
{
    const char *json;
    const char *formatted;
};

TEST(JsonRecord, FailuresNameTheTypeAndThePath)
{
    const FailureCase cases[] = {
        {R"({})", "keyNotFound('name') at '': No value associated with key \"name\"."},
        {R"({"name":null})", "valueNotFound(String) at 'name': Expected String value but found null instead."},
        {R"({"name":5})", "typeMismatch(String) at 'name': Expected to decode String but found a number instead."},
        {R"({"name":"n","count":1.0})",
         "typeMismatch(Int) at 'count': Expected to decode Int but found a number with a fraction or an exponent instead."},
        {R"({"name":"n","count":"1"})", "typeMismatch(Int) at 'count': Expected to decode Int but found a string instead."},
        {R"({"name":"n","count":-100000000000000000000})",
         "dataCorrupted at 'count': Parsed JSON number <-100000000000000000000> does not fit in Int."},
        {R"({"name":"n","flag":1})", "typeMismatch(Bool) at 'flag': Expected to decode Bool but found a number instead."},
        {R"({"name":"n","tags":["a",2]})",
         "typeMismatch(String) at 'tags.Index 1': Expected to decode String but found a number instead."},
        {R"({"name":"n","mood":"angry"})", "dataCorrupted at 'mood': Cannot initialize Mood from invalid String value angry"},
        {R"([1])", "typeMismatch(Dictionary<String, Any>) at '': Expected to decode Dictionary<String, Any> but found an array instead."},
    };
    for (const FailureCase &c : cases) {
        try {
            Json::decode<Sample>(c.json);
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.formatted().toStdString(), std::string(c.formatted)) << c.json;
        }
    }
}

TEST(JsonRecord, IntegersAreAcceptedWhereADoubleIsExpected)
{
    EXPECT_EQ(Json::decode<Sample>(R"({"name":"n","ratio":2})").ratio, 2.0);
}

TEST(JsonRecord, ANestedElementFailsTheWholeRecordWithItsIndexInThePath)
{
    try {
        Json::decode<Outer>(R"({"items":[{"name":"a"},{"count":1}]})");
        ADD_FAILURE();
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.formatted(), QStringLiteral("keyNotFound('name') at 'items.Index 1': No value associated with key \"name\"."));
        EXPECT_EQ(e.localizedDescription(), QStringLiteral("The data couldn’t be read because it is missing."));
    }
    const Outer outer = Json::decode<Outer>(R"({"items":[{"name":"a"}],"first":{"name":"b","mood":"calm"}})");
    EXPECT_EQ(outer.first->mood, Mood::calm);
}

TEST(JsonTypes, DatesAreWholeSecondUtcAndUuidsUpperCase)
{
    const QDateTime date = QDateTime::fromString("2026-03-05T15:07:09+01:00", Qt::ISODate);
    EXPECT_EQ(Json::encode(date), QByteArray("\"2026-03-05T14:07:09Z\""));
    EXPECT_EQ(Json::decode<QDateTime>("\"2026-03-05T14:07:09Z\""), date);
    EXPECT_THROW(Json::decode<QDateTime>("\"2026-03-05 14:07\""), DecodingError);
    EXPECT_THROW(Json::decode<QDateTime>("\"2026-03-05T14:07:09\""), DecodingError);

    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(Json::encode(id), QByteArray("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
    EXPECT_EQ(Json::decode<QUuid>("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), id);
    EXPECT_THROW(Json::decode<QUuid>("\"not-a-uuid\""), DecodingError);
}

// The form this layer writes is read without Qt's general parser, with the same results.
TEST(JsonTypes, DatesInTheWrittenFormReadAsQtReadsThem)
{
    for (const char *text : {"2026-03-05T14:07:09Z", "2024-02-29T23:59:59Z", "2026-02-29T10:00:00Z", "2026-03-05T24:00:00Z",
                             "2026-03-05T14:07:60Z", "2026-03-05T14:60:09Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                             "0000-01-01T00:00:00Z", "2026-13-05T14:07:09Z", "2026-03-05T14:07:0aZ", "2026-03-05t14:07:09Z"}) {
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
        const std::optional<QDateTime> read = JsonCoding<QDateTime>::fromText(QString::fromLatin1(text));
        ASSERT_EQ(read.has_value(), qt.isValid()) << text;
        if (read) {
            EXPECT_EQ(*read, qt) << text;
            EXPECT_EQ(read->timeSpec(), Qt::UTC) << text;
        }
    }
}

TEST(JsonTypes, AnInvalidDateIsRefusedWithItsPath)
{
    const struct
    {
        QByteArray (*encode)();
        const char *formatted;
    } cases[] = {
        {[] { return Json::encode(QDateTime()); }, "invalidValue at '': Unable to encode an invalid date."},
        {[] { return Json::encode(QList<QDateTime>{QDateTime::currentDateTimeUtc(), QDateTime()}); },
         "invalidValue at 'Index 1': Unable to encode an invalid date."},
        {[] { return Json::encode(QMap<QString, QList<QDateTime>>{{QStringLiteral("/a.pdf"), {QDateTime()}}}); },
         "invalidValue at '/a.pdf.Index 0': Unable to encode an invalid date."},
    };
    for (const auto &c : cases) {
        try {
            c.encode();
            ADD_FAILURE() << "encoded " << c.formatted;
        } catch (const EncodingError &e) {
            EXPECT_EQ(e.formatted().toStdString(), std::string(c.formatted));
        }
    }
}

TEST(JsonTypes, MapsOfTextRoundTrip)
{
    const QMap<QString, QString> tokens{{"A", "1"}, {"B", "2"}};
    EXPECT_EQ((Json::decode<QMap<QString, QString>>(Json::encode(tokens))), tokens);
    EXPECT_EQ(Json::encode(QMap<QString, QString>{}), QByteArray("{}"));
}

// Objects far larger than a record (a catalog of thousands of files) keep document order,
// value types and the last value of a repeated key, whatever their size.
TEST(JsonParse, LargeObjectsKeepOrderTypesAndTheLastOfARepeatedKey)
{
    for (const int size : {3, 33, 2000}) {
        SCOPED_TRACE(size);
        QByteArray text = "{";
        for (int i = size - 1; i >= 0; --i)
            text += "\"k" + QByteArray::number(i) + "\":" + (i % 2 ? "1.0" : QByteArray::number(i)) + ",";
        text += "\"k1\":\"again\",\"k0\":[null,true]}";
        const QCborMap map = Json::parse(text).toMap();
        ASSERT_EQ(map.size(), size);
        EXPECT_EQ(map.begin().key().toString(), QStringLiteral("k%1").arg(size - 1));
        EXPECT_EQ(map.value(QStringLiteral("k1")).toString(), QStringLiteral("again"));
        EXPECT_TRUE(map.value(QStringLiteral("k0")).isArray());
        EXPECT_TRUE(map.value(QStringLiteral("k2")).isInteger());
        if (size > 3) {
            EXPECT_TRUE(map.value(QStringLiteral("k3")).isDouble());
        }
        EXPECT_EQ((map.end() - 1).key().toString(), QStringLiteral("k0"));
    }
}

TEST(JsonTypes, LargeMapsRoundTripAndFailWithTheirPath)
{
    QMap<QString, qint64> sizes;
    for (int i = 0; i < 5000; ++i)
        sizes.insert(QStringLiteral("/docs/%1.pdf").arg(i), i);
    const QByteArray text = Json::encode(sizes, JsonStyle::prettySorted);
    EXPECT_EQ((Json::decode<QMap<QString, qint64>>(text)), sizes);
    try {
        Json::decode<QMap<QString, qint64>>(QByteArray(text).replace("\"/docs/4321.pdf\" : 4321", "\"/docs/4321.pdf\" : 1.5"));
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.codingPath(), QStringList{"/docs/4321.pdf"});
    }
}

} // namespace

// Strings are written as runs between their escapes: escapes at either end, side by side and
// alone, and text without any, come back as they were.
TEST(JsonWrite, StringsKeepEveryCharacterWhateverItsEscapes)
{
    const struct
    {
        QString text;
        QByteArray written;
    } cases[] = {
        {QString(), R"("")"},
        {QStringLiteral("plain words, ñandú 😀"), "\"plain words, ñandú 😀\""},
        {QStringLiteral("\"quoted\""), R"("\"quoted\"")"},
        {QStringLiteral("\t\r\b\f\n\\"), R"("\t\r\b\f\n\\")"},
        {QStringLiteral("a\u001fb\u0000c"), R"("a\u001fb\u0000c")"},
        {QStringLiteral("x").repeated(100000) + u'\n', "\"" + QByteArray(100000, 'x') + "\\n\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Json::write(QCborValue(c.text)), c.written) << c.text.left(40).toStdString();
        EXPECT_EQ(Json::parse(c.written).toString(), c.text);
    }
}
