// QR codes through libqrencode, drawn as one SVG path of squares.
#include "zunt/image/qr.hpp"

#include <dlfcn.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "zunt/common/format_to.hpp"

namespace zunt::image {
namespace {

// libqrencode is loaded when the first code is made, so that the many scripts that make none do
// not pay for mapping it at start-up. Null when it cannot be loaded.
struct QrLib {
    decltype(&QRcode_encodeString) encode_string;
    decltype(&QRcode_encodeInput) encode_input;
    decltype(&QRcode_free) code_free;
    decltype(&QRinput_new2) input_new;
    decltype(&QRinput_append) input_append;
    decltype(&QRinput_free) input_free;
};

template <class F>
bool load(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

const QrLib* qr_lib() {
    static const QrLib* const loaded = []() -> const QrLib* {
        void* lib = dlopen("libqrencode.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static QrLib l;
        const bool ok =
            load(lib, "QRcode_encodeString", l.encode_string) &&
            load(lib, "QRcode_encodeInput", l.encode_input) &&
            load(lib, "QRcode_free", l.code_free) && load(lib, "QRinput_new2", l.input_new) &&
            load(lib, "QRinput_append", l.input_append) && load(lib, "QRinput_free", l.input_free);
        return ok ? &l : nullptr;
    }();
    return loaded;
}

struct QrFree {
    void operator()(QRcode* q) const noexcept { qr_lib()->code_free(q); }
};
struct QrInputFree {
    void operator()(QRinput* in) const noexcept { qr_lib()->input_free(in); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

constexpr int kQuietZone = 4;
constexpr int kMinPixels = 240;

QrPtr encode(std::string_view text) {
    const QrLib* qr = qr_lib();
    if (!qr) return nullptr;
    // The library's text entry chooses the segment modes itself but stops at a zero byte and
    // refuses the empty text: those go in as raw bytes, which the standard allows as well.
    if (!text.empty() && text.find('\0') == std::string_view::npos)
        return QrPtr(qr->encode_string(std::string(text).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    std::unique_ptr<QRinput, QrInputFree> in(qr->input_new(0, QR_ECLEVEL_M));
    if (!in) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!text.empty() &&
        qr->input_append(in.get(), QR_MODE_8, static_cast<int>(text.size()), bytes))
        return nullptr;
    return QrPtr(qr->encode_input(in.get()));
}

}  // namespace

std::string qr_svg(std::string_view text) {
    if (text.size() > 65536) return "";  // far beyond version 40; the library counts in int
    const QrPtr code = encode(text);
    if (!code) return "";
    const int n = code->width;
    const int count = n + 2 * kQuietZone;
    const int d = (count + kMinPixels - 1) / count;
    const int size = count * d;
    std::string out = fmt::format(
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"{0}\" height=\"{0}\" "
        "viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\">"
        "<rect x=\"0\" y=\"0\" width=\"{0}\" height=\"{0}\" fill=\"#ffffff\"/>"
        "<path fill=\"#1a0f3d\" d=\"",
        size);
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (!(code->data[row * n + col] & 1)) continue;
            const int x = (col + kQuietZone) * d, y = (row + kQuietZone) * d;
            fmt::format_to(std::back_inserter(out), "M{} {}h{}v{}H{}V{}", x, y, d, d, x, y);
        }
    }
    out += "\"/></svg>";
    return out;
}

}  // namespace zunt::image
