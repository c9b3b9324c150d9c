// The script library's copies of the data matrix: states() and downstates() copy the state sets
// of taxa (or of every node of a tree, after optimizing it) into a script's int arrays, and
// setats() writes a script's array back into the matrix, making a new one when the dimensions
// (or the width of the cells) differ. Nothing here prints.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "consensus/group_compat.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <optional>

namespace zem {

extern char* cmds_from_cscript;

namespace {

// states() and downstates(): save [, T, C, N].
int xlib_states_common(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, bool downpass) {
    read_int_args_from_2nd(call, a, cls, nargs);
    xlib_record_call(call);
    if (numvalargs > 4) cs_fail_node(call, "too many arguments");
    if (!datatag) cs_fail_node(call, "No dataset loaded in memory");
    const int t = numvalargs > 0 ? argstore[0] : -1;
    const int c = numvalargs > 1 ? argstore[1] : -1;
    const int n = numvalargs > 2 ? argstore[2] : -1;
    int k = nt;
    if (t >= 0) {
        xlib_check_tree(t, call);
        k = xlib_node_count(mem_tree[t]);
    }
    if (c >= 0) xlib_check_char(c, call);
    if (n >= 0) {
        if (t < 0)
            xlib_check_taxon(n, call);
        else
            xlib_check_node(t, n, call);
    }
    if (t >= 0 && (n < 0 || n >= nt)) {
        xlib_record_call(call);
        prepare_optimization();
        struct release_optimization {
            ~release_optimization() { xlib_release_optimization(); }
        } release;
        // Every way out, a refused optimization included, puts the activity back.
        std::optional<xlib_activity_guard> only;
        if (c >= 0) only.emplace(c);
        if (downpass)
            downpass_all_chars(xlib_plain_tree(t));
        else
            optimize_tree(xlib_plain_tree(t));
    }
    void* save = reinterpret_cast<void*>(a[0].i);
    int dims;
    if (c >= 0 && n >= 0) {
        dims = 0;
        last_correl_a = 1, last_correl_b = 0;
        if (save) static_cast<int32_t*>(save)[0] = static_cast<int32_t>(cell_at(n, c));
    } else if (c >= 0) {
        dims = 1;
        last_correl_a = k, last_correl_b = 0;
        if (save)
            for (int v = 0; v < k; ++v)
                static_cast<int32_t*>(save)[v] = static_cast<int32_t>(cell_at(v, c));
    } else if (n >= 0) {
        dims = 1;
        last_correl_a = nc, last_correl_b = 0;
        if (save)
            for (int ch = 0; ch < nc; ++ch)
                static_cast<int32_t*>(save)[ch] = static_cast<int32_t>(cell_at(n, ch));
    } else {
        dims = 2;
        last_correl_a = nc, last_correl_b = k;
        if (save) {
            auto** rows = static_cast<int32_t**>(save);
            for (int ch = 0; ch < nc; ++ch) {
                if (cs_null_address(rows[ch])) cs_fail_node(call, "NULL pointer dereference");
                for (int v = 0; v < k; ++v) rows[ch][v] = static_cast<int32_t>(cell_at(v, ch));
            }
        }
    }
    return dims;
}

}  // namespace

CS_XLIB(states) { r->i = xlib_states_common(call, a, cls, nargs, false); }
CS_XLIB(downstates) { r->i = xlib_states_common(call, a, cls, nargs, true); }

CS_XLIB(setats) {
    (void)cls, (void)nargs, (void)r;
    auto** src = reinterpret_cast<int32_t**>(a[0].i);
    const int chars = static_cast<int>(a[1].i), taxa = static_cast<int>(a[2].i);
    xlib_record_call(call);
    // The walk reads the matrix and the set-up made from it: nothing may change under it.
    xlib_refuse_in_complex_walk(call, "change the data");
    if (chars > 0 && cs_null_address(src)) cs_fail_node(call, "NULL pointer dereference");
    const uint32_t old_missing = MISSING;
    int need = 1;
    for (int c = 0; c < chars; ++c) {
        if (cs_null_address(src[c])) cs_fail_node(call, "NULL pointer dereference");
        for (int t = 0; t < taxa; ++t) {
            const uint32_t v = static_cast<uint32_t>(src[c][t]);
            if (v == 0 || v == old_missing) continue;
            need = std::max(need, highest_bit(v) + 1);
        }
    }
    int width = celldim;
    while (width * 8 < need) width *= 2;
    // Rows sized for narrower cells cannot take the wider ones: the matrix is made again, as
    // when the dimensions differ, at the width the values need.
    if (!datatag || nc != chars || nt != taxa || width != celldim) {
        celldim = width;
        maxstate = 8 * celldim;
        const unsigned char was_silent = silent;
        struct restore_silent {
            unsigned char v;
            ~restore_silent() { silent = v; }
        } keep{was_silent};
        silent = 7;
        std::snprintf(xstring, XSTRING_SIZE, "xwipe; xr/%i %i 1;", chars, taxa);
        cmds_from_cscript = xstring;
        run_script_commands(xstring, ParseStateWas);
    }
    for (int c = 0; c < chars; ++c) {
        charcodes[c].stale = 1;
        for (int t = 0; t < taxa; ++t) {
            const uint32_t v = static_cast<uint32_t>(src[c][t]);
            set_cell_at(t, c, v == 0 || v == old_missing ? MISSING : v);
        }
    }
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    calc_minmax_steps();
}

}  // namespace zem
