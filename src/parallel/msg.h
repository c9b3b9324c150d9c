// The message layer: every message between a master and its tasks is a flat run of typed
// fields written and read in one fixed order, over PVM or MPI as the global `mpi` says. Each
// layout is written once against these calls; the back end packs with PVM's own routines or,
// under MPI, byte for byte into a buffer in the arena (or the small fixed buffers). Reading
// past the end of a received message ends the command instead of reading garbage.
#pragma once
#include "parallel/pvm_ops.h"
#include <cstdint>

namespace zem {

// Where a message goes or comes from: a PVM task id, or a rank on an MPI communicator slot.
constexpr int32_t MSG_PVM = -2;
struct msg_peer {
    int32_t comm;  // MSG_PVM, or an MPI communicator slot (mpi_ops.h)
    int32_t id;    // PVM task id, or MPI rank
};

// The process-wide state of the MPI side of the layer.
extern char* mpi_buffer;          // the buffer being packed or unpacked
extern uint64_t mpi_buffer_size;  // its size
extern int mpi_buf_position;      // the position in it
extern int mpi_pack_size;         // the size of the item being packed
extern char* mpi_prev_hiseg;      // the arena's high mark before a receive buffer was taken
constexpr int TRICKBUF_SIZE = 4096;
extern char trickbuf[TRICKBUF_SIZE];  // small outgoing messages under MPI
extern int EncodType;                 // PVM encoding: 0 portable (XDR), 1 raw

// Ends the command with " - out of ram (change memory settings)" after the command's name
// when the arena has fewer free bytes than asked for.
void require_free_ram(uint64_t size);

// Writing. msg_begin starts a message of the back end in force: `size` is what the writer
// expects to pack (0 when unknown); under MPI up to TRICKBUF_SIZE bytes go into trickbuf,
// larger messages into the arena's free low end.
void msg_begin(uint64_t size = 0);
void msg_put(msg_field type, const void* data, int count);
inline void msg_put_int(int32_t v) { msg_put(msg_field::int32, &v, 1); }
inline void msg_put_uint(uint32_t v) { msg_put(msg_field::uint32, &v, 1); }
inline void msg_put_double(double v) { msg_put(msg_field::float64, &v, 1); }
inline void msg_put_ulong(uint64_t v) { msg_put(msg_field::uint64, &v, 1); }
inline void msg_put_byte(uint8_t v) { msg_put(msg_field::byte, &v, 1); }
inline void msg_put_ints(const int32_t* v, int n) { msg_put(msg_field::int32, v, n); }
inline void msg_put_uints(const uint32_t* v, int n) { msg_put(msg_field::uint32, v, n); }
inline void msg_put_bytes(const void* v, int n) { msg_put(msg_field::byte, v, n); }
// Sends what was packed; 0 when it went (or the send failed quietly under PVM, which the
// parent's status tests find), 1 when an MPI send was given up (time limit or keep_going).
int msg_send(msg_peer to, int tag, double limit = 0, int (*keep_going)() = nullptr);
void msg_mcast(const msg_peer* to, int n, int tag);
// Sends what was packed to each peer without waiting for the sends (under MPI from a copy; a
// relayed task does not wait for its member): for a message whose sender needs no word of it.
void msg_post(const msg_peer* to, int n, int tag);
// Sends a small message without waiting for its completion (a status report).
void msg_send_nowait(msg_peer to, int tag);
// Bytes packed so far (MPI), or 0 under PVM.
int msg_packed_bytes();
// Gives the MPI pack buffer back to the arena.
void msg_end();

// Reading. msg_probe: above 0 when a message from the peer with the tag waits, 0 when none,
// negative on an error of the back end (PVMX_SYSERR: the PVM daemon does not answer).
int msg_probe(msg_peer from, int tag);
// Receives the message a probe found; under MPI its buffer comes from the arena's high end
// (small ones from a fixed buffer). 0, or an error of the back end, after which the message
// holds no field (reading one ends the command).
int msg_recv(msg_peer from, int tag);
// The message from the peer with the tag, received when one waits (under MPI the peer's id may
// be MPX_ANY): 1 received (*source, when given, gets its sender), 0 none, negative when the
// receipt failed (the message then holds no field).
int msg_take(msg_peer from, int tag, int* source = nullptr);
void msg_get(msg_field type, void* data, int count);
int32_t msg_get_int();
uint32_t msg_get_uint();
double msg_get_double();
uint64_t msg_get_ulong();
inline void msg_get_ints(int32_t* v, int n) { msg_get(msg_field::int32, v, n); }
inline void msg_get_uints(uint32_t* v, int n) { msg_get(msg_field::uint32, v, n); }
inline void msg_get_bytes(void* v, int n) { msg_get(msg_field::byte, v, n); }
// A length field read as int: refused (the message is damaged) when negative or above most.
int32_t msg_get_length(int32_t most);
// Bytes not yet read of the message in hand (MPI), or a large number under PVM.
int64_t msg_bytes_left();
// Gives the MPI receive buffer back.
void msg_done();
// Reading from a buffer received some other way (the slave's data, before its arena exists).
void msg_read_from(char* buffer, uint64_t size);

// Fails the command (the message is shorter than its layout or a field is out of bounds).
[[noreturn]] void msg_damaged();

}  // namespace zem
