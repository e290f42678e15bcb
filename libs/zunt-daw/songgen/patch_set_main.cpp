// Build step: writes the installation's patch files into the folder named by its argument.
#include <cstdio>

#include "songgen/patch_set.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zunt_patch_set FOLDER\n");
        return 2;
    }
    const auto written = zunt::daw::write_patch_set(argv[1]);
    if (!written) {
        std::fprintf(stderr, "zunt_patch_set: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
