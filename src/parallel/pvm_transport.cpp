// The PVM library behind the plain functions of pvm_ops.h: the one file that includes
// <pvm3.h>. Each function is one library call with the program's own types around it.
#include "parallel/pvm_ops.h"
#include <pvm3.h>
#include "parallel/pvm_library.h"  // after <pvm3.h>: binds its functions on first use
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace zem {

// Translates between the program's types and PVM's, so that callers need neither <pvm3.h> nor its
// constants. The assertions stop the build if the codes repeated in pvm_ops.h differ from the
// library's. Calls go through the macros of pvm_library.h, and library results come back
// unchanged, negative errors included. A message is built by pvmx_initsend, then pvmx_pack calls,
// then a send or multicast; the receiver calls pvmx_recv and unpacks.
static_assert(PVMX_OK == PvmOk && PVMX_NODATA == PvmNoData && PVMX_NOFILE == PvmNoFile &&
              PVMX_SYSERR == PvmSysErr);
static_assert(PVMX_TASKHOST == PvmTaskHost && PVMX_HOSTCOMPL == PvmHostCompl);
static_assert(PvmDataDefault == 0 && PvmDataRaw == 1);

// The library ends the whole process when it is first used by root without PVM_ALLOW_ROOT:
// it is then not used at all, as when no daemon runs (the session and its trees go on).
static bool pvm_refuses_this_user() { return geteuid() == 0 && !std::getenv("PVM_ALLOW_ROOT"); }

void pvmx_quiet() { pvm_setopt(PvmAutoErr, 0); }
// The refusal is tested before the call, since the call itself could end the process; the caller
// sees an ordinary negative error.
int pvmx_mytid() { return pvm_refuses_this_user() ? PvmSysErr : pvm_mytid(); }
int pvmx_parent() { return pvm_parent(); }

// Returns the full host count even when room is smaller: with 3 hosts and room 0 it copies nothing
// and returns 3. Callers must cap the count themselves.
int pvmx_config(int* narchs, pvm_host_rec* hosts, int room) {
    int n = 0;
    struct pvmhostinfo* info = nullptr;
    if (pvm_refuses_this_user()) return PvmSysErr;
    int rc = pvm_config(&n, narchs, &info);
    if (rc < 0) return rc;
    for (int i = 0; i < n && i < room; ++i) {
        pvm_host_rec& h = hosts[i];
        h.tid = info[i].hi_tid;
        // Names are copied because the info table belongs to the library. A null becomes an empty
        // string, a host that task_status passes over, and a long name is cut but still
        // terminated.
        std::snprintf(h.name, sizeof h.name, "%s", info[i].hi_name ? info[i].hi_name : "");
        std::snprintf(h.arch, sizeof h.arch, "%s", info[i].hi_arch ? info[i].hi_arch : "");
        h.speed = info[i].hi_speed;
        h.dsig = info[i].hi_dsig;
    }
    return n;
}

int pvmx_spawn(const char* task, char** argv, int flags, const char* where, int n, int* tids) {
    return pvm_spawn(const_cast<char*>(task), argv, flags, const_cast<char*>(where), n, tids);
}

int pvmx_initsend(int encoding) { return pvm_initsend(encoding ? PvmDataRaw : PvmDataDefault); }

// count is in elements, not bytes, and the stride of 1 takes them side by side: 3 float64 values
// are 24 bytes of memory.
int pvmx_pack(msg_field type, const void* data, int count) {
    void* p = const_cast<void*>(data);
    switch (type) {
    case msg_field::int32:
        return pvm_pkint(static_cast<int*>(p), count, 1);
    case msg_field::uint32:
        return pvm_pkuint(static_cast<unsigned*>(p), count, 1);
    case msg_field::int16:
        return pvm_pkshort(static_cast<short*>(p), count, 1);
    case msg_field::byte:
        return pvm_pkbyte(static_cast<char*>(p), count, 1);
    case msg_field::float64:
        return pvm_pkdouble(static_cast<double*>(p), count, 1);
    case msg_field::uint64:
        return pvm_pkulong(static_cast<unsigned long*>(p), count, 1);
    }
    return PvmBadParam;
}

// Unpacking must repeat the types, counts and order of the packing, as PVM messages do not
// describe their contents to the reader.
int pvmx_unpack(msg_field type, void* data, int count) {
    switch (type) {
    case msg_field::int32:
        return pvm_upkint(static_cast<int*>(data), count, 1);
    case msg_field::uint32:
        return pvm_upkuint(static_cast<unsigned*>(data), count, 1);
    case msg_field::int16:
        return pvm_upkshort(static_cast<short*>(data), count, 1);
    case msg_field::byte:
        return pvm_upkbyte(static_cast<char*>(data), count, 1);
    case msg_field::float64:
        return pvm_upkdouble(static_cast<double*>(data), count, 1);
    case msg_field::uint64:
        return pvm_upkulong(static_cast<unsigned long*>(data), count, 1);
    }
    return PvmBadParam;
}

// Meaningful after a pvmx_recv, which makes the received buffer the active one; the tag and sender
// are fetched only because the call delivers them too.
int pvmx_recv_size() {
    int bytes = 0, tag = 0, tid = 0;
    int rc = pvm_bufinfo(pvm_getrbuf(), &bytes, &tag, &tid);
    return rc < 0 ? rc : bytes;
}

int pvmx_send(int tid, int tag) { return pvm_send(tid, tag); }
int pvmx_mcast(const int* tids, int n, int tag) {
    return pvm_mcast(const_cast<int*>(tids), n, tag);
}
int pvmx_probe(int tid, int tag) { return pvm_probe(tid, tag); }
int pvmx_recv(int tid, int tag) { return pvm_recv(tid, tag); }
int pvmx_pstat(int tid) { return pvm_pstat(tid); }
int pvmx_mstat(const char* host) { return pvm_mstat(const_cast<char*>(host)); }
int pvmx_kill(int tid) { return pvm_kill(tid); }
// The macro turns this into leave(), so leaving does not load the library.
int pvmx_exit() { return pvm_exit(); }
int pvmx_catchout(FILE* f) { return pvm_catchout(f); }
// Gives the task id of the daemon on the task's host, the value that pvmx_config stores as tid and
// by which the host table is searched.
int pvmx_tidtohost(int tid) { return pvm_tidtohost(tid); }

}  // namespace zem
