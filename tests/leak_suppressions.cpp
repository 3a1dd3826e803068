// Leak-checker settings for every test program under the sanitizer build (tests/CMakeLists.txt
// compiles this file into each one): the system's font configuration library keeps a cache for
// the life of the process, which the leak checker would otherwise report for every test that lays
// out text. The function is only looked up by the sanitizer runtime; other builds ignore it.

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
