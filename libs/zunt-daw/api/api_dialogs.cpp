// The bodies of the file dialog builtins: a folder, a file to open or a name to save under, asked
// of the desktop's dialog with a starting folder picked from the call, the folder of the last file
// chosen, the home's Documents and the home. Each blocks the script thread until the user answers;
// a cancelled dialog, or none shown at all, gives "".
#include <sys/stat.h>

#include "api_arms.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {

namespace {

// The extensions of a filter text: its pieces between commas, empty ones dropped, spaces kept.
std::vector<std::string> filter_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (comma > at) pieces.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return pieces;
}

bool folder_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first existing folder of: the call's start, the last dialog folder, the home's Documents
// and the home itself.
std::optional<std::string> start_folder(const DawState& state, const std::string& start) {
    const std::string home = home_folder();
    for (const std::string& candidate :
         {start, state.last_dialog_folder,
          home.empty() ? std::string("Documents") : home + "/Documents", home})
        if (folder_exists(candidate)) return candidate;
    return std::nullopt;
}

DawResult answer_text(const std::string& path) {
    return DawResult::of(DawValue::str(lossy_utf8(path)));
}

// Shows the dialog; for files, the chosen file's folder becomes the next dialog's start.
std::optional<std::string> ask(DawCall& c, platform::DialogRequest request) {
    if (!c.state.show_dialog) return std::nullopt;
    std::optional<std::string> path = c.state.show_dialog(request);
    if (path && path->empty()) path.reset();
    return path;
}

void remember_folder(DawState& state, const std::string& path) {
    if (std::string parent = path_parent(path); !parent.empty()) state.last_dialog_folder = parent;
}

DawResult dlg_folder(DawCall& c) {
    platform::DialogRequest r;
    r.kind = platform::DialogKind::Folder;
    r.title = arg_str(c.args, 0);
    r.start_folder = start_folder(c.state, path_absolute(arg_str(c.args, 1)));
    const auto path = ask(c, std::move(r));
    return answer_text(path.value_or(""));
}

DawResult dlg_open(DawCall& c) {
    platform::DialogRequest r;
    r.kind = platform::DialogKind::Open;
    r.title = arg_str(c.args, 0);
    r.extensions = filter_pieces(arg_str(c.args, 1));
    r.start_folder = start_folder(c.state, arg_str(c.args, 2));
    const auto path = ask(c, std::move(r));
    if (!path) return answer_text("");
    remember_folder(c.state, *path);
    return answer_text(*path);
}

// Whether a path's file name has an extension: a "." after its first character.
bool has_extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    return name.size() > 1 && name.find('.', 1) != std::string_view::npos;
}

DawResult dlg_save(DawCall& c) {
    platform::DialogRequest r;
    r.kind = platform::DialogKind::Save;
    r.title = arg_str(c.args, 0);
    r.extensions = filter_pieces(arg_str(c.args, 1));
    if (std::string name = arg_str(c.args, 2); !name.empty()) r.suggested_name = std::move(name);
    r.start_folder = start_folder(c.state, arg_str(c.args, 3));
    const std::vector<std::string> extensions = r.extensions;
    std::optional<std::string> path = ask(c, std::move(r));
    if (!path) return answer_text("");
    // The first filter's extension when the name has none; one holding "/" would name a folder
    // instead, so the path is then left as chosen.
    if (!extensions.empty() && !has_extension(*path) &&
        extensions.front().find('/') == std::string::npos)
        *path += "." + extensions.front();
    remember_folder(c.state, *path);
    return answer_text(*path);
}

constexpr DawArmEntry kDialogArms[] = {
    {"dlg_folder", dlg_folder},
    {"dlg_open", dlg_open},
    {"dlg_save", dlg_save},
};

}  // namespace

std::span<const DawArmEntry> dialog_arms() {
    return kDialogArms;
}

}  // namespace zunt::daw
