/*
 * Fills the run's tables from parsed items and loads the files that `use` names. load_module picks
 * a file, parses it and passes its items to register_item, which calls itself for nested modules
 * and load_module for a nested `use`. The prefix grows along the way and becomes part of the
 * registered names. Both share the module folder, which changes while a file's items are
 * registered, and the set of loaded files. The first failure ends the walk, and what was
 * registered before it stays.
 */
#include "runtime/modules.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "parser/parser.hpp"
#include "runtime/text_file.hpp"

namespace zunt {
namespace fs = std::filesystem;

namespace {

// Prefix "a" and name "b" give "a::b"; an empty prefix leaves the name bare, without a leading
// "::".
std::string qualify(std::string_view prefix, std::string_view name) {
    if (prefix.empty()) return std::string(name);
    return fmt::format("{}::{}", prefix, name);
}

Sym qualify_sym(std::string_view prefix, Sym name) {
    return prefix.empty() ? name : intern(qualify(prefix, sym_name(name)));
}

// Where a `use` may find its file, in order of preference. The extensions are appended to the
// path as written, also when it already has one (candidate 6 then finds it).
std::vector<fs::path> module_candidates(const fs::path& base, std::string_view path) {
    // For "lib/x" the first candidate is lib/x.zunt under the base folder, then the other
    // extensions in this order.
    static constexpr std::string_view kExtensions[] = {".zunt", ".夔", ".줜", ".鑢", ".ฟุด"};
    std::vector<fs::path> out;
    for (std::string_view ext : kExtensions) {
        out.push_back(base / fs::path(std::string(path) + std::string(ext)));
    }
    out.push_back(base / fs::path(std::string(path)));
    // The last two leave out the base, so a relative path is tried from the process's working
    // directory.
    out.push_back(fs::path(std::string(path) + ".zunt"));
    out.push_back(fs::path(std::string(path)));
    return out;
}

// Restores the module folder when the module's items are registered, also after an error.
class ModuleFolderScope {
  public:
    // Scopes nest with nested uses: each one puts back the folder of the file that contains the
    // `use`.
    ModuleFolderScope(Interp& st, std::optional<std::string> folder)
        : st_(st), saved_(std::exchange(st.module_folder, std::move(folder))) {}
    ~ModuleFolderScope() { st_.module_folder = std::move(saved_); }
    ModuleFolderScope(const ModuleFolderScope&) = delete;
    ModuleFolderScope& operator=(const ModuleFolderScope&) = delete;

  private:
    Interp& st_;
    std::optional<std::string> saved_;
};

}  // namespace

// Takes the item apart by moving from it. Only a `use`, directly or inside a module, can fail.
Result<void> register_item(Interp& st, std::string_view prefix, Item item) {
    switch (item.kind) {
        case ItemKind::Bind: {
            const Sym name = qualify_sym(prefix, item.name);
            // Compiled code is keyed by the expression's address. The entry goes before the
            // binding is replaced, since a later expression could be allocated at a freed address
            // and would then find the old code.
            if (const Expr* old = st.pending_bindings.find(name)) st.expression_code.erase(old);
            st.pending_bindings.set(name, std::shared_ptr<const Expr>(std::move(item.value)));
            return {};
        }
        case ItemKind::Fn: {
            auto decl = std::make_shared<FnDecl>();
            // The declaration keeps its plain name; only the table key carries the prefix.
            decl->name = item.name;
            decl->params = std::move(item.params);
            decl->body = std::move(item.body);
            decl->is_async = item.is_async;
            st.functions.set(qualify_sym(prefix, item.name), std::move(decl));
            return {};
        }
        case ItemKind::Mod: {
            std::string inner = qualify(prefix, sym_name(item.name));
            for (Item& nested : item.items) {
                if (auto r = register_item(st, inner, std::move(nested)); !r) return r;
            }
            return {};
        }
        case ItemKind::Type: return {};
        case ItemKind::Form:
            // Forms are known by their plain name too, so records of a module build without it.
            if (!prefix.empty()) st.forms[qualify_sym(prefix, item.name)] = item.params;
            // The move comes last because the prefixed entry copies the same fields. A later form
            // of this name replaces the plain entry.
            st.forms[item.name] = std::move(item.params);
            return {};
        case ItemKind::Choose: {
            std::string_view choice = sym_name(item.name);
            for (const ChooseVariant& v : item.variants) {
                // For variant Dot of Shape under prefix m the keys are Dot, Shape::Dot and
                // m::Shape::Dot. The info names the enum without the prefix in all three.
                VariantInfo info{item.name, v.payload_count};
                std::string_view variant = sym_name(v.name);
                st.variants[v.name] = info;
                st.variants[intern(fmt::format("{}::{}", choice, variant))] = info;
                if (!prefix.empty()) {
                    st.variants[intern(fmt::format("{}::{}::{}", prefix, choice, variant))] = info;
                }
            }
            return {};
        }
        case ItemKind::Use: return load_module(st, item.text, item.alias, prefix);
    }
    return {};
}

Result<void> load_module(Interp& st, std::string_view path, std::optional<Sym> alias,
                         std::string_view prefix) {
    fs::path base = st.module_folder ? fs::path(*st.module_folder) : fs::path(".");
    std::optional<fs::path> chosen;
    for (fs::path& candidate : module_candidates(base, path)) {
        // With an error code, a candidate that cannot be examined counts as absent instead of
        // throwing, and the search goes on.
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            chosen = std::move(candidate);
            break;
        }
    }
    if (!chosen) return fail(fmt::format("use: cannot find module '{}'", path));

    std::error_code ec;
    // The canonical path gives one key to a file reached by different spellings or links; if it
    // cannot be had, the path as found serves. A file already marked succeeds without registering
    // anything again, also under another alias.
    fs::path canonical = fs::canonical(*chosen, ec);
    std::string key = utf8_lossy((ec ? *chosen : canonical).native());
    // Marked before reading, so a cycle of uses ends at the second visit of a file.
    if (!st.loaded_modules.insert(std::move(key)).second) return {};

    Result<std::string> source = read_text_file(chosen->native());
    if (!source) return fail(fmt::format("use: failed to read '{}': {}", path, source.error()));
    Result<std::vector<Item>> items = parse_program(*source);
    if (!items) return fail(fmt::format("use: parse error in '{}': {}", path, items.error()));

    // An alias adds a level to the prefix of the `use`; without one the items land directly under
    // that prefix.
    std::string inner = alias ? qualify(prefix, sym_name(*alias)) : std::string(prefix);
    // Nested uses resolve against the folder of the path as found, not the canonical one.
    ModuleFolderScope folder(st, chosen->parent_path().native());
    for (Item& item : *items) {
        if (auto r = register_item(st, inner, std::move(item)); !r) return r;
    }
    return {};
}

}  // namespace zunt
