// The calls of the PVM library that the parallel layer makes, as plain functions: the only door
// to <pvm3.h>, which only pvm_transport.cpp includes. Results are PVM's own (task ids, buffer
// ids, the negative error codes below); nothing here prints or ends a command.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zem {

// PVM's result codes and flags that the layer tests (checked against the library's header).
constexpr int PVMX_OK = 0;
constexpr int PVMX_NODATA = -5;
constexpr int PVMX_NOFILE = -7;
constexpr int PVMX_SYSERR = -14;
constexpr int PVMX_TASKHOST = 1;
constexpr int PVMX_HOSTCOMPL = 32;

// One host of the virtual machine as pvm_config gives it, copied out of the library's table.
constexpr int PVMX_HOSTNAME_SIZE = 256;
constexpr int PVMX_ARCH_SIZE = 32;
struct pvm_host_rec {
    int32_t tid;  // task id of the host's daemon
    char name[PVMX_HOSTNAME_SIZE];
    char arch[PVMX_ARCH_SIZE];
    int32_t speed;
    int32_t dsig;
};

// Field types of messages, shared with the MPI side (the wire widths are the layouts').
enum class msg_field : int { int32, uint32, int16, byte, float64, uint64 };

void pvmx_quiet();  // library error messages off (the program reports its own)
int pvmx_mytid();
int pvmx_parent();
// Up to `room` host records; the number of hosts (may exceed room) or a negative error.
int pvmx_config(int* narchs, pvm_host_rec* hosts, int room);
int pvmx_spawn(const char* task, char** argv, int flags, const char* where, int n, int* tids);
int pvmx_initsend(int encoding);
int pvmx_pack(msg_field type, const void* data, int count);
int pvmx_unpack(msg_field type, void* data, int count);
// Bytes of the active receive buffer, or a negative error.
int pvmx_recv_size();
int pvmx_send(int tid, int tag);
int pvmx_mcast(const int* tids, int n, int tag);
int pvmx_probe(int tid, int tag);
int pvmx_recv(int tid, int tag);
int pvmx_pstat(int tid);
int pvmx_mstat(const char* host);
int pvmx_kill(int tid);
int pvmx_exit();
int pvmx_catchout(FILE* f);
int pvmx_tidtohost(int tid);

}  // namespace zem
