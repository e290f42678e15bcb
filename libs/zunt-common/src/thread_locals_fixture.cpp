// A library with thread-local data, loaded at run time by the thread kit's tests, as libssh is by
// the program: its block is made per thread on first use, unless the kit made it ready.
extern "C" [[gnu::visibility("default")]] int* zunt_thread_locals_fixture_value() {
    static thread_local int value = 7;
    return &value;
}
