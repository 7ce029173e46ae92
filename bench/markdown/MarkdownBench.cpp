// What one redraw of a streaming reply's bubble costs: the bubble re-splits its own text at
// fences, re-parses each prose piece into blocks and renders every block's inline marks, once
// per token. The reply is a 4,000-token Markdown answer (headings, lists, quotes, inline marks,
// links, a code fence); each figure is one redraw with the first N tokens.
//
// Run: build/bench/markdown/markdown_bench
#include "StreamedReply.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/MarkdownBlockParser.h"
#include "markdown/MarkdownInlineRenderer.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
