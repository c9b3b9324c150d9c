// The message layer over its two back ends: PVM's packing routines, or MPI buffers packed byte
// for byte (the layout MPI_Pack gives on one architecture) in trickbuf or the arena. Every
// field read is checked against the end of the message.
#include "parallel/msg.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "parallel/mpi_ops.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

char* mpi_buffer = nullptr;
uint64_t mpi_buffer_size = 0;
int mpi_buf_position = 0;
int mpi_pack_size = 0;
char* mpi_prev_hiseg = nullptr;
char trickbuf[TRICKBUF_SIZE];
int EncodType = 0;

// The outgoing MPI message: in trickbuf or at the arena's low end (from msg_out_mark).
static bool msg_out_in_arena = false;
static char* msg_out_mark = nullptr;
// The incoming MPI message: a fixed buffer for small ones, else the arena's high end.
static char msg_small_in[TRICKBUF_SIZE];
static bool msg_in_arena = false;
static char* msg_in = nullptr;
static uint64_t msg_in_size = 0;
static uint64_t msg_in_pos = 0;

static int field_width(msg_field type) {
    switch (type) {
    case msg_field::int32:
    case msg_field::uint32:
        return 4;
    case msg_field::int16:
        return 2;
    case msg_field::byte:
        return 1;
    case msg_field::float64:
    case msg_field::uint64:
        return 8;
    }
    return 1;
}

void require_free_ram(uint64_t size) {
    if (size > ram_free_bytes())
        error_exit(current_command, " - out of ram (change memory settings)");
}

[[noreturn]] void msg_damaged() {
    // The arena's marks go back after the command; the buffer is not released twice.
    msg_in_arena = false;
    msg_in = nullptr;
    msg_in_size = msg_in_pos = 0;
    error_exit("P-ZEM: a message from another process is damaged (it ends before its fields)");
}

// A pack that does not fit: a slave exits as its master expects; a master ends the command,
// so that it keeps its trees.
[[noreturn]] static void msg_pack_overflow(int count) {
    const char* text =
        count == 1 ? "P-ZEM: Allocation failure: not enough RAM available for MPI data pack (1)"
                   : "P-ZEM: Allocation failure: not enough RAM available for MPI data pack (N)";
    msg_end();
    if (!iamslave) error_exit(text);
    std::fputs(text, stderr);
    std::fflush(stderr);
    end_process(1);
}

void msg_begin(uint64_t size) {
    mpi_buf_position = 0;
    if (!mpi) {
        pvmx_initsend(EncodType);
        return;
    }
    if (size > 0 && size <= TRICKBUF_SIZE) {
        mpi_buffer = trickbuf;
        mpi_buffer_size = TRICKBUF_SIZE;
        msg_out_in_arena = false;
        return;
    }
    if (size > 0) require_free_ram(size);
    msg_out_mark = ram_low_mark();
    mpi_buffer = msg_out_mark;
    mpi_buffer_size = size;
    msg_out_in_arena = true;
}

void msg_put(msg_field type, const void* data, int count) {
    if (count <= 0) return;
    if (!mpi) {
        pvmx_pack(type, data, count);
        return;
    }
    uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(field_width(type));
    mpi_pack_size = static_cast<int>(bytes);
    char* end = msg_out_in_arena ? ram_high_mark() : trickbuf + TRICKBUF_SIZE;
    char* at = mpi_buffer + mpi_buf_position;
    if (bytes > static_cast<uint64_t>(end - at)) msg_pack_overflow(count);
    if (msg_out_in_arena && at + bytes > ram_low_mark())
        ram_alloc_low(static_cast<uint64_t>(at + bytes - ram_low_mark()));
    std::memcpy(at, data, bytes);
    mpi_buf_position += static_cast<int>(bytes);
}

int msg_packed_bytes() { return mpi ? mpi_buf_position : 0; }

int msg_send(msg_peer to, int tag, double limit, int (*keep_going)()) {
    if (to.comm == MSG_PVM) {
        pvmx_send(to.id, tag);
        return 0;
    }
    return mpx_send(to.comm, to.id, tag, mpi_buffer, mpi_buf_position, limit, keep_going) == 1;
}

void msg_send_nowait(msg_peer to, int tag) {
    if (to.comm == MSG_PVM) {
        pvmx_send(to.id, tag);
        return;
    }
    mpx_send_nowait(to.comm, to.id, tag, mpi_buffer, mpi_buf_position);
}

void msg_mcast(const msg_peer* to, int n, int tag) {
    if (n <= 0) return;
    if (to[0].comm == MSG_PVM) {
        int tids[1000];
        int k = 0;
        for (int i = 0; i < n && k < 1000; ++i) tids[k++] = to[i].id;
        pvmx_mcast(tids, k, tag);
        return;
    }
    // Peers of one communicator get the message at once (a relayed task makes one request).
    bool one_comm = true;
    for (int i = 1; i < n; ++i) one_comm = one_comm && to[i].comm == to[0].comm;
    if (!one_comm) {
        for (int i = 0; i < n; ++i)
            mpx_send(to[i].comm, to[i].id, tag, mpi_buffer, mpi_buf_position);
        return;
    }
    std::vector<int> ranks(static_cast<size_t>(n)), gone(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) ranks[static_cast<size_t>(i)] = to[i].id;
    mpx_send_each(to[0].comm, ranks.data(), n, tag, mpi_buffer, mpi_buf_position, 0, nullptr,
                  gone.data());
}

void msg_post(const msg_peer* to, int n, int tag) {
    if (n <= 0) return;
    bool one_comm = to[0].comm != MSG_PVM;
    for (int i = 1; i < n; ++i) one_comm = one_comm && to[i].comm == to[0].comm;
    if (!one_comm) {
        msg_mcast(to, n, tag);
        return;
    }
    std::vector<int> ranks(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ranks[static_cast<size_t>(i)] = to[i].id;
    mpx_post_each(to[0].comm, ranks.data(), n, tag, mpi_buffer, mpi_buf_position);
}

void msg_end() {
    if (mpi && msg_out_in_arena && msg_out_mark) ram_release_low(msg_out_mark);
    msg_out_in_arena = false;
    msg_out_mark = nullptr;
}

int msg_probe(msg_peer from, int tag) {
    if (from.comm == MSG_PVM) return pvmx_probe(from.id, tag);
    return mpx_iprobe(from.comm, from.id, tag, nullptr);
}

// The buffer a received MPI message of `bytes` is read from: small ones a fixed buffer, others
// the arena's high end.
static void take_in_buffer(uint64_t bytes) {
    if (bytes <= sizeof msg_small_in) {
        msg_in = msg_small_in;
        msg_in_arena = false;
    } else {
        require_free_ram(bytes);
        mpi_prev_hiseg = ram_high_mark();
        msg_in = static_cast<char*>(ram_alloc_high(bytes));
        msg_in_arena = true;
    }
    msg_in_size = bytes;
    msg_in_pos = 0;
    mpi_buffer = msg_in;
    mpi_buffer_size = bytes;
    mpi_buf_position = 0;
}

int msg_recv(msg_peer from, int tag) {
    if (from.comm == MSG_PVM) {
        int rc = pvmx_recv(from.id, tag);
        return rc < 0 ? rc : 0;
    }
    mpx_status st{0, 0, 0};
    if (mpx_iprobe(from.comm, from.id, tag, &st) != 1) return -1;
    uint64_t bytes = static_cast<uint64_t>(st.bytes);
    take_in_buffer(bytes);
    int rc = mpx_recv(from.comm, st.source, st.tag, msg_in, st.bytes);
    // A receive that failed leaves nothing to read: any field read from it is refused.
    if (rc != 0) msg_in_size = 0;
    return rc;
}

int msg_take(msg_peer from, int tag, int* source) {
    if (from.comm == MSG_PVM) {
        if (msg_probe(from, tag) <= 0) return 0;
        if (source) *source = from.id;
        return msg_recv(from, tag) == 0 ? 1 : -1;
    }
    static std::vector<char> took;
    mpx_status st{0, 0, 0};
    const int r = mpx_probe_recv(from.comm, from.id, tag, &st, took);
    if (r < 0) {
        // A receipt that failed leaves nothing to read.
        take_in_buffer(0);
        return r;
    }
    if (r != 1) return 0;
    if (source) *source = st.source;
    uint64_t bytes = static_cast<uint64_t>(st.bytes);
    // (The bytes were read whole: an arena too full to hold them ends the command here.)
    take_in_buffer(bytes);
    if (bytes) std::memcpy(msg_in, took.data(), bytes);
    return 1;
}

void msg_read_from(char* buffer, uint64_t size) {
    msg_in = buffer;
    msg_in_size = size;
    msg_in_pos = 0;
    msg_in_arena = false;
}

void msg_get(msg_field type, void* data, int count) {
    if (count <= 0) return;
    if (!mpi) {
        if (pvmx_unpack(type, data, count) < 0) msg_damaged();
        return;
    }
    uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(field_width(type));
    if (!msg_in || bytes > msg_in_size - msg_in_pos) msg_damaged();
    std::memcpy(data, msg_in + msg_in_pos, bytes);
    msg_in_pos += bytes;
    mpi_buf_position = static_cast<int>(msg_in_pos);
}

int32_t msg_get_int() {
    int32_t v = 0;
    msg_get(msg_field::int32, &v, 1);
    return v;
}

uint32_t msg_get_uint() {
    uint32_t v = 0;
    msg_get(msg_field::uint32, &v, 1);
    return v;
}

double msg_get_double() {
    double v = 0;
    msg_get(msg_field::float64, &v, 1);
    return v;
}

uint64_t msg_get_ulong() {
    uint64_t v = 0;
    msg_get(msg_field::uint64, &v, 1);
    return v;
}

int32_t msg_get_length(int32_t most) {
    int32_t n = msg_get_int();
    if (n < 0 || n > most || n > msg_bytes_left()) msg_damaged();
    return n;
}

int64_t msg_bytes_left() {
    if (!mpi) return INT64_MAX;
    return static_cast<int64_t>(msg_in_size - msg_in_pos);
}

void msg_done() {
    if (mpi && msg_in_arena && mpi_prev_hiseg) ram_release_high(mpi_prev_hiseg);
    msg_in_arena = false;
    msg_in = nullptr;
    msg_in_size = msg_in_pos = 0;
}

}  // namespace zem
