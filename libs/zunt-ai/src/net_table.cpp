#include "zunt/ai/net_table.hpp"

namespace zunt::ai {

NetTable& net_table() {
    static NetTable table;
    return table;
}

std::int64_t nn_register(NeuralNet net) {
    NetTable& t = net_table();
    std::lock_guard guard(t.lock);
    t.nets.push_back(std::move(net));
    return static_cast<std::int64_t>(t.nets.size() - 1);
}

}  // namespace zunt::ai
