// The dialog-model file. The reader weighs every count against the bytes left before it makes
// anything of that size, refuses sizes no model could have been made with, and keeps a network
// only when it fits the model, so neither training nor replies can read past its vectors.
#include <cstring>

#include "byte_io.hpp"
#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

namespace {

constexpr char kDialogMagic[4] = {'L', 'L', 'M', '1'};

// A cursor over the file's bytes.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;

    std::size_t left() const { return bytes.size() - pos; }
    bool u32(std::uint64_t& v) {
        if (left() < 4) return false;
        v = get_u32(bytes.data() + pos);
        pos += 4;
        return true;
    }
};

bool fits(const NeuralNet& net, const DialogModel& m) {
    return net.input_size == m.ctx * m.dim && !net.layers.empty() &&
           net.layers.back().outputs == m.tokens.size();
}

}  // namespace

std::vector<std::uint8_t> dialog_model_to_bytes(const DialogModel& m) {
    std::vector<std::uint8_t> out(kDialogMagic, kDialogMagic + 4);
    for (std::uint64_t v : {m.ctx, m.dim, m.hidden, std::uint64_t{m.tokens.size()}})
        put_u32(out, static_cast<std::uint32_t>(v));
    for (const std::string& t : m.tokens) {
        put_u32(out, static_cast<std::uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    put_u32(out, static_cast<std::uint32_t>(m.embeddings.size()));
    put_floats(out, m.embeddings);
    if (!m.network) {
        put_u32(out, 0);
        return out;
    }
    const std::vector<std::uint8_t> net = nn_to_bytes(*m.network);
    put_u32(out, static_cast<std::uint32_t>(net.size()));
    out.insert(out.end(), net.begin(), net.end());
    return out;
}

Result<DialogModel> dialog_model_from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 20 || std::memcmp(bytes.data(), kDialogMagic, 4) != 0)
        return fail("not a dialog model file");
    Reader r{bytes, 4};
    std::uint64_t ctx = 0, dim = 0, hidden = 0, count = 0;
    r.u32(ctx), r.u32(dim), r.u32(hidden), r.u32(count);
    // Sizes refused for a new model are refused here too; the file brings its own tokens.
    ZUNT_TRY(m, dialog_make(ctx, dim, hidden, 1));
    m.tokens.clear();
    m.index.clear();
    m.rng = 0x9E3779B97F4A7C14ull;
    // Four bytes at least per token record; a model always has its four special tokens.
    if (count < 4 || count > kMaxFileTokens || count > r.left() / 4) return fail("bad token count");
    m.tokens.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t len = 0;
        if (!r.u32(len) || len > r.left()) return fail("dialog model file cut short");
        std::string text(reinterpret_cast<const char*>(bytes.data() + r.pos), len);
        r.pos += len;
        if (!valid_utf8(text)) return fail("token not UTF-8");
        m.index[text] = static_cast<std::uint32_t>(k);
        m.tokens.push_back(std::move(text));
    }
    m.net_vocab = count;
    std::uint64_t values = 0;
    if (!r.u32(values) || values > r.left() / 4) return fail("dialog model file cut short");
    m.embeddings.resize(values);
    get_floats(bytes.data() + r.pos, m.embeddings);
    r.pos += 4 * values;
    std::uint64_t net_size = 0;
    if (!r.u32(net_size) || net_size > r.left()) return fail("dialog model file cut short");
    if (net_size > 0) {
        Result<NeuralNet> net = nn_from_bytes(bytes.subspan(r.pos, net_size));
        if (net && fits(*net, m)) m.network = std::move(*net);
    }
    return std::move(m);
}

}  // namespace zunt::ai
