// What a long paragraph's rough cut costs: ParagraphPieces cuts whatever it has not laid out
// (at start, all of a stored paragraph but its first stretch) from the paragraph's rich text
// alone: the text it shows, the cuts, and for each stretch its end in the rich text, its piece,
// how much it shows and the marks open after it. Here those same calls, on paragraphs of 1 MiB
// (characters) of four shapes: prose, code-like text full of `<`, `>` and `&`, `x<y ` (an
// entity every four characters) and minified JSON (an entity every few), each escaped by the
// inline renderer as the app escapes it.
//
// BM_RoughCut/<shape>: one cut of the paragraph.
// `rough_cut_bench --once <shape>` cuts once and prints a digest of everything the cut made:
// rough-cut-instructions counts that one cut's instructions with callgrind, and the digests tell
// whether two builds cut alike.
//
// Run: build/bench/markdown/rough_cut_bench
//      bench/markdown/rough-cut-instructions build/bench/markdown/rough_cut_bench [--against <rough_cut_bench>]...
#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"

#include <QCryptographicHash>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace orvanta;

namespace {

struct Shape
{
    const char *name;
    const char *unit;
};

const Shape shapes[] = {
    {"prose", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "},
    {"code", "if x < y && z > w then a &= b; "},
    {"x_lt_y", "x<y "},
    {"json", R"({"id":1024,"name":"Ana & Bo","tags":["a","b"],"score":0.5,"ok":true},)"},
};

// The stretches ParagraphPieces makes pieces of (its pieceLimit).
constexpr qsizetype pieceLimit = 4000;

// The shape repeated to 1 MiB, rendered: the body a paragraph of it has in the app.
QString bodyOf(const Shape &shape)
{
    const QString unit = QString::fromUtf8(shape.unit);
    const QString text = unit.repeated(int(1024 * 1024 / unit.size())).trimmed();
    return MarkdownInlineRenderer::renderBody(text, 0).text;
}

struct Stretch
{
    QString piece;
    QString tagsAfter;
    qsizetype shown = 0;
    qsizetype length = 0;
};

// The calls ParagraphPieces makes to cut `body` roughly, one stretch after another.
[[gnu::noinline]] std::vector<Stretch> cutRoughly(QStringView body)
{
    std::vector<Stretch> made;
    const QString shown = RichTextPieces::shownText(body);
    QString tags;
    qsizetype from = 0;
    qsizetype shownFrom = 0;
    for (const qsizetype cut : RichTextPieces::roughCuts(shown, pieceLimit)) {
        const QStringView rest = body.sliced(from);
        const qsizetype length = cut == shown.size() ? rest.size() : RichTextPieces::offsetAfter(rest, cut - shownFrom);
        const QStringView stretch = rest.first(length);
        const QStringView kept = stretch.endsWith(RichTextPieces::lineBreak) ? stretch.chopped(RichTextPieces::lineBreak.size()) : stretch;
        Stretch next{RichTextPieces::piece(tags, kept), QString(), RichTextPieces::shownLength(stretch), length};
        tags = RichTextPieces::openTagsAfter(tags, stretch);
        next.tagsAfter = tags;
        made.push_back(std::move(next));
        from += length;
        shownFrom = cut;
    }
    return made;
}

QByteArray digestOf(const std::vector<Stretch> &made)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Stretch &stretch : made) {
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(stretch.piece.constData()), stretch.piece.size() * 2));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(stretch.tagsAfter.constData()), stretch.tagsAfter.size() * 2));
        hash.addData(QByteArray::number(stretch.shown) + ' ' + QByteArray::number(stretch.length) + '\n');
    }
    return hash.result().toHex().left(16);
}

void BM_RoughCut(benchmark::State &state, const Shape &shape)
{
    const QString body = bodyOf(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(cutRoughly(body));
    state.counters["body_units"] = double(body.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        for (const Shape &shape : shapes) {
            if (std::strcmp(argv[2], shape.name) != 0)
                continue;
            const QString body = bodyOf(shape);
            const std::vector<Stretch> made = cutRoughly(body);
            std::printf("%s pieces %zu digest %s\n", shape.name, made.size(), digestOf(made).constData());
            return 0;
        }
        std::fprintf(stderr, "no shape %s\n", argv[2]);
        return 2;
    }
    for (const Shape &shape : shapes)
        benchmark::RegisterBenchmark((std::string("BM_RoughCut/") + shape.name).c_str(), BM_RoughCut, shape)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
