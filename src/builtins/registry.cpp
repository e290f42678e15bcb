// The one place that lists every builtin family.
#include "builtins/registry.hpp"

#include <mutex>

namespace zunt {

void install_builtins() {
    static std::once_flag once;
    std::call_once(once, [] {
        BuiltinTable& t = builtin_registry();
        install_text_builtins(t);
        install_list_builtins(t);
        install_math_builtins(t);
        install_script_builtins(t);
        install_file_builtins(t);
        install_color_builtins(t);
        install_gfx2d_builtins(t);
        install_window_builtins(t);
        install_input_builtins(t);
        install_gamepad_builtins(t);
        install_capture_builtins(t);
        install_image_builtins(t);
        install_svg_builtins(t);
        install_gfx3d_builtins(t);
        install_post_builtins(t);
        install_texture_builtins(t);
        install_vtex_builtins(t);
        install_font_builtins(t);
        install_dialog_builtins(t);
        install_mesh_builtins(t);
        install_effect3d_builtins(t);
        install_ui_builtins(t);
        install_ui_display_builtins(t);
        install_shape_builtins(t);
        install_game3d_builtins(t);
        install_music_builtins(t);
        install_music_play_builtins(t);
        install_music_synth_builtins(t);
        install_music_analysis_builtins(t);
        install_sound_builtins(t);
        install_mic_builtins(t);
        install_stt_builtins(t);
        install_daw_builtins(t);
        install_physics_builtins(t);
        install_net_builtins(t);
        install_zunttp_builtins(t);
        install_ssh_builtins(t);
        install_motion_builtins(t);
        install_liquid_builtins(t);
        install_ai_builtins(t);
        install_gltf_builtins(t);
        install_ai_dialog_builtins(t);
        install_body_builtins(t);
        install_crypto_builtins(t);
        install_crypto_hash_builtins(t);
        install_hybrid_builtins(t);
        install_fingerprint_builtins(t);
    });
}

}  // namespace zunt
