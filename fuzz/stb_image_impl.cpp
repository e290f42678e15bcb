// stb_image's decoders compiled into the BMP fuzz target itself, so that they carry the coverage
// and sanitizer instrumentation; the program links Debian's uninstrumented build of the same file.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
