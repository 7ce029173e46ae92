// What one redraw of a streaming reply's bubble costs: the bubble re-splits its own text at
// fences, re-parses each prose piece into blocks and renders every block's inline marks, once
// per token. The reply is a 4,000-token Markdown answer (headings, lists, quotes, inline marks,
// links, a code fence); each figure is one redraw with the first N tokens.
//
// BM_IncrementalStream follows the same stream as the bubble now does: the splits start again
// from the line the new token changes, and only blocks parsed again are rendered.
//
// BM_RenderShape/<shape>/<KB>: the inline renderer on one block made of a shape repeated to N
// KB, the shapes that once made it rescan the rest of the text ("[a](", "![x](", "<a", backtick
// runs, emphasis runs). "ns_per_char" stays flat as the text grows: linear.
// BM_RenderShapeBefore/<shape>/<KB>: the renderer as it was (the tests' reference) on the shapes
// that made it quadratic, for comparison.
//
// Run: build/bench/markdown/markdown_bench
#include "ReferenceInlineRenderer.h"
#include "StreamedReply.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/MarkdownBlockParser.h"
#include "markdown/MarkdownBlockSplit.h"
#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/MessageSegmentSplit.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orvanta;
using orvanta::bench::replyOf;
using orvanta::bench::replyTokenList;

namespace {

// Everything the bubble's views are handed for one redraw.
qsizetype redraw(const QString &text)
{
    qsizetype produced = 0;
    for (const MessageSegment &segment : ChatBubbleText::parseSegments(text)) {
        if (segment.isCode) {
            produced += segment.content.size();
            continue;
        }
        for (const ParsedMarkdownBlock &block : MarkdownBlockParser::parse(segment.content))
            produced += MarkdownInlineRenderer::toRichText(block.text()).size();
    }
    return produced;
}

void BM_BubbleRedraw(benchmark::State &state)
{
    const QString text = replyOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redraw(text));
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_BubbleRedraw)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_BlockParseOnly(benchmark::State &state)
{
    const QString text = replyOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownBlockParser::parse(text));
}
BENCHMARK(BM_BlockParseOnly)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_InlineRenderOnly(benchmark::State &state)
{
    const QList<ParsedMarkdownBlock> blocks = MarkdownBlockParser::parse(replyOf(int(state.range(0))));
    for (auto _ : state) {
        for (const ParsedMarkdownBlock &block : blocks)
            benchmark::DoNotOptimize(MarkdownInlineRenderer::toRichText(block.text()));
    }
}
BENCHMARK(BM_InlineRenderOnly)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The whole stream: one redraw after every token, 1 … 4,000; the figure per item is the average
// redraw.
void BM_WholeStream(benchmark::State &state)
{
    const QStringList &tokens = replyTokenList();
    for (auto _ : state) {
        QString text;
        for (const QString &token : tokens) {
            text += token;
            benchmark::DoNotOptimize(redraw(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * tokens.size());
}
BENCHMARK(BM_WholeStream)->Unit(benchmark::kMillisecond);

// The same stream, split and rendered as the bubble's models do it now.
void BM_IncrementalStream(benchmark::State &state)
{
    const QStringList &tokens = replyTokenList();
    for (auto _ : state) {
        MessageSegmentSplit segments;
        // Each prose segment's blocks, and where its content started when they were split.
        std::vector<std::pair<qsizetype, MarkdownBlockSplit>> blocks;
        QString text;
        for (const QString &token : tokens) {
            const qsizetype kept = text.size();
            text += token;
            const qsizetype first = segments.update(text, kept);
            blocks.resize(size_t(segments.segments().size()), {-1, MarkdownBlockSplit()});
            for (qsizetype s = first; s < segments.segments().size(); ++s) {
                const MessageSegmentSplit::Segment &segment = segments.segments().at(s);
                if (segment.isCode)
                    continue;
                auto &[start, split] = blocks[size_t(s)];
                if (start != segment.start)
                    split = MarkdownBlockSplit();
                start = segment.start;
                const QStringView content = segment.content(text);
                const qsizetype changed = split.update(content, std::max<qsizetype>(0, kept - segment.start));
                for (qsizetype b = changed; b < split.blocks().size(); ++b) {
                    const MarkdownBlockSplit::Block &block = split.blocks().at(b);
                    benchmark::DoNotOptimize(
                        MarkdownInlineRenderer::toRichText(content.sliced(block.textStart, block.textEnd - block.textStart).toString()));
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * tokens.size());
}
BENCHMARK(BM_IncrementalStream)->Unit(benchmark::kMillisecond);

struct Shape
{
    const char *name;
    const char *unit;
};

const Shape shapes[] = {
    {"links", "[a]("}, {"pictures", "![x]("}, {"angle_links", "[a](<"}, {"autolinks", "<a"},
    {"schemes", "<http:"}, {"titles", "[a](b \""}, {"backticks", "`a``"}, {"emphasis", "*a_"},
    {"strong", "**a"}, {"brackets", "["}, {"prose", "palabras con *marcas* y `código`. "},
};

void BM_RenderShape(benchmark::State &state, const Shape &shape)
{
    const QString unit = QString::fromUtf8(shape.unit);
    const QString text = unit.repeated(int(state.range(0) * 1024 / unit.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownInlineRenderer::toRichText(text));
    state.counters["ns_per_char"] = benchmark::Counter(double(text.size()) / 1e9, benchmark::Counter::kIsIterationInvariantRate
                                                                                      | benchmark::Counter::kInvert);
}

void BM_RenderShapeBefore(benchmark::State &state, const Shape &shape)
{
    const QString unit = QString::fromUtf8(shape.unit);
    const QString text = unit.repeated(int(state.range(0) * 1024 / unit.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReferenceInlineRenderer::toRichText(text));
}

} // namespace

int main(int argc, char **argv)
{
    for (const Shape &shape : shapes) {
        benchmark::RegisterBenchmark((std::string("BM_RenderShape/") + shape.name).c_str(), BM_RenderShape, shape)
            ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Shape &shape : shapes) {
        if (std::string(shape.name) == "links" || std::string(shape.name) == "pictures" || std::string(shape.name) == "autolinks")
            benchmark::RegisterBenchmark((std::string("BM_RenderShapeBefore/") + shape.name).c_str(), BM_RenderShapeBefore, shape)
                ->Arg(16)->Arg(64)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
