#pragma once
// The process-wide table of networks that scripts hold by handle (the index in the table).
// Networks are only appended and live until the process ends, so a handle never dangles; one lock
// guards the table, held for the whole of each read or change of a network.

#include <cstdint>
#include <deque>
#include <mutex>

#include "zunt/ai/neural_net.hpp"

namespace zunt::ai {

struct NetTable {
    std::mutex lock;
    std::deque<NeuralNet> nets;  // a deque, so appending never moves a network another call holds
};

NetTable& net_table();

// Appends a network under the table's lock and returns its handle.
std::int64_t nn_register(NeuralNet net);

// Calls f with the network of `handle` under the table's lock; false (f not called) for a handle
// that names no network.
template <typename F>
bool nn_with(std::int64_t handle, F&& f) {
    NetTable& t = net_table();
    std::lock_guard guard(t.lock);
    if (handle < 0 || static_cast<std::uint64_t>(handle) >= t.nets.size()) return false;
    f(t.nets[static_cast<std::size_t>(handle)]);
    return true;
}

}  // namespace zunt::ai
