// Registers control files in the user's control registry, as an installer does:
// loads each file and calls its DllRegisterServer (or DllUnregisterServer with -u).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>

int main(int argc, char** argv)
{
    bool unregister = false;
    int failures = 0;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
            continue;
        }
        ++files;
        // The registry keeps the path the file was loaded from: make it absolute so the program
        // finds the file from any working folder.
        char full[PATH_MAX];
        if (!::realpath(argv[i], full)) {
            std::fprintf(stderr, "%s: no such file\n", argv[i]);
            ++failures;
            continue;
        }
        void* handle = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "%s: cannot load: %s\n", argv[i], ::dlerror());
            ++failures;
            continue;
        }
        using Entry = std::int32_t (*)();
        const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, name));
        if (!entry) {
            std::fprintf(stderr, "%s: no %s\n", argv[i], name);
            ++failures;
            continue;
        }
        const std::int32_t hr = entry();
        if (hr != 0) {
            std::fprintf(stderr, "%s: %s failed (0x%08X)\n", argv[i], name, static_cast<unsigned>(hr));
            ++failures;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "usage: tessaly_regsvr [-u] <control file>...\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
