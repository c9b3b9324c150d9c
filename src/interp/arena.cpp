// The memory arena. The block is taken once at start-up; after each command and each error
// both ends go back to the floors of the innermost lock.
#include "interp/arena.h"
#include "interp/errors.h"
#include <cstdlib>
#include <cstdio>

namespace zem {

long long Minram = 16777216;
char* memseg = nullptr;
char* botram = nullptr;
char* topram = nullptr;
char* loseg = nullptr;
char* hiseg = nullptr;
char* minseg = nullptr;
char* maxeg = nullptr;
int32_t schtag = 0, consttag = 0, datonlytag = 0, cnamestag = 0, packtag = 0, datatag = 0,
        opttag = 0;

void ram_arena_alloc() {
    std::free(memseg);
    memseg = static_cast<char*>(std::malloc(static_cast<size_t>(Minram)));
    if (!memseg) {
        std::fputs("Sorry, cannot allocate initial memory\n", stderr);
        end_process(255);
    }
    botram = loseg = minseg = memseg;
    topram = hiseg = maxeg = memseg + Minram;
}

void ram_reset_marks() {
    loseg = minseg;
    hiseg = maxeg;
}

void ram_unlock(int32_t* tag) { *tag = 0; }

long long ram_in_use() { return (topram - hiseg) + (loseg - botram); }

}  // namespace zem
