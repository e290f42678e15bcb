#pragma once
// Public interface: the run's list of loaded glTF models behind a single-owner guard. Loading and
// rigging add to the list or change a model in place, so they take it exclusively; the readers and
// the drawing builtins take it shared. Models are addressed by index and never removed. Everything
// runs on the script thread, so the guard is a count rather than a lock: a nested take that could
// move a model while it is being read (a push while a drawing holds a reference) is a broken
// invariant and throws at the point of the mistake instead of reading freed memory later.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zunt/physics/gltf.hpp"

namespace zunt::physics {

class GltfModelList {
  public:
    // Shared use for the length of one builtin: reads only.
    class Shared {
      public:
        ~Shared();
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        // The model at `index`, or null when it names none (negative or past the last).
        const GltfModel* at(std::int64_t index) const;
        std::size_t size() const { return list_->models_.size(); }

      private:
        friend class GltfModelList;
        explicit Shared(const GltfModelList& list);
        const GltfModelList* list_;
    };

    // Exclusive use for the length of one builtin: may add models and change them.
    class Exclusive {
      public:
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        GltfModel* at(std::int64_t index);
        // Appends the model and gives its index.
        std::size_t push(GltfModel model);

      private:
        friend class GltfModelList;
        explicit Exclusive(GltfModelList& list);
        GltfModelList* list_;
    };

    Shared share() const { return Shared(*this); }
    Exclusive take() { return Exclusive(*this); }

  private:
    std::vector<GltfModel> models_;
    mutable std::int32_t readers_ = 0;  // shared takes alive; -1 while taken exclusively
};

}  // namespace zunt::physics
