// The network file. The reader trusts no number in it: each layer's declared sizes are weighed
// against the bytes that remain (in 64-bit arithmetic that cannot overflow) before its vectors are
// made, so a file can never make it allocate more than the file's own size.
#include <cstring>

#include "byte_io.hpp"
#include "zunt/ai/neural_net.hpp"

namespace zunt::ai {

namespace {

constexpr char kNetMagic[4] = {'Z', 'N', 'N', '1'};

}  // namespace

std::vector<std::uint8_t> nn_to_bytes(const NeuralNet& net) {
    std::vector<std::uint8_t> out(kNetMagic, kNetMagic + 4);
    put_u32(out, static_cast<std::uint32_t>(net.input_size));
    put_u32(out, static_cast<std::uint32_t>(net.layers.size()));
    for (const DenseLayer& l : net.layers) {
        put_u32(out, static_cast<std::uint32_t>(l.inputs));
        put_u32(out, static_cast<std::uint32_t>(l.outputs));
        out.push_back(static_cast<std::uint8_t>(l.activation));
        put_floats(out, l.weights);
        put_floats(out, l.biases);
    }
    return out;
}

Result<NeuralNet> nn_from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kNetMagic, 4) != 0)
        return fail("not a network file");
    NeuralNet net;
    net.input_size = get_u32(bytes.data() + 4);
    if (net.input_size > kMaxLayerWeights) return fail("input too large");
    const std::uint32_t count = get_u32(bytes.data() + 8);
    std::size_t pos = 12;
    std::uint64_t fan_in = net.input_size;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (bytes.size() - pos < 9) return fail("network file cut short");
        const std::uint64_t inputs = get_u32(bytes.data() + pos);
        const std::uint64_t outputs = get_u32(bytes.data() + pos + 4);
        const std::uint8_t code = bytes[pos + 8];
        pos += 9;
        if (inputs != fan_in) return fail("network layers do not chain");
        // Both factors are below 2^32, so the product and the sum fit in 64 bits.
        const std::uint64_t values = inputs * outputs + outputs;
        if (inputs * outputs > kMaxLayerWeights || outputs > kMaxLayerWeights)
            return fail("layer too large");
        if (values > (bytes.size() - pos) / 4) return fail("network file cut short");
        DenseLayer l;
        l.inputs = inputs;
        l.outputs = outputs;
        l.activation = code < 4 ? static_cast<NnActivation>(code) : NnActivation::Linear;
        l.weights.resize(inputs * outputs);
        l.biases.resize(outputs);
        get_floats(bytes.data() + pos, l.weights);
        get_floats(bytes.data() + pos + 4 * l.weights.size(), l.biases);
        pos += 4 * values;
        net.layers.push_back(std::move(l));
        fan_in = outputs;
    }
    return net;
}

}  // namespace zunt::ai
