// The process's builtin table and the argument readers shared by every family.
#include "runtime/builtins.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "runtime/text_file.hpp"

namespace zunt {

BuiltinTable& builtin_registry() {
    // Constructed on the first call, so an installer running during another file's static
    // initialisation still finds a live table.
    static BuiltinTable table;
    return table;
}

std::string arg_text(const Args& args, std::size_t pos, std::string_view def) {
    if (pos >= args.size()) return std::string(def);
    if (args[pos].is_str()) return args[pos].as_str();
    return display_string(args[pos]);
}

Result<double> arg_number(const Args& args, std::size_t pos, double def) {
    if (pos >= args.size()) return def;
    if (args[pos].is_number()) return args[pos].as_number();
    // A failed conversion is returned as the error; `def` stands in only for a missing position.
    return value_to_number(args[pos]);
}

double arg_number_lenient(const Args& args, std::size_t pos, double def) noexcept {
    // A present text such as "5" gives `def` here, with no conversion tried.
    return pos < args.size() && args[pos].is_number() ? args[pos].as_number() : def;
}

std::string resolve_script_path(const Interp& st, const std::string& path) {
    std::error_code ec;
    // With `ec` passed, a failed query reads as "not there" instead of throwing.
    if (std::filesystem::exists(path, ec) || !st.module_folder) return path;
    // Joining an absolute `path` discards the folder, so a missing absolute path stays absolute.
    return utf8_lossy((std::filesystem::path(*st.module_folder) / path).native());
}

EvalResult load_failed(std::string_view builtin, std::string_view path, std::string_view error) {
    std::fputs(fmt::format("{} failed ({}): {}\n", builtin, path, error).c_str(), stderr);
    return Value::number(-1);
}

std::uint64_t to_unsigned(double x) noexcept {
    return float_to_position(x);
}

std::int32_t to_i32(double x) noexcept {
    // NaN fails both range tests below, and casting it would be undefined.
    if (std::isnan(x)) return 0;
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(x);
}

std::int64_t to_i64(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // As a double this constant rounds up to 2^63, so `>=` must catch it: the cast could not hold
    // that value.
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(x);
}

}  // namespace zunt
