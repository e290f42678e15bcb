// The model list's guard: a count of shared takes, -1 for the exclusive one.
#include "zunt/physics/gltf_models.hpp"

#include <stdexcept>

namespace zunt::physics {

namespace {

// Null for a negative index or one at or past the end. The sign is tested first, since the cast
// would turn a negative index into a huge unsigned one.
template <class Models>
auto* model_at(Models& models, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < models.size()
               ? &models[static_cast<std::size_t>(index)]
               : nullptr;
}

}  // namespace

GltfModelList::Shared::Shared(const GltfModelList& list) : list_(&list) {
    // Thrown before the count changes: a constructor that throws gets no destructor call to undo
    // it.
    if (list.readers_ < 0) throw std::logic_error("model list shared while taken exclusively");
    ++list.readers_;
}

GltfModelList::Shared::~Shared() {
    --list_->readers_;
}

const GltfModel* GltfModelList::Shared::at(std::int64_t index) const {
    return model_at(list_->models_, index);
}

GltfModelList::Exclusive::Exclusive(GltfModelList& list) : list_(&list) {
    if (list.readers_ != 0) throw std::logic_error("model list taken while in use");
    list.readers_ = -1;
}

GltfModelList::Exclusive::~Exclusive() {
    // Back to 0 rather than counted down: no Shared can have been added while the value was -1.
    list_->readers_ = 0;
}

GltfModel* GltfModelList::Exclusive::at(std::int64_t index) {
    return model_at(list_->models_, index);
}

std::size_t GltfModelList::Exclusive::push(GltfModel model) {
    list_->models_.push_back(std::move(model));
    return list_->models_.size() - 1;
}

}  // namespace zunt::physics
