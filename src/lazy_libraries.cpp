// The program's stubs of the libraries it binds on first call: a script that never reaches SSH,
// the signatures, the audio encoders, zlib, the gamepads or the worker pool does not map them at
// start. The list is lazy_library_table.inc.
#include "platform/dynlib/lazy_binding.hpp"

asm(
#include "lazy_library_table.inc"
);
