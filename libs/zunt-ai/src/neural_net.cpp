// Building, running and training networks. The forward pass works on four outputs at a time: each
// output still adds its terms one by one in input order (the result is bit-identical to the plain
// loop), but four independent sums keep the floating-point unit busy instead of waiting on one.
#include "zunt/ai/neural_net.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "white_space.hpp"

namespace zunt::ai {

// Advances the caller's state by a fixed step and returns a scrambled copy of it, so equal
// starting states give equal sequences.
std::uint64_t splitmix_next(std::uint64_t& state) {
    state += kGolden;
    std::uint64_t z = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Returns a value from 0 up to but not including 1. The shift by 40 leaves 24 bits, which a float
// holds exactly; the largest result is 1 - 2^-24, so rounding never reaches 1.
float splitmix_draw(std::uint64_t& state) {
    // The last step of the output leaves its top 33 bits as they were.
    return static_cast<float>(splitmix_next(state) >> 40) * 0x1p-24f;
}

// An input size of 0 is accepted. Layers added later draw from rng, so the seed and the order of
// nn_add_dense calls settle the initial weights.
Result<NeuralNet> nn_make(std::uint64_t input_size, std::uint64_t seed) {
    if (input_size > kMaxLayerWeights) return fail(fmt::format("input too large ({})", input_size));
    NeuralNet net;
    net.input_size = input_size;
    net.rng = seed ^ kGolden;
    return net;
}

namespace {

// Relu turns NaN into 0, because NaN > 0 is false; the other activations pass it on.
float activate(NnActivation a, float z) {
    switch (a) {
        case NnActivation::Relu: return z > 0 ? z : 0.0f;
        case NnActivation::Tanh: return std::tanh(z);
        case NnActivation::Sigmoid: return 1.0f / (std::exp(-z) + 1.0f);
        case NnActivation::Linear: break;
    }
    return z;
}

// The activation's derivative expressed through its output y.
float derivative(NnActivation a, float y) {
    // Working from y means that the sums before activation need not be kept. An output of 0.5
    // gives 0.75 for Tanh and 0.25 for Sigmoid.
    switch (a) {
        case NnActivation::Relu: return y > 0 ? 1.0f : 0.0f;
        case NnActivation::Tanh: return 1.0f - y * y;
        case NnActivation::Sigmoid: return (1.0f - y) * y;
        case NnActivation::Linear: break;
    }
    return 1.0f;
}

// Weights lie row by row, with output o's row starting at o * inputs. x must hold l.inputs values
// and y room for l.outputs, and the two must not overlap, since later outputs still read x after
// earlier ones are written.
void run_layer(const DenseLayer& l, const float* x, float* y) {
    const std::size_t n = l.inputs, outs = l.outputs;
    const float* w = l.weights.data();
    std::size_t o = 0;
    for (; o + 4 <= outs; o += 4) {
        const float *w0 = w + o * n, *w1 = w0 + n, *w2 = w1 + n, *w3 = w2 + n;
        float z0 = l.biases[o], z1 = l.biases[o + 1], z2 = l.biases[o + 2], z3 = l.biases[o + 3];
        for (std::size_t i = 0; i < n; ++i) {
            z0 = z0 + w0[i] * x[i];
            z1 = z1 + w1[i] * x[i];
            z2 = z2 + w2[i] * x[i];
            z3 = z3 + w3[i] * x[i];
        }
        y[o] = activate(l.activation, z0);
        y[o + 1] = activate(l.activation, z1);
        y[o + 2] = activate(l.activation, z2);
        y[o + 3] = activate(l.activation, z3);
    }
    // Takes the outputs left over from the groups of four: with 6 outputs, numbers 4 and 5.
    for (; o < outs; ++o) {
        const float* wo = w + o * n;
        float z = l.biases[o];
        for (std::size_t i = 0; i < n; ++i) z = z + wo[i] * x[i];
        y[o] = activate(l.activation, z);
    }
}

// Fits any input to the network: missing values become 0 and extra ones are ignored, so run_layer
// can read input_size values without a check.
std::vector<float> padded(const NeuralNet& net, std::span<const float> input) {
    std::vector<float> x(net.input_size, 0.0f);
    std::copy_n(input.begin(), std::min<std::size_t>(input.size(), x.size()), x.begin());
    return x;
}

}  // namespace

// Case and surrounding white space do not matter, and an unknown name gives Linear rather than an
// error.
NnActivation nn_activation_from_name(std::string_view name) {
    std::string lower(trim_white_space(name));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "relu") return NnActivation::Relu;
    if (lower == "tanh") return NnActivation::Tanh;
    if (lower == "sigmoid" || lower == "logistic") return NnActivation::Sigmoid;
    return NnActivation::Linear;
}

Result<void> nn_add_dense(NeuralNet& net, std::uint64_t units, NnActivation activation) {
    const std::uint64_t m = net.layers.empty() ? net.input_size : net.layers.back().outputs;
    // Dividing the limit avoids a product that could wrap, and m == 0 is tested first to keep the
    // division valid. The message multiplies in 128 bits for the same reason. A refusal leaves
    // both the layers and the generator untouched.
    if (units > kMaxLayerWeights || (m != 0 && units > kMaxLayerWeights / m))
        return fail(fmt::format("layer too large ({} weights)",
                                static_cast<unsigned __int128>(units) * m));
    DenseLayer l;
    l.inputs = m;
    l.outputs = units;
    l.activation = activation;
    // The range shrinks as the layer widens: 4 inputs and 2 units give sqrt(6 / 6) = 1, so weights
    // fall in [-1, 1), or about 1.414 times that for Relu. With m and units both 0 the limit is
    // infinite, but no weight is drawn.
    float limit = std::sqrt(6.0f / static_cast<float>(m + units));
    if (activation == NnActivation::Relu) limit *= 1.4142135f;
    l.weights.resize(units * m);
    for (float& w : l.weights) w = (splitmix_draw(net.rng) * 2.0f + -1.0f) * limit;
    l.biases.assign(units, 0.0f);
    net.layers.push_back(std::move(l));
    return {};
}

std::vector<float> nn_run(const NeuralNet& net, std::span<const float> input) {
    std::vector<float> x = padded(net, input), y;
    for (const DenseLayer& l : net.layers) {
        y.resize(l.outputs);
        run_layer(l, x.data(), y.data());
        // After the swap x holds the newest output and y an old buffer to reuse. A network without
        // layers returns the padded input.
        std::swap(x, y);
    }
    return x;
}

// Entry k is the input of layer k and entry k + 1 its output, which is the indexing nn_backprop
// relies on.
std::vector<std::vector<float>> nn_run_all(const NeuralNet& net, std::span<const float> input) {
    std::vector<std::vector<float>> acts;
    acts.reserve(net.layers.size() + 1);
    acts.push_back(padded(net, input));
    for (const DenseLayer& l : net.layers) {
        std::vector<float> y(l.outputs);
        run_layer(l, acts.back().data(), y.data());
        acts.push_back(std::move(y));
    }
    return acts;
}

// acts must come from nn_run_all on this net with its present weights, and error needs one value
// per final output. Layers are updated in place from last to first; the result is the loss
// gradient with respect to the network's input, or empty without layers.
std::vector<float> nn_backprop(NeuralNet& net, const std::vector<std::vector<float>>& acts,
                               std::span<const float> error, float rate) {
    if (net.layers.empty()) return {};
    std::vector<float> delta(net.layers.back().outputs);
    const std::vector<float>& out = acts.back();
    for (std::size_t j = 0; j < delta.size(); ++j)
        delta[j] = derivative(net.layers.back().activation, out[j]) * error[j];
    std::vector<float> g;
    for (std::size_t k = net.layers.size(); k-- > 0;) {
        DenseLayer& l = net.layers[k];
        const std::vector<float>& a = acts[k];
        const std::size_t n = l.inputs;
        // Each g[i] gathers its terms in output order; the loop runs across i, so it vectorises
        // without reordering any sum.
        g.assign(n, 0.0f);
        for (std::size_t o = 0; o < l.outputs; ++o) {
            const float* w = l.weights.data() + o * n;
            const float d = delta[o];
            for (std::size_t i = 0; i < n; ++i) g[i] = g[i] + w[i] * d;
        }
        // a is the output of layer k - 1, so that layer's derivative applies. For k == 0 it is the
        // raw input, which went through no activation.
        if (k > 0)
            for (std::size_t i = 0; i < n; ++i) g[i] = g[i] * derivative(net.layers[k - 1].activation, a[i]);
        // The weights change only now because g had to be gathered from the old ones. With delta
        // 0.1, rate 0.1 and input 2 the step is 0.01, so a weight of 0.5 becomes 0.48.
        for (std::size_t o = 0; o < l.outputs; ++o) {
            const float step = delta[o] * rate;
            l.biases[o] = l.biases[o] - step;
            float* w = l.weights.data() + o * n;
            for (std::size_t i = 0; i < n; ++i) w[i] = w[i] - a[i] * step;
        }
        std::swap(delta, g);
    }
    return delta;
}

float nn_train(NeuralNet& net, std::span<const float> input, std::span<const float> target,
               float rate) {
    std::vector<std::vector<float>> acts = nn_run_all(net, input);
    const std::vector<float>& y = acts.back();
    std::vector<float> e(y.size());
    float sum = 0.0f;
    for (std::size_t j = 0; j < y.size(); ++j) {
        e[j] = y[j] - (j < target.size() ? target[j] : 0.0f);
        sum = sum + e[j] * e[j];
    }
    const float loss = 0.5f * sum;
    nn_backprop(net, acts, e, rate);
    return loss;
}

}  // namespace zunt::ai
