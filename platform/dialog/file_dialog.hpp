#pragma once
// The desktop's file dialogs: pick a folder, a file to open or a name to save under. The request
// goes to the desktop portal's file chooser over D-Bus (sd-bus from libsystemd, loaded at the
// first dialog); when the portal cannot be asked, the zenity program shows the dialog. Each call
// blocks until the user answers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::platform {

enum class DialogKind { Folder, Open, Save };

struct DialogRequest {
    DialogKind kind = DialogKind::Open;
    std::string title;
    std::optional<std::string> start_folder;
    std::optional<std::string> suggested_name;  // saving only
    std::vector<std::string> extensions;        // without the dot: one filter "file" when any
};

// What a dialog program answered: a path, or nothing when the user cancelled.
using DialogAnswer = std::optional<std::string>;

// The chosen path as the dialog gave it (bytes, not checked as UTF-8); none when the user
// cancelled or no dialog could be shown.
DialogAnswer show_file_dialog(const DialogRequest& request);

// The two ways there; none when that way could not ask at all (no portal, no zenity).
std::optional<DialogAnswer> portal_file_dialog(const DialogRequest& request);
std::optional<DialogAnswer> zenity_file_dialog(const DialogRequest& request);

// The zenity argument vector of a request.
std::vector<std::string> zenity_arguments(const DialogRequest& request);

// Readers of the answers: the local path of a "file://" URI, percent-decoded (none for another
// scheme, a remote host or a broken escape); zenity's standard output without its line end (none
// when empty).
std::optional<std::string> file_uri_path(std::string_view uri);
std::optional<std::string> zenity_path(std::string_view out);

}  // namespace zunt::platform
