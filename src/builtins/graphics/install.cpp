// The graphics families: colour, drawing, the window and its input, images, fonts, UI,
// shapes. Installed in this order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_graphics_subsystem(BuiltinTable& t) {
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
}

}  // namespace zunt
