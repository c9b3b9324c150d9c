// The memory arena: one block used from both ends, with a stack of locks that keeps lasting
// data between commands. Only trivially copyable data live here.
#pragma once
#include <cstdint>

namespace zem {

extern long long Minram;
extern char* memseg;   // the block
extern char* botram;   // its low end
extern char* topram;   // its high end
extern char* loseg;    // next free byte at the low end
extern char* hiseg;    // end of the free space at the high end
extern char* minseg;   // floor of the low end (innermost lock)
extern char* maxeg;    // floor of the high end (innermost lock)

// Lock tags: each holds the depth of the lock it pushed, 0 when unlocked.
extern int32_t schtag, consttag, datonlytag, cnamestag, packtag, datatag, opttag;

void ram_arena_alloc();
void ram_reset_marks();
void ram_unlock(int32_t* tag);
long long ram_in_use();

}  // namespace zem
