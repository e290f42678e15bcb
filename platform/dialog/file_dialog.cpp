// The file dialogs: the desktop portal's FileChooser over sd-bus, zenity when the portal cannot be
// asked, and the readers of their answers.
#include "platform/dialog/file_dialog.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/dynlib/dynamic_library.hpp"
#include "platform/process/child_process.hpp"

namespace zunt::platform {

namespace {

// The slice of libsystemd's sd-bus that the dialogs use, loaded once.
struct SdBus {
    // decltype takes each pointer's type from the header's declaration, so a call through the
    // table is checked like a direct one while the program needs no link against libsystemd.
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_flush_close_unref) close;
    decltype(&sd_bus_get_unique_name) unique_name;
    decltype(&sd_bus_match_signal) match_signal;
    decltype(&sd_bus_slot_unref) slot_unref;
    decltype(&sd_bus_message_new_method_call) new_call;
    decltype(&sd_bus_message_append) append;
    decltype(&sd_bus_message_append_array) append_array;
    decltype(&sd_bus_message_open_container) open;
    decltype(&sd_bus_message_close_container) close_container;
    decltype(&sd_bus_call) call;
    decltype(&sd_bus_message_unref) unref;
    decltype(&sd_bus_error_free) error_free;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_wait) wait;
    decltype(&sd_bus_message_read) read;
    decltype(&sd_bus_message_enter_container) enter;
    decltype(&sd_bus_message_exit_container) exit;
    decltype(&sd_bus_message_skip) skip;
    decltype(&sd_bus_message_peek_type) peek;
    // True only when the library opened and each symbol above was found; otherwise some pointers
    // are null and none of them may be called.
    bool ok = false;
};

// The local static is filled once, even when several threads arrive together, and a failed load is
// remembered too: it is not tried again in this process. The pointers outlive `lib` because a
// DynamicLibrary never closes its handle.
const SdBus& bus_api() {
    static const SdBus api = [] {
        SdBus a{};
        DynamicLibrary lib("libsystemd.so.0");
        lib("sd_bus_open_user", a.open_user);
        lib("sd_bus_flush_close_unref", a.close);
        lib("sd_bus_get_unique_name", a.unique_name);
        lib("sd_bus_match_signal", a.match_signal);
        lib("sd_bus_slot_unref", a.slot_unref);
        lib("sd_bus_message_new_method_call", a.new_call);
        lib("sd_bus_message_append", a.append);
        lib("sd_bus_message_append_array", a.append_array);
        lib("sd_bus_message_open_container", a.open);
        lib("sd_bus_message_close_container", a.close_container);
        lib("sd_bus_call", a.call);
        lib("sd_bus_message_unref", a.unref);
        lib("sd_bus_error_free", a.error_free);
        lib("sd_bus_process", a.process);
        lib("sd_bus_wait", a.wait);
        lib("sd_bus_message_read", a.read);
        lib("sd_bus_message_enter_container", a.enter);
        lib("sd_bus_message_exit_container", a.exit);
        lib("sd_bus_message_skip", a.skip);
        lib("sd_bus_message_peek_type", a.peek);
        a.ok = lib.ok();
        return a;
    }();
    return api;
}

// What the Response signal brought.
struct Pending {
    // The callback receives a single void pointer, so the function table travels with the result.
    const SdBus* api = nullptr;
    // Kept apart from `uri`, since a cancelled dialog is answered and still has no URI.
    bool answered = false;
    DialogAnswer uri;
};

// Reads Response(u code, a{sv} results): the first of the "uris" when the code is 0.
int on_response(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& p = *static_cast<Pending*>(data);
    const SdBus& b = *p.api;
    // Set before anything is parsed, so that a cancel or a malformed message also ends the wait
    // loop in portal_file_dialog, with `uri` left empty.
    p.answered = true;
    std::uint32_t code = 1;
    if (b.read(m, "u", &code) < 0 || code != 0) return 0;
    if (b.enter(m, 'a', "{sv}") <= 0) return 0;
    // Each turn enters one dictionary entry; at the end of the array, entering yields 0 and the
    // loop stops.
    while (b.enter(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (b.read(m, "s", &key) < 0) return 0;
        if (std::string_view(key) == "uris" && b.enter(m, 'v', "as") > 0) {
            if (b.enter(m, 'a', "s") > 0) {
                const char* first = nullptr;
                // The string read belongs to the message, so it is copied before the callback
                // returns.
                if (b.read(m, "s", &first) > 0 && first) p.uri = std::string(first);
            }
            return 0;
        }
        // The value must be skipped and the entry left before the next turn can enter the
        // following one.
        if (b.skip(m, "v") < 0 || b.exit(m) < 0) return 0;
    }
    return 0;
}

// Appends one a{sv} entry whose value has the signature `sig`, filled by `fill`.
template <class Fill>
bool option(const SdBus& b, sd_bus_message* m, const char* key, const char* sig, Fill fill) {
    // The nesting is entry, key, variant, value. `fill` must append exactly one complete value of
    // type `sig`. The first failure stops the chain and leaves containers open, so the message
    // must then be dropped, not sent.
    return b.open(m, 'e', "sv") >= 0 && b.append(m, "s", key) >= 0 && b.open(m, 'v', sig) >= 0 &&
           fill() && b.close_container(m) >= 0 && b.close_container(m) >= 0;
}

// The one filter ("file", its "*.EXT" globs) as a (sa(us)).
bool append_filter(const SdBus& b, sd_bus_message* m, const std::vector<std::string>& exts) {
    // For {"wav", "flac"} this builds ("file", [(0, "*.wav"), (0, "*.flac")]), where 0 marks a
    // glob pattern rather than a MIME type.
    if (b.open(m, 'r', "sa(us)") < 0 || b.append(m, "s", "file") < 0 || b.open(m, 'a', "(us)") < 0)
        return false;
    for (const std::string& e : exts)
        if (b.append(m, "(us)", std::uint32_t{0}, ("*." + e).c_str()) < 0) return false;
    return b.close_container(m) >= 0 && b.close_container(m) >= 0;
}

// Numbers the requests of this process, so that two dialogs, even from different threads, never
// share a request path.
std::atomic<unsigned> g_tokens{0};

}  // namespace

// The outer optional tells whether the portal could be asked, the inner one what the user chose.
// An empty outer value sends show_file_dialog on to zenity; an empty inner one ends there as a
// cancel.
std::optional<DialogAnswer> portal_file_dialog(const DialogRequest& r) {
    const SdBus& b = bus_api();
    if (!b.ok) return std::nullopt;
    sd_bus* bus = nullptr;
    if (b.open_user(&bus) < 0) return std::nullopt;
    // Declared ahead of `pending` and `slot_closer` because destruction runs in reverse: the
    // signal match goes first, then the Pending it points to, and the bus last, on every return
    // path.
    struct Closer {
        const SdBus& b;
        sd_bus* bus;
        ~Closer() { b.close(bus); }
    } closer{b, bus};
    const char* unique = nullptr;
    if (b.unique_name(bus, &unique) < 0 || !unique) return std::nullopt;
    // The request's object path is known before the call: the answer cannot slip past us.
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    // The portal derives the path element from the caller's unique name: ":1.42" loses its colon
    // and becomes "1_42".
    for (char& ch : sender)
        if (ch == '.') ch = '_';
    // Process 4321 gets "zunt4321_0" for its first dialog and "zunt4321_1" for the next.
    const std::string token =
        "zunt" + std::to_string(::getpid()) + "_" + std::to_string(g_tokens.fetch_add(1));
    const std::string request_path =
        "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Pending pending;
    pending.api = &b;
    sd_bus_slot* slot = nullptr;
    if (b.match_signal(bus, &slot, nullptr, request_path.c_str(), "org.freedesktop.portal.Request",
                       "Response", on_response, &pending) < 0)
        return std::nullopt;
    struct SlotCloser {
        const SdBus& b;
        sd_bus_slot* slot;
        ~SlotCloser() { b.slot_unref(slot); }
    } slot_closer{b, slot};

    sd_bus_message* call = nullptr;
    const char* method = r.kind == DialogKind::Save ? "SaveFile" : "OpenFile";
    if (b.new_call(bus, &call, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                   "org.freedesktop.portal.FileChooser", method) < 0)
        return std::nullopt;
    // From here failures are gathered in `ok` instead of returning, so that the message is
    // released in one place below. Once `ok` is false the remaining steps are skipped.
    bool ok = b.append(call, "ss", "", r.title.c_str()) >= 0 && b.open(call, 'a', "{sv}") >= 0;
    // This must be the token used in `request_path`; with another one the Response would be sent
    // from a path that nobody listens on.
    ok = ok && option(b, call, "handle_token", "s",
                      [&] { return b.append(call, "s", token.c_str()) >= 0; });
    ok = ok && option(b, call, "modal", "b", [&] { return b.append(call, "b", 1) >= 0; });
    if (r.kind == DialogKind::Folder)
        ok = ok && option(b, call, "directory", "b", [&] { return b.append(call, "b", 1) >= 0; });
    if (!r.extensions.empty()) {
        // "filters" is an array, here with one element, hence the extra container;
        // "current_filter" below takes the same structure bare.
        ok = ok && option(b, call, "filters", "a(sa(us))", [&] {
                 return b.open(call, 'a', "(sa(us))") >= 0 &&
                        append_filter(b, call, r.extensions) && b.close_container(call) >= 0;
             });
        ok = ok && option(b, call, "current_filter", "(sa(us))",
                          [&] { return append_filter(b, call, r.extensions); });
    }
    if (r.start_folder) {
        // A byte string with its closing zero.
        ok = ok && option(b, call, "current_folder", "ay", [&] {
                 // The size plus one counts the terminator that c_str() guarantees: "/tmp" is sent
                 // as five bytes.
                 return b.append_array(call, 'y', r.start_folder->c_str(),
                                       r.start_folder->size() + 1) >= 0;
             });
    }
    if (r.kind == DialogKind::Save && r.suggested_name)
        ok = ok && option(b, call, "current_name", "s",
                          [&] { return b.append(call, "s", r.suggested_name->c_str()) >= 0; });
    ok = ok && b.close_container(call) >= 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The reply only confirms that the request was accepted, so its content is not read. The
    // user's choice comes later as the Response signal.
    ok = ok && b.call(bus, call, 0, &error, &reply) >= 0;
    b.error_free(&error);
    b.unref(call);
    if (reply) b.unref(reply);
    if (!ok) return std::nullopt;
    // The user answers when they like; a bus that goes away ends the wait.
    while (!pending.answered) {
        const int r2 = b.process(bus, nullptr);
        if (r2 < 0) return std::nullopt;
        if (r2 == 0 && b.wait(bus, UINT64_MAX) < 0) return std::nullopt;
    }
    // DialogAnswer{} is a present but empty answer. Returning nullopt here would open a second
    // dialog, zenity's, after the user had already cancelled.
    if (!pending.uri) return DialogAnswer{};
    auto path = file_uri_path(*pending.uri);
    // A URI that is no local path also counts as a cancel, for the same reason.
    return path ? DialogAnswer(std::move(*path)) : DialogAnswer{};
}

// Each option and its value are separate elements, so a title with spaces or a leading dash needs
// no quoting.
std::vector<std::string> zenity_arguments(const DialogRequest& r) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--title", r.title};
    if (r.kind == DialogKind::Folder) argv.emplace_back("--directory");
    if (r.kind == DialogKind::Save) {
        argv.emplace_back("--save");
        argv.emplace_back("--confirm-overwrite");
    }
    // The starting point: the folder (ending in "/" so that zenity opens inside it), with the
    // suggested name when saving.
    std::string start = r.start_folder.value_or("");
    // Saving "song" in "/data" gives "/data/song", opening in "/data" gives "/data/", and a folder
    // that already ends in a slash gets no second one.
    if (!start.empty() && !start.ends_with('/')) start += '/';
    if (r.kind == DialogKind::Save && r.suggested_name) start += *r.suggested_name;
    if (!start.empty()) {
        argv.emplace_back("--filename");
        argv.push_back(start);
    }
    if (!r.extensions.empty()) {
        // The name stands before the bar and the patterns after it: "file | *.wav *.flac".
        std::string filter = "file |";
        for (const std::string& e : r.extensions) filter += " *." + e;
        argv.emplace_back("--file-filter");
        argv.push_back(filter);
    }
    return argv;
}

std::optional<DialogAnswer> zenity_file_dialog(const DialogRequest& r) {
    auto run = run_child(zenity_arguments(r), ChildOutput::Pipe);
    if (!run) return std::nullopt;
    // 0 with the path; 1 cancelled; anything else (a crash, no display) shows no dialog.
    if (!run->exit.exited || run->exit.status > 1) return std::nullopt;
    if (run->exit.status == 1) return DialogAnswer{};
    // Success with empty output becomes an empty inner answer, thus a cancel and not a missing
    // dialog.
    return DialogAnswer(zenity_path(run->out));
}

DialogAnswer show_file_dialog(const DialogRequest& r) {
    // The condition tests the outer optional only, so a cancel in the portal returns here as well
    // and zenity is not started.
    if (auto answer = portal_file_dialog(r)) return *answer;
    if (auto answer = zenity_file_dialog(r)) return *answer;
    return std::nullopt;
}

std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    uri.remove_prefix(kScheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string path;
    // Decoding can only shorten the text, three characters to one, so this capacity suffices.
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Two digits must follow the percent sign. In "/a%2" it sits at index 2 of 4 characters,
        // and 2 + 2 >= 4 rejects it.
        if (i + 2 >= uri.size()) return std::nullopt;
        const int hi = hex(uri[i + 1]), lo = hex(uri[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;  // no NUL in a path
        // Escapes are decoded byte by byte: "%C3" gives 12 * 16 + 3 = 195, and a multi-byte UTF-8
        // character is put together by its successive escapes.
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

std::optional<std::string> zenity_path(std::string_view out) {
    // Only one line end is removed, the one that zenity adds; a file name that itself ends in a
    // newline keeps its own.
    if (out.ends_with('\n')) out.remove_suffix(1);
    if (out.empty()) return std::nullopt;
    return std::string(out);
}

}  // namespace zunt::platform
