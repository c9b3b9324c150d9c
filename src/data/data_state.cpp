// Data-set settings; the matrix itself comes with the matrix reader.
#include "data/data.h"
#include "interp/output.h"
#include <cstdio>

namespace zem {

int celldim = 2;
uint32_t MISSING = 65535;
int maxstate = 16;
int nblocks = 0;
unsigned char defstepmat[128] = {};
int hidden_chars = 0;
int check_only_active_taxa = 0;
char dataname[160] = "";

void print_mbytes(long long bytes) {
    char buf[64];
    if (bytes > 1000000000LL)
        std::snprintf(buf, sizeof buf, "%u Mbytes", (unsigned)(bytes / 1000000));
    else
        std::snprintf(buf, sizeof buf, "%.2f Mbytes", bytes / 1e6);
    print_strings(buf);
}

void restore_characters() { hidden_chars = 0; }

}  // namespace zem
