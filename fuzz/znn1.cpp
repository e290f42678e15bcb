// Fuzz target: a network file's bytes through the reader (every size it declares is weighed
// against the bytes left, so no input may make it allocate beyond the file's own size) and, when
// it accepts them, a forward pass, a training step and a layer added on top, since running reads
// every layer's vectors by the sizes the file gave. Writing the network back and reading that
// again must give the same bytes, no more than the input held.
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_target.hpp"
#include "zunt/ai/neural_net.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto net = zunt::ai::nn_from_bytes(std::span(data, size));
    if (!net) return 0;
    const std::vector<std::uint8_t> back = zunt::ai::nn_to_bytes(*net);
    auto again = zunt::ai::nn_from_bytes(back);
    if (back.size() > size || !again || zunt::ai::nn_to_bytes(*again) != back) std::abort();
    const std::vector<float> input = {0.5f, -1.0f, 2.0f};
    zunt::ai::nn_train(*net, input, std::vector<float>{1.0f}, 0.1f);
    if (zunt::ai::nn_add_dense(*net, 2, zunt::ai::NnActivation::Relu)) zunt::ai::nn_run(*net, input);
    return 0;
}
