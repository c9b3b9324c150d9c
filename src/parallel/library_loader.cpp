// Opens a message library on first use (library_loader.h). Writes only to the standard error
// stream, and only when the installation is broken.
#include "parallel/library_loader.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace zem {

void* open_library_or_exit(const char* soname, const char* what) {
    // Global, as the MPI and PVM libraries open plug-ins of their own that look for them.
    void* library = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "Cannot open the %s library %s: %s\n", what, soname,
                     why ? why : "unknown error");
        std::fflush(stderr);
        std::exit(255);
    }
    return library;
}

void* library_symbol_or_exit(void* library, const char* name, const char* soname) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        const char* why = dlerror();
        std::fprintf(stderr, "The library %s has no function %s: %s\n", soname, name,
                     why ? why : "unknown error");
        std::fflush(stderr);
        std::exit(255);
    }
    return symbol;
}

}  // namespace zem
