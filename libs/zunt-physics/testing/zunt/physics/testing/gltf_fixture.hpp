#pragma once
// Test helper: small glTF documents written in the test. A builder packs vertex and index data
// into one buffer and writes the JSON around it, either as a ".gltf" with the buffer as a base64
// data URI (or any other URI the test names) or as a ".glb" with the buffer as its binary chunk.

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zunt::physics::testing {

inline std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                            static_cast<unsigned char>(bytes[i + 2]));
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += rest == 2 ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

struct GltfDoc {
    std::string bin;                     // the one buffer's bytes
    std::vector<std::string> views;      // buffer view objects
    std::vector<std::string> accessors;  // accessor objects
    std::vector<std::string> meshes;     // mesh objects
    std::string rest;                    // further top-level members, each ending in ","

    // A view over `data` (appended at a 4-byte boundary); `extra` adds members such as a stride.
    template <typename T>
    int view(const std::vector<T>& data, const std::string& extra = "") {
        while (bin.size() % 4) bin += '\0';
        std::size_t offset = bin.size();
        bin.append(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(T));
        views.push_back(fmt::format(R"({{"buffer":0,"byteOffset":{},"byteLength":{}{}}})", offset,
                                    data.size() * sizeof(T), extra));
        return static_cast<int>(views.size()) - 1;
    }
    int accessor(const std::string& body) {
        accessors.push_back("{" + body + "}");
        return static_cast<int>(accessors.size()) - 1;
    }
    // Float data as an accessor of `type` ("VEC3", "VEC2").
    int floats(const std::vector<float>& data, const char* type, int per) {
        int v = view(data);
        return accessor(
            fmt::format(R"("bufferView":{},"componentType":5126,"count":{},"type":"{}")", v,
                        data.size() / static_cast<std::size_t>(per), type));
    }
    int positions(const std::vector<float>& xyz) { return floats(xyz, "VEC3", 3); }
    int indices(const std::vector<std::uint16_t>& list) {
        int v = view(list);
        return accessor(fmt::format(
            R"("bufferView":{},"componentType":5123,"count":{},"type":"SCALAR")", v, list.size()));
    }
    // A mesh of primitives given as their JSON objects.
    void mesh(const std::vector<std::string>& prims, const std::string& name = "") {
        std::string body = name.empty() ? "" : fmt::format(R"("name":"{}",)", name);
        meshes.push_back(fmt::format(R"({{{}"primitives":[{}]}})", body, fmt::join(prims, ",")));
    }

    // The JSON with the buffer behind `uri`, or inside a data URI when `uri` is empty; with
    // `glb`, the buffer has no URI (it is the binary chunk).
    std::string json(const std::string& uri = "", bool glb = false) const {
        std::string buffer =
            glb ? fmt::format(R"({{"byteLength":{}}})", bin.size())
                : fmt::format(
                      R"({{"byteLength":{},"uri":"{}"}})", bin.size(),
                      uri.empty() ? "data:application/octet-stream;base64," + base64(bin) : uri);
        auto list = [](const char* name, const std::vector<std::string>& items) {
            return items.empty() ? std::string()
                                 : fmt::format(R"(,"{}":[{}])", name, fmt::join(items, ","));
        };
        return fmt::format(R"({{{}"asset":{{"version":"2.0"}}{}{}{}{}}})", rest,
                           bin.empty() ? std::string() : list("buffers", {buffer}),
                           list("bufferViews", views), list("accessors", accessors),
                           list("meshes", meshes));
    }

    // The binary container: header, JSON chunk padded with spaces, binary chunk padded with zeros.
    std::string glb() const {
        std::string j = json("", true), b = bin;
        while (j.size() % 4) j += ' ';
        while (b.size() % 4) b += '\0';
        std::string out;
        auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        out += "glTF";
        u32(2);
        u32(static_cast<std::uint32_t>(12 + 8 + j.size() + (b.empty() ? 0 : 8 + b.size())));
        u32(static_cast<std::uint32_t>(j.size()));
        out += "JSON" + j;
        if (!b.empty()) {
            u32(static_cast<std::uint32_t>(b.size()));
            out += std::string("BIN\0", 4) + b;
        }
        return out;
    }
};

}  // namespace zunt::physics::testing
