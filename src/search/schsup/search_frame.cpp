// The search-command frame: the state every search starts from, the clean-up after every
// command, and the conversion of a packed tree into the working form the swappers use. The
// preparation of search commands comes with the search commands themselves.
#include "search/schsup/search_frame.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/store_trees.h"
#include "search/sectors.h"
#include "trees/treebuf.h"

namespace zem {

int jaking = 0;
int doing_a_search = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0;
int skip_the_storing = 0;
int real_maxtrees = 0;
int out_of_new_ienumcom = 0;

int no_reports_yet = 1;
double overall_bestscore = -1.0;
int xmulting = 0;
int autoxmulting = 0, perturbating = 0, emulating_tradrat = 0;
int sub_replication = -1;
double last_record = 0;
double startscore = 1e10;

int prepare_search_command(void (*)(), int) { return 0; }

void reset_search_state() {
    sub_replication = -1;
    last_record = progress_clock();
    // Nested searches of a sector add to the counters of the search that runs the sector.
    if (!ss_recurse_level) acceprearrangs = bigrearrangs = numrearrangs = 0;
    no_reports_yet = 1;
    autoxmulting = perturbating = emulating_tradrat = 0;
    real_maxtrees = maxtrees;
    set_collapser();
}

void init_search_state() {
    acceprearrangs = bigrearrangs = numrearrangs = 0;
    real_maxtrees = maxtrees;
    no_reports_yet = 1;
    perturbating = 0;
    set_collapser();
    pack_data_and_trees();
    // The trees go back to the full numbering as they are, never rerooted on the taxonomy.
    int was_rooting = automate_taxonomic_rooting;
    automate_taxonomic_rooting = 0;
    unpack_trees();
    automate_taxonomic_rooting = was_rooting;
}

void end_search() {
    if (!schtag) {
        doing_a_search = 0;
        return;
    }
    doing_a_search = 0;
    unpack_trees();
    swapcollapse = 0;
    ntax = realntax;
    if (real_maxtrees > 0) maxtrees = real_maxtrees;
    save_packed_state(1);
    if (out_of_new_ienumcom) {
        ram_unlock(&schtag);
        out_of_new_ienumcom = 0;
    }
}

void restore_sample_weights() {}

// Each terminal climbs until it reaches a node that already has a child: there it becomes
// the second child and the climb stops, since the path above was walked before.
void anc_to_lrs(const int32_t* tree) {
    for (int v = 0; v < hinod; ++v) nodfork[v] = 0;
    const int32_t mark = tree[ntax];
    for (int t = ntax - 1; t >= 0; --t) {
        if (tree[t] == 0 || tree[t] == mark) continue;
        int c = t;
        for (int a = tree[c]; a != mark; c = a, a = tree[a]) {
            if (nodfork[a] == 0) {
                lef[a] = c;
                nodfork[a] = 1;
                continue;
            }
            rig[a] = c;
            sis[lef[a]] = c;
            sis[c] = lef[a];
            ++nodfork[a];
            break;
        }
    }
}

int make_nodlist(int32_t* list) {
    int n = 0;
    list[n++] = ntax;
    for (int i = 0; i < n; ++i) {
        int v = list[i];
        if (lef[v] >= ntax) list[n++] = lef[v];
        if (rig[v] >= ntax) list[n++] = rig[v];
    }
    for (int i = n - 1; i >= 0; --i) {
        int v = list[i];
        tnodsize[v] = tnodsize[lef[v]] + tnodsize[rig[v]];
    }
    return n;
}

int allow_all_commands = 0;
int autosave_num_jak_trees = 0;
int32_t** autosave_jak_trees = nullptr;

void check_not_resampling() {
    if (jaking != 1 || allow_all_commands) return;
    silent = 0;
    error_printf("Cannot run command \"%s\" when resampling or estimating consensus",
                 current_command);
}

// The drift, ratchet and sector settings come with their searches.
void set_search_defaults_for_ntax() {}
}  // namespace zem
