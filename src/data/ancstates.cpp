// The "ancstates" command and its listing. Setting a mark only makes the character stale;
// the steps are recomputed lazily by calc_minmax_steps.
#include "data/ancstates.h"
#include "data/costs.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include <cstdio>

namespace zem {

namespace {

constexpr int PIECES_PER_LINE = 10;

bool taken(int c, bool only_active) { return !only_active || charcodes[c].active; }

void list_native(bool only_active) {
    print_message("Ancstates");
    int pos = 0;
    for (int c = 0; c < nc; ++c) {
        if (!taken(c, only_active)) continue;
        print_strings(" ", charcodes[c].ancestral ? "+" : "-", int_to_str_width(-6, pos));
        if (++pos % PIECES_PER_LINE == 0) print_newline();
    }
    print_message(";");
    print_newline();
}

void list_kuv(bool only_active) {
    int pos = 0, shown = 0;
    for (int c = 0; c < nc; ++c) {
        if (!taken(c, only_active)) continue;
        if (charcodes[c].ancestral) {
            if (shown == 0) print_message(" cost ");
            print_formatted("[%-4i ", pos);
            if (++shown % PIECES_PER_LINE == 0) print_newline();
        }
        ++pos;
    }
    if (!shown) return;
    print_message("(");
    print_message(";");
}

}  // namespace

void list_ancstates(int opt) {
    bool only_active = opt == '-';
    if (kuvcostmode)
        list_kuv(only_active);
    else
        list_native(only_active);
}

void cmd_ancstates() {
    int opt = peek_nonblank();
    no_time_report();
    check_not_resampling();
    require_data("setting ancestral states");
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    if (!parse_scope_list(marks, 0, nc, "character", charnames)) {
        ram_release_low(mark);
        list_ancstates(opt);
        return;
    }
    for (int c = nc - 1; c >= 0; --c) {
        char_code_rec& cc = charcodes[c];
        if (marks[c] == SCOPE_REMOVED) {
            if (cc.ancestral) cc.stale = 1;
            cc.ancestral = 0;
        } else if (marks[c]) {
            if (!cc.ancestral) cc.stale = 1;
            cc.ancestral = 1;
        }
    }
    ram_release_low(mark);
    // Even a list that changes nothing counts as a change of settings. The search lock lies
    // above the optimization lock and goes first.
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    ccodetag = 0;
}

}  // namespace zem
