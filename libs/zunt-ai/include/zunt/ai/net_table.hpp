#pragma once
// The process-wide tables of networks, dialog models and behaviour trees that the builtins reach by handle.

#include "zunt/ai/behavior_tree.hpp"
#include "zunt/ai/dialog_model.hpp"
#include "zunt/ai/handle_table.hpp"
#include "zunt/ai/neural_net.hpp"

namespace zunt::ai {

HandleTable<NeuralNet>& net_table();
HandleTable<BtTree>& tree_table();
HandleTable<DialogModel>& dialog_table();

}  // namespace zunt::ai
