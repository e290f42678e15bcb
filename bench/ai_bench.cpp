// The AI component's training speed, one core: a dense 64-128-10 network (tanh, then sigmoid)
// trained one example at a time, beside FANN's fann_train on the same network in f32 where FANN is
// installed (goal: at least FANN's examples per second); and the dialog model's training with a
// vocabulary of 2,000, context 3, embeddings of 32 and 64 hidden units on 10,000 examples (goal:
// at least 5,000 examples per second). Items are examples.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zunt/ai/dialog_model.hpp"
#include "zunt/ai/neural_net.hpp"

#ifdef ZUNT_BENCH_FANN
#include <floatfann.h>
#endif

namespace {

using namespace zunt::ai;

constexpr int kInputs = 64, kHidden = 128, kOutputs = 10, kExamples = 256;

// Inputs in [-1, 1] and one-hot targets, the same for both networks.
struct Data {
    std::vector<std::vector<float>> inputs, targets;
    Data() {
        std::uint64_t rng = 42;
        for (int e = 0; e < kExamples; ++e) {
            std::vector<float> x(kInputs), y(kOutputs, 0.0f);
            for (float& v : x) v = splitmix_draw(rng) * 2.0f - 1.0f;
            y[static_cast<std::size_t>(e % kOutputs)] = 1.0f;
            inputs.push_back(std::move(x));
            targets.push_back(std::move(y));
        }
    }
};

const Data& data() {
    static const Data d;
    return d;
}

void BM_NnTrain(benchmark::State& state) {
    NeuralNet net = *nn_make(kInputs, 1);
    (void)nn_add_dense(net, kHidden, NnActivation::Tanh);
    (void)nn_add_dense(net, kOutputs, NnActivation::Sigmoid);
    const Data& d = data();
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nn_train(net, d.inputs[k], d.targets[k], 0.01f));
        k = (k + 1) % kExamples;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NnTrain);

#ifdef ZUNT_BENCH_FANN
// FANN's symmetric sigmoid with steepness 1 is tanh, and its sigmoid with steepness 0.5 is
// 1 / (1 + exp(-x)): the same functions as ours.
void BM_FannTrain(benchmark::State& state) {
    fann* ann = fann_create_standard(3, kInputs, kHidden, kOutputs);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID_SYMMETRIC);
    fann_set_activation_steepness_hidden(ann, 1.0f);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_set_activation_steepness_output(ann, 0.5f);
    fann_set_learning_rate(ann, 0.01f);
    const Data& d = data();
    std::vector<std::vector<float>> inputs = d.inputs, targets = d.targets;
    std::size_t k = 0;
    for (auto _ : state) {
        fann_train(ann, inputs[k].data(), targets[k].data());
        k = (k + 1) % kExamples;
    }
    state.SetItemsProcessed(state.iterations());
    fann_destroy(ann);
}
BENCHMARK(BM_FannTrain);
#endif

// 500 texts of 19 words and <eos>: 10,000 examples over all 1,996 words (2,000 tokens in all).
DialogModel dialog_model() {
    DialogModel m = *dialog_make(3, 32, 64, 1);
    std::size_t word = 0;
    for (int t = 0; t < 500; ++t) {
        std::string text;
        for (int k = 0; k < 19; ++k, ++word) {
            text += 'w';
            text += std::to_string(word % 1996);
            text += ' ';
        }
        dialog_add_text(m, text);
    }
    return m;
}

void BM_DialogTrain(benchmark::State& state) {
    DialogModel m = dialog_model();
    if (m.tokens.size() != 2000) state.SkipWithError("vocabulary is not 2,000");
    (void)dialog_train(m, 1, 0.1f);  // builds the network and the embedding rows
    for (auto _ : state) benchmark::DoNotOptimize(*dialog_train(m, 1, 0.1f));
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_DialogTrain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
