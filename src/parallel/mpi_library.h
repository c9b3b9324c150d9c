// The MPI functions mpi_transport.cpp calls, bound when it first calls one (library_loader.h):
// included there only, right after <mpi.h>, whose declarations give the pointers their types.
// Each MPI_Name the file uses becomes a call through the table; asking whether MPI was started
// or finished does not open the library (it cannot have been started before it was opened).
#pragma once
#include "parallel/library_loader.h"

#ifndef ZEM_MPI_SONAME
// A build may name another library, but it must have the binary interface of the <mpi.h> compiled
// against: the handle types, constants and function signatures all come from that header.
#define ZEM_MPI_SONAME "libmpich.so.12"
#endif

// The list gives the table its members, one per X(name). A function added here also needs its
// #define at the end of the file, or its callers would refer to the library's symbol directly and
// bypass the table.
#define ZEM_MPI_FUNCTIONS(X)                                                                       \
    X(MPI_Init)                                                                                    \
    X(MPI_Initialized) X(MPI_Finalized) X(MPI_Finalize) X(MPI_Comm_set_errhandler)                 \
        X(MPI_Comm_rank) X(MPI_Comm_size) X(MPI_Comm_remote_size) X(MPI_Get_processor_name)        \
            X(MPI_Comm_get_parent) X(MPI_Isend) X(MPI_Test) X(MPI_Testall) X(MPI_Wait)             \
                X(MPI_Cancel) X(MPI_Request_free) X(MPI_Send) X(MPI_Iprobe) X(MPI_Recv)            \
                    X(MPI_Irecv) X(MPI_Get_count) X(MPI_Comm_spawn) X(MPI_Info_create) X(MPI_Info_set)          \
                        X(MPI_Info_free) X(MPI_Error_class) X(MPI_Error_string) X(MPI_Comm_group)  \
                            X(MPI_Group_incl) X(MPI_Comm_create_group) X(MPI_Group_free)           \
                                X(MPI_Comm_dup) X(MPI_Comm_free) X(MPI_Comm_disconnect)

namespace zem::mpi_library {

// The functions below depend on opened and bound, and the macros on functions(). This expansion
// has to come before those macros, while the MPI names still mean the declarations of <mpi.h>.
ZEM_LIBRARY_TABLE(ZEM_MPI_FUNCTIONS, ZEM_MPI_SONAME, "MPI")

inline int initialized(int* flag) {
    // Going through functions() here would open the library just to learn that MPI is not running.
    if (!opened) {
        *flag = 0;
        return MPI_SUCCESS;
    }
    // The table is read directly, since opened has already been found true.
    return bound.MPI_Initialized(flag);
}

// Works as initialized does: a process that never opened the library gets flag 0 and MPI_SUCCESS.
inline int finalized(int* flag) {
    if (!opened) {
        *flag = 0;
        return MPI_SUCCESS;
    }
    return bound.MPI_Finalized(flag);
}

}  // namespace zem::mpi_library

// These macros take no parameters, so just the name is replaced and the argument list stays as
// written. The name inside its own replacement is not expanded again, and the leading :: lets the
// call stand in any namespace. Defined any earlier, they would break bound.MPI_Initialized above.
#define MPI_Init ::zem::mpi_library::functions().MPI_Init
// This query and the next go to the wrappers above instead of the table.
#define MPI_Initialized ::zem::mpi_library::initialized
#define MPI_Finalized ::zem::mpi_library::finalized
#define MPI_Finalize ::zem::mpi_library::functions().MPI_Finalize
#define MPI_Comm_set_errhandler ::zem::mpi_library::functions().MPI_Comm_set_errhandler
#define MPI_Comm_rank ::zem::mpi_library::functions().MPI_Comm_rank
#define MPI_Comm_size ::zem::mpi_library::functions().MPI_Comm_size
#define MPI_Comm_remote_size ::zem::mpi_library::functions().MPI_Comm_remote_size
#define MPI_Get_processor_name ::zem::mpi_library::functions().MPI_Get_processor_name
#define MPI_Comm_get_parent ::zem::mpi_library::functions().MPI_Comm_get_parent
#define MPI_Isend ::zem::mpi_library::functions().MPI_Isend
#define MPI_Test ::zem::mpi_library::functions().MPI_Test
#define MPI_Testall ::zem::mpi_library::functions().MPI_Testall
#define MPI_Wait ::zem::mpi_library::functions().MPI_Wait
#define MPI_Cancel ::zem::mpi_library::functions().MPI_Cancel
#define MPI_Request_free ::zem::mpi_library::functions().MPI_Request_free
#define MPI_Send ::zem::mpi_library::functions().MPI_Send
#define MPI_Iprobe ::zem::mpi_library::functions().MPI_Iprobe
#define MPI_Recv ::zem::mpi_library::functions().MPI_Recv
#define MPI_Irecv ::zem::mpi_library::functions().MPI_Irecv
#define MPI_Get_count ::zem::mpi_library::functions().MPI_Get_count
#define MPI_Comm_spawn ::zem::mpi_library::functions().MPI_Comm_spawn
#define MPI_Info_create ::zem::mpi_library::functions().MPI_Info_create
#define MPI_Info_set ::zem::mpi_library::functions().MPI_Info_set
#define MPI_Info_free ::zem::mpi_library::functions().MPI_Info_free
#define MPI_Error_class ::zem::mpi_library::functions().MPI_Error_class
#define MPI_Error_string ::zem::mpi_library::functions().MPI_Error_string
#define MPI_Comm_group ::zem::mpi_library::functions().MPI_Comm_group
#define MPI_Group_incl ::zem::mpi_library::functions().MPI_Group_incl
#define MPI_Comm_create_group ::zem::mpi_library::functions().MPI_Comm_create_group
#define MPI_Group_free ::zem::mpi_library::functions().MPI_Group_free
#define MPI_Comm_dup ::zem::mpi_library::functions().MPI_Comm_dup
#define MPI_Comm_free ::zem::mpi_library::functions().MPI_Comm_free
// A name defined here without an entry in ZEM_MPI_FUNCTIONS would fail to compile where it is
// used, as the table would have no such member.
#define MPI_Comm_disconnect ::zem::mpi_library::functions().MPI_Comm_disconnect
