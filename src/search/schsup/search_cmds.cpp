// The settings commands "subopt" and "qcollapse" and the seed increment of "rseed:". Input
// through the argument readers, output through the output path; no trees are touched.
#include "search/schsup/search_cmds.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include <cctype>

namespace zem {

uint32_t seed_increment = 0;

// The relative part after "x": a number when one follows, at most 1.0.
static void read_relative_suboptimal() {
    int c = peek_nonblank();
    if (!std::isdigit(c) && c != '.') return;
    relative_suboptimal = read_float_arg();
    if (relative_suboptimal > 1.0) relative_suboptimal = 1.0;
}

static bool is_x(int c) { return c == 'x' || c == 'X'; }

// subopt [ : tree [/P] | N [x R] | x R ] ;
void cmd_subopt() {
    no_time_report();
    int c = peek_nonblank();
    if (c == ':') {
        read_nonblank();
        suboptimal_from_tree_groups();
    } else if (std::isdigit(c) || c == '.') {
        suboptimal = read_float_arg();
        if (is_x(peek_nonblank())) {
            read_nonblank();
            read_relative_suboptimal();
        }
    } else if (is_x(c)) {
        read_nonblank();
        read_relative_suboptimal();
    }
    print_formatted("Suboptimal %.3f x %.3f", suboptimal, relative_suboptimal);
    print_newline();
}

// qcollapse [ = | - | / ] ;
void cmd_qcollapse() {
    unsigned char on = quick_collapse != 0;
    read_switch(&on, "Quick collapse");
    quick_collapse = on;
}

void read_seed_increment() {
    int n = read_int_arg();
    if (n >= 0) seed_increment = static_cast<uint32_t>(n);
    if (seed_increment)
        print_formatted("In multiple randomizations, seed increases %u per replication",
                        seed_increment);
    else
        print_strings("Checking random seed for each randomization");
    print_newline();
}

}  // namespace zem
