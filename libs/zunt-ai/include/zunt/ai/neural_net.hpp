#pragma once
// Small fully connected feed-forward networks in 32-bit floats: building them layer by layer with
// weights drawn from a SplitMix64 generator kept in the network, running them, training them one
// example at a time by plain gradient descent, and the compact "ZNN1" network file. Every sum runs
// in a fixed order (each output's terms added one at a time, input by input), so equal seeds and
// equal calls give bit-identical networks and outputs on every machine; the dialog model builds on
// the same operations and embeds the same file.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::ai {

// The SplitMix64 increment; also mixed into a seed, so seed 0 does not start from state 0.
inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
// No layer may hold more weights (or outputs), and no network take more inputs: one number from a
// script or a file must not exhaust memory.
inline constexpr std::uint64_t kMaxLayerWeights = 16'777'216;

enum class NnActivation : std::uint8_t { Linear = 0, Relu = 1, Tanh = 2, Sigmoid = 3 };

struct DenseLayer {
    std::vector<float> weights;  // outputs x inputs, by output: input i to output o at o * inputs + i
    std::vector<float> biases;   // one per output
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
    NnActivation activation = NnActivation::Linear;
};

struct NeuralNet {
    std::vector<DenseLayer> layers;  // input side first; each layer's inputs are the previous outputs
    std::uint64_t input_size = 0;    // the input is cut or padded with zeros to this length
    std::uint64_t rng = kGolden;     // generator state, advanced only when a layer is added
};

// One step of the generator: advances the state and gives the whole 64-bit output.
std::uint64_t splitmix_next(std::uint64_t& state);
// One draw of the generator: advances the state and gives the top 24 bits of the output in [0, 1).
float splitmix_draw(std::uint64_t& state);

// A network without layers whose generator starts from the seed mixed with kGolden; fails for an
// input size above kMaxLayerWeights.
Result<NeuralNet> nn_make(std::uint64_t input_size, std::uint64_t seed);

// The activation a name gives: Unicode white space trimmed, ASCII letters folded; "relu", "tanh",
// "sigmoid" or "logistic", every other name linear.
NnActivation nn_activation_from_name(std::string_view name);

// Appends a layer of `units` outputs fed by the last layer (or the input), its weights drawn
// uniformly within the Glorot limit (scaled by sqrt 2 for relu), its biases 0. Fails with "layer
// too large (N weights)" past kMaxLayerWeights, leaving the network unchanged.
Result<void> nn_add_dense(NeuralNet& net, std::uint64_t units, NnActivation activation);

// The last layer's output (the padded input for a network without layers).
std::vector<float> nn_run(const NeuralNet& net, std::span<const float> input);
// Every activation vector: element 0 the padded input, element k the output of layer k.
std::vector<std::vector<float>> nn_run_all(const NeuralNet& net, std::span<const float> input);
// One gradient step from the output error (output minus target) through every layer, last to
// first; returns the gradient with respect to the network input.
std::vector<float> nn_backprop(NeuralNet& net, const std::vector<std::vector<float>>& acts,
                               std::span<const float> error, float rate);
// One training step on one example; returns the loss (half the summed squared error) before it.
float nn_train(NeuralNet& net, std::span<const float> input, std::span<const float> target,
               float rate);

// The network file: magic, input size, layer count, then each layer's sizes, activation code,
// weights and biases, little-endian with no padding.
std::vector<std::uint8_t> nn_to_bytes(const NeuralNet& net);
// Reads a network file. Every declared size is weighed against the bytes left before anything is
// allocated; layers that do not chain and sizes past kMaxLayerWeights are refused, an unknown
// activation code reads as linear, bytes after the last layer are ignored, and the generator
// starts as after seed 0.
Result<NeuralNet> nn_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace zunt::ai
