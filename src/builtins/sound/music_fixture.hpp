#pragma once
// Test fixture of the music builtin tests: a run in a fresh folder whose music output opens on a
// fake device of two float channels at 48 kHz, and a way to look into its engine.

#include <utility>
#include <vector>

#include "builtins/script_dir_fixture.hpp"
#include "builtins/sound/music_record.hpp"
#include "platform/audio/fake_audio.hpp"

namespace zunt {

class MusicOutputTest : public ScriptDirTest {
  protected:
    void SetUp() override {
        ScriptDirTest::SetUp();
        fake_.ranges =
            std::vector<platform::ConfigRange>{{2, platform::SampleFormat::F32, 48000, 48000}};
        music_player_of(st_).system = &fake_;
    }
    // Runs `f` on the engine under its lock; the output must be open.
    template <class F>
    auto engine(F&& f) {
        return music_engine_opened(st_)->with(std::forward<F>(f));
    }

    platform::FakeAudio fake_;
};

}  // namespace zunt
