#pragma once
// A process-wide table of objects that scripts hold by handle (the index in the table): the
// networks, the dialog models and the behaviour trees each have one. Objects are only appended
// and live until the process ends, so a handle never dangles; one lock guards a table, held for
// the whole of each read or change of an object.

#include <cstdint>
#include <deque>
#include <mutex>

namespace zunt::ai {

template <typename T>
class HandleTable {
public:
    // Appends an object under the lock and returns its handle.
    std::int64_t add(T object) {
        std::lock_guard guard(lock_);
        objects_.push_back(std::move(object));
        return static_cast<std::int64_t>(objects_.size() - 1);
    }

    // Calls f with the object of `handle` under the lock; false (f not called) for a handle that
    // names no object.
    template <typename F>
    bool with(std::int64_t handle, F&& f) {
        std::lock_guard guard(lock_);
        if (handle < 0 || static_cast<std::uint64_t>(handle) >= objects_.size()) return false;
        f(objects_[static_cast<std::size_t>(handle)]);
        return true;
    }

private:
    std::mutex lock_;
    std::deque<T> objects_;  // a deque, so appending never moves an object another call holds
};

}  // namespace zunt::ai
