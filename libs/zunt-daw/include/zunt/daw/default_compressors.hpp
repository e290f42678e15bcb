#pragma once
// The gentle compressor that new projects and new tracks start with, so that levels stay even
// before anyone has touched an effect. Each operation puts a "Compressor" slot with its own
// settings at the front of a chain, unless a slot of exactly that name is already there or the
// chain is full (`kMaxChainEffects`); from then on it is an ordinary slot that scripts may
// change, bypass, move or remove.

#include "zunt/daw/project.hpp"

namespace zunt::daw {

// Puts the master bus's compressor (threshold 0.833, ratio 0.0526, attack 0.146, release 0.192,
// makeup 0.5417) in front of the chain.
void ensure_master_compressor(FxChain& master_chain, float rate);

// Puts a track's compressor (threshold 0.767, ratio 0.079, attack 0.06, release 0.13, makeup
// 0.5417) in front of the chain.
void ensure_track_compressor(FxChain& track_chain, float rate);

}  // namespace zunt::daw
