// Opens the message libraries (MPICH, PVM) when a parallel command first needs them, so that
// every other run of the program starts without loading them: their loading, relocation and
// start-up code cost a plain run many times its own start. Nothing here reads the program's state.
#pragma once

namespace zem {

// The library of the given file name (its soname, found by the dynamic loader's usual search),
// opened once; a missing library or symbol is a broken installation: the process says which
// and ends with status 255.
void* open_library_or_exit(const char* soname, const char* what);
void* library_symbol_or_exit(void* library, const char* name, const char* soname);

}  // namespace zem

// Fills the table's member NAME with the library's function NAME.
#define ZEM_BIND_FUNCTION(table, library, soname, name)                                            \
    (table).name = reinterpret_cast<decltype((table).name)>(                                       \
        ::zem::library_symbol_or_exit(library, #name, soname))

// Inside a namespace of its own: `table` (a pointer per function FUNCTIONS lists), `bound` (the
// pointers once bound), `opened`, and `functions()`, which opens the library SONAME at its first
// call and binds every pointer (WHAT names the library in the message of a broken installation).
#define ZEM_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define ZEM_LIBRARY_BIND(name) ZEM_BIND_FUNCTION(bound, library, soname, name);
#define ZEM_LIBRARY_TABLE(FUNCTIONS, SONAME, WHAT)                                                 \
    struct table {                                                                                 \
        FUNCTIONS(ZEM_LIBRARY_MEMBER)                                                              \
    };                                                                                             \
    inline table bound;                                                                            \
    inline bool opened = false;                                                                    \
    inline const table& functions() {                                                              \
        if (!opened) {                                                                             \
            const char* soname = SONAME;                                                           \
            void* library = ::zem::open_library_or_exit(soname, WHAT);                             \
            FUNCTIONS(ZEM_LIBRARY_BIND)                                                            \
            opened = true;                                                                         \
        }                                                                                          \
        return bound;                                                                              \
    }
