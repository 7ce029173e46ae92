// The catalog's one-pass reader against the JSON layer's own decoding, on generated catalogs
// that mix good records with every way a record or the text around it can go wrong.
#include "vault/VaultCatalogStore.h"

#include "json/Json.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;

namespace {

std::optional<VaultCatalog> layerDecoding(const QByteArray &text)
{
    try {
        return Json::decode<VaultCatalog>(text);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// A record's members, each one of several forms: good, wrong in type, null, or odd but fine.
const QList<QList<QByteArray>> memberForms = {
    {R"("path":"/home/ana/Documents/a.pdf")", R"("path":"/home/ana/Documentos/caf\u00e9 \ud83d\ude00.md")",
     "\"path\":\"/home/ana/Documentos/caf\xC3\xA9.md\"", R"("path":"lone \ud800 half")", R"("path":7)",
     R"("path":null)", "\"path\":\"bad \xFF utf8\""},
    {R"("fileName":"a.pdf")", R"("fileName":"")", R"("fileName":["a"])", R"("fileName":{"x":1})"},
    {R"("fileSize":1000)", R"("fileSize":-0)", R"("fileSize":1000.0)", R"("fileSize":1e3)", R"("fileSize":"1000")",
     R"("fileSize":9223372036854775807)", R"("fileSize":9223372036854775808)", R"("fileSize":true)"},
    {R"("modificationDate":"2026-03-05T14:07:09Z")", R"("modificationDate":"2026-03-05T15:07:09+01:00")",
     R"("modificationDate":"2026-03-05T14:07:09.250Z")", R"("modificationDate":"2026-03-05T14:07:09z")",
     R"("modificationDate":"2026-03-05T24:00:00Z")", R"("modificationDate":"2026-02-30T14:07:09Z")",
     R"("modificationDate":"2026-03-05 14:07:09")", R"("modificationDate":"2026-03-05T14:07:09")",
     R"("modificationDate":"0000-01-01T00:00:00Z")", R"("modificationDate":"2026-03-05T14:07:60Z")",
     R"("modificationDate":1741183629)"},
    {R"("fileHash":"abab")", R"("fileHash":null)"},
    {R"("chunkCount":7)", R"("chunkCount":7.5)", R"("chunkCount":-3)"},
    {R"("indexedAt":"2026-03-05T14:08:09Z")", R"("indexedAt":"2026-13-05T14:08:09Z")", R"("indexedAt":"")"},
    {R"("status":"indexed")", R"("status":"pending")", R"("status":0)"},
};

// Members no record needs, which every reader must still read through.
const QList<QByteArray> extraMembers = {
    R"("note":{"deep":[1,2,{"x":null}],"s":"}"})", R"("tags":[])", R"("n":-1.5e-3)", R"("flag":false)",
};

QByteArray generatedRecord(QRandomGenerator &random)
{
    QList<QByteArray> members;
    for (const QList<QByteArray> &forms : memberForms) {
        const quint32 roll = random.bounded(20);
        if (roll == 0)
            continue;   // missing
        // Mostly the good form, so that whole catalogs often decode.
        members.append(roll < 14 ? forms.first() : forms.at(random.bounded(forms.size())));
        if (random.bounded(12) == 0)   // the same key again, later
            members.append(forms.at(random.bounded(forms.size())));
    }
    if (random.bounded(4) == 0)
        members.insert(random.bounded(members.size() + 1), extraMembers.at(random.bounded(extraMembers.size())));
    for (qsizetype i = members.size() - 1; i > 0 && random.bounded(3) == 0; --i)
        members.swapItemsAt(i, random.bounded(i + 1));
    const QByteArray separator = random.bounded(2) ? QByteArray(",") : QByteArray(" ,\n\t ");
    if (random.bounded(30) == 0)
        return R"(["not","a","record"])";
    return "{" + members.join(separator) + "}";
}

QByteArray generatedCatalog(QRandomGenerator &random)
{
    const QList<QByteArray> paths = {R"("/home/ana/Documents/a.pdf")", R"("/home/ana/Documents/b.md")",
                                     R"("/home/ana/Documents/caf\u00e9.txt")", R"("")"};
    QList<QByteArray> members;
    const int count = int(random.bounded(5));
    for (int i = 0; i < count; ++i)
        members.append(paths.at(random.bounded(paths.size())) + " : " + generatedRecord(random));
    QByteArray text = "{\n  " + members.join(",\n  ") + "\n}";
    switch (random.bounded(24)) {
    case 0: text = "\xEF\xBB\xBF" + text; break;     // byte-order mark
    case 1: text += " x"; break;                       // garbage after the value
    case 2: text.chop(2); break;                       // cut short
    case 3: text = "[" + text + "]"; break;           // not an object at the top
    case 4: text = "  " + text + "\n\n"; break;
    default: break;
    }
    return text;
}

TEST(CatalogDecoding, TheOnePassReaderAgreesWithTheJsonLayer)
{
    QRandomGenerator random(20261212);
    int decoded = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray text = generatedCatalog(random);
        const std::optional<VaultCatalog> expected = layerDecoding(text);
        ASSERT_EQ(VaultCatalogStore::decodeCatalog(text), expected) << text.toStdString();
        expected ? ++decoded : ++refused;
    }
    // Both outcomes are well represented.
    EXPECT_GT(decoded, 2000);
    EXPECT_GT(refused, 2000);
}

TEST(CatalogDecoding, ALargeCatalogReadsBackAsWritten)
{
    VaultCatalog catalog;
    const QDateTime when = QDateTime::fromString(QStringLiteral("2026-03-05T14:07:09Z"), Qt::ISODate);
    for (int i = 0; i < 3000; ++i) {
        const QString path = QStringLiteral("/home/ana/Documentos/Proyecto %1/informe-%2 ñ.pdf").arg(i / 100).arg(i);
        catalog.insert(path, VaultItemRecord{path, QStringLiteral("informe.pdf"), i, when.addSecs(i),
                                             QStringLiteral("ab").repeated(32), i % 9, when, QStringLiteral("indexed")});
    }
    EXPECT_EQ(VaultCatalogStore::decodeCatalog(Json::encode(catalog, JsonStyle::prettySorted)), catalog);
}

} // namespace
