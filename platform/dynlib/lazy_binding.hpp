#pragma once
// Shared libraries bound on first call. Every library named on the link line is mapped,
// relocated and initialised before `main`, whether the run calls it or not; for libraries that
// only some builtins reach (SSH and its Kerberos chain, the audio encoders, libsodium, the
// gamepad's udev) that was most of the program's start-up. The program instead defines each
// entry point it calls as a small stub of its own: the first call opens the library with
// dlopen, looks the symbol up, stores its address in the stub's slot and jumps there; later
// calls jump through the slot at once. Call sites and the libraries' headers stay as they are,
// and the program's link (with --as-needed) no longer names the libraries at all.
//
// A table is assembler text made of these macros, handed to one top-level `asm`:
//   ZUNT_LAZY_LIBRARY(ssh, "libssh.so.4")
//   ZUNT_LAZY_FUNCTION(ssh, ssh_new)
// Only functions can be bound so (no data, no C++ type information). The stub keeps every
// argument register, the vector ones and %al of variadic calls included, while it binds; it
// uses only %r11, which no call passes anything in. A library or symbol that cannot be found is
// a broken installation: the first call reports it on standard error and aborts, as the loader
// would have at start.

// The library's record: its handle (null until first opened), then its file name.
#define ZUNT_LAZY_LIBRARY(id, soname)                                                      \
    ".pushsection .data\n.balign 8\nzunt_lazy_library_" #id ":\n.quad 0\n.asciz \"" soname \
    "\"\n.popsection\n"

// Entry point `name` of library `id`, bound to the library's symbol `real`. Its slot holds the
// bound address (0 until bound), the distance to the library's record and the symbol's name.
#define ZUNT_LAZY_FUNCTION_AS(id, name, real)                               \
    ".pushsection .data\n.balign 8\nzunt_lazy_slot_" #name                  \
    ":\n.quad 0\n.quad zunt_lazy_library_" #id " - .\n.asciz \"" #real      \
    "\"\n.popsection\n"                                                     \
    ".pushsection .text\n.globl " #name "\n.hidden " #name "\n.type " #name \
    ",@function\n.balign 16\n" #name                                        \
    ":\n"                                                                   \
    "movq zunt_lazy_slot_" #name                                            \
    "(%rip), %r11\ntestq %r11, %r11\njz 1f\njmp *%r11\n"                    \
    "1:\nleaq zunt_lazy_slot_" #name                                        \
    "(%rip), %r11\njmp zunt_lazy_bind\n"                                    \
    ".size " #name ", .-" #name "\n.popsection\n"

#define ZUNT_LAZY_FUNCTION(id, name) ZUNT_LAZY_FUNCTION_AS(id, name, name)
