// LeakSanitizer's built-in suppressions for the sanitizer build: process-lifetime caches of the
// system libraries under cairo's fonts, which they free only at exit or never. Our own code is
// never listed here. Exported, because the sanitizer runtime looks the hook up dynamically.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
