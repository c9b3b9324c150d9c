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
#define ZEM_BIND_FUNCTION(table, library, soname, name) \
    (table).name = reinterpret_cast<decltype((table).name)>(                  \
        ::zem::library_symbol_or_exit(library, #name, soname))
