// The audio thread's cost per microphone buffer, and the cost of turning a full recording
// into a WAV on the GUI thread.
//
// Run: build/bench/audio/audio_bench
#include "audio/PCMRecorder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orvanta;

namespace {

// 1024 samples into a recorder that is already full, so every buffer also drops the oldest.
void BM_AppendToAFullRecorder(benchmark::State &state)
{
    PCMRecorder recorder;
    recorder.append(std::vector<float>(size_t(PCMRecorder::maxSamples), 0.1f));
    const std::vector<float> buffer(1024, 0.25f);
    for (auto _ : state)
        benchmark::DoNotOptimize(recorder.append(buffer));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_AppendToAFullRecorder)->Unit(benchmark::kMicrosecond);

// Twelve seconds at 48 kHz, the longest recording there can be.
void BM_ConsumeAFullRecording(benchmark::State &state)
{
    PCMRecorder recorder;
    const std::vector<float> full(size_t(PCMRecorder::maxSamples), 0.1f);
    for (auto _ : state) {
        state.PauseTiming();
        recorder.append(full);
        state.ResumeTiming();
        benchmark::DoNotOptimize(recorder.consumeWav());
    }
}
BENCHMARK(BM_ConsumeAFullRecording)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
