/*
 * Holds one shared HandleTable each for networks, trees and dialog models, built on first use and
 * handed out by reference.
 */
#include "zunt/ai/net_table.hpp"

namespace zunt::ai {

HandleTable<NeuralNet>& net_table() {
    static HandleTable<NeuralNet> table;
    return table;
}

HandleTable<BtTree>& tree_table() {
    static HandleTable<BtTree> table;
    return table;
}

HandleTable<DialogModel>& dialog_table() {
    static HandleTable<DialogModel> table;
    return table;
}

}  // namespace zunt::ai
