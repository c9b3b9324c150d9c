// The alignment sets as the data room's costs and group statements call them: the row of
// data/data_upcalls_state.h, and the selection of a set's characters for "alnset=" and
// "alngrp=" of the group statements.
#include "data/data_upcalls_state.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "links/ambaln.h"

namespace zem {

namespace {

void select_ambaln_chars(uint8_t* sel, bool one_group) {
    ambaln_set_rec& set = *read_ambaln_set_ref("=");
    int first = 0, last = set.levels - 1, group = -1;
    if (one_group) {
        first = last = read_int_arg();
        if (first < 0 || first >= set.levels)
            error_printf("No level %i in alignment set \"%s\"", first, set.name);
        group = read_int_arg();
        if (group < 0 || group >= set.groups[first])
            error_printf("No group %i in level %i of alignment set \"%s\"", group, first, set.name);
    }
    for (int l = first; l <= last; ++l)
        for (int g = 0; g < set.groups[l]; ++g) {
            if (group >= 0 && g != group) continue;
            for (int p = 0; p < set.group_size; ++p)
                sel[set.members[l][g * set.group_size + p]] = 1;
        }
}

}  // namespace

extern const data_links_row data_links_calls = {read_ambaln_costs, write_ambaln_costs,
                                                select_ambaln_chars};

}  // namespace zem
