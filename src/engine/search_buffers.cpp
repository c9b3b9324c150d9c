// The search buffers: every node's remaining state sets and cost rows, the working pem table,
// the per-node, per-slot and per-cluster work arrays of the swappers, sectors and tree fusing,
// and the private sector buffer. Sizes only: what the arrays hold belongs to their users. No
// output but errors and warnings.
#include "engine/pack_internal.h"

#include "data/data.h"
#include "data/costs.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/kernels.h"
#include "engine/evaluators.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "engine/node_cluster_state.h"
#include "interp/run_state.h"
#include <algorithm>

namespace zem {

// Holds copies for the internal nodes alone: alloc_node_work_arrays puts pem[n] at entry n - ntax.
node_sets_rec* pemsect = nullptr;
// Stays null when the matrix has no Sankoff characters; otherwise it starts as a record-by-record
// copy of costmat.
cost_rows_rec* wkcostmat = nullptr;
cost_rows_rec* costmatsect = nullptr;
cont_sets_rec* contmat = nullptr;
contcode_rec* contcodes = nullptr;
int32_t *sectree = nullptr, *wholetree = nullptr, *cladsz = nullptr, *rootlist = nullptr,
        *deslist = nullptr, *reoplist = nullptr, *tnodsize = nullptr, *bufnodsize = nullptr,
        *distoroot = nullptr, *tmptbuf = nullptr, *sectonod = nullptr, *nodtosect = nullptr,
        *tbuf_ratss = nullptr, *buf_pinfij = nullptr, *nodzx32bits = nullptr, *nodsuprt = nullptr,
        *tmpsuprt = nullptr, *xrandseq = nullptr, *isinclu = nullptr, *buf_isinclu = nullptr,
        *nodzin = nullptr, *old_isinclu = nullptr, *nuclulist = nullptr, *onclip_lendiff = nullptr,
        *contclip_lendiff = nullptr, *fuse_steps_a = nullptr, *fuse_steps_b = nullptr;
uint64_t* nodzx64bits = nullptr;
double *onclip_fitdiff = nullptr, *contclip_fitdiff = nullptr, *contfuse_steps_a = nullptr,
       *contfuse_steps_b = nullptr;
double *xdovodu_nufit = nullptr, *xdovodu_contnufit = nullptr;
int32_t **fuse_indsteps_a = nullptr, **fuse_indsteps_b = nullptr;
int32_t **nucfuse_indsteps_a = nullptr, **nucfuse_indsteps_b = nullptr;
int32_t **contfuse_indsteps_a = nullptr, **contfuse_indsteps_b = nullptr;
// Written by alloc_cluster_buffers before the tables with one entry or row per cluster are sized
// from it.
int maxclustnum = 0;
int disable_tfusing = 0;
int onlymissmat_size = 0;
uint32_t** onlymissmat = nullptr;
uint64_t* onlymiss_skip_division = nullptr;
uint64_t onlymiss_skip_division_size = 0;
// Counts of the entries used in asymlist16 and asymlist32; those lists hold offsets within their
// own Sankoff block, not slot numbers.
int numasym16 = 0, numasym32 = 0;
int32_t *asymlist16 = nullptr, *asymlist32 = nullptr;
int32_t *cliclalist = nullptr, *lookdn_cost = nullptr, *lookup_cost = nullptr;
// A null root_change_cost doubles as the sign that no asymmetric costs exist: clip_cost_sankoff
// then copies the step counters and returns.
double *root_change_cost = nullptr, *cluster_root_change_cost = nullptr;
int32_t *presplitsteps = nullptr, *true_diffp = nullptr, *numpistbas = nullptr;
double* true_fitdiffp = nullptr;
// The first index is a cluster for numpistclust and a node for the other two; the second is the
// Sankoff character, counted through the 16-bit block and then the 32-bit one.
int32_t **numpistclust = nullptr, **lookdn_indcost = nullptr, **lookup_indcost = nullptr;
int sectsch_priv_bufsize = 0;
node_sets_rec* sectsch_priv_buf = nullptr;
int32_t **secsch_bupiste_out = nullptr, **secsch_bupiste_all = nullptr;

// Constraints in packed form (set up by setup_search_constraints_pack).
int use_constraints = 0, use_matconstraints = 0, use_treeconstraints = 0;
int is_float_constree = 0, cncpos = 0, cncneg = 0, numcpos = 0, numcneg = 0;

// The argument is an element count, not necessarily the number of nodes: callers also pass ntax
// and nodz.
template <class T> static T* per_node(uint64_t n) { return ram_low_array_zero<T>(n); }

// ---------------------------------------------------------------------------------------
// Sizes

int cluster_count(int& cluster_size, int taxa, int nodes, int in_recursion) {
    // The caller's cluster size is changed in place, so the size it goes on with agrees with the
    // count returned. Outside recursion this clamp also guarantees that taxa exceeds 15 wherever
    // the code below divides by it.
    if (cluster_size > taxa) cluster_size = taxa;
    int count;
    if (in_recursion) {
        // In a recursive search a cluster may take at most a fifteenth of the taxa, with 10 as the
        // floor set below.
        if (taxa / 15 < cluster_size) cluster_size = taxa / 15;
        if (cluster_size <= 9) {
            cluster_size = 10;
            // The same result as the general formula at size 10, where d is 3: with 240 nodes, 80
            // + 16 = 96.
            count = nodes / 3 + nodes / 15;
        } else {
            int d = std::clamp(cluster_size - 7, 1, 20);
            int m = nodes / d;
            count = m + m / 5;
        }
    } else {
        // Larger clusters mean fewer of them, with a fifth added as margin. Size 12 and 200 nodes
        // give d = 5, m = 40 and a count of 48; the clamp keeps d at 1 or more, so the division
        // holds for sizes of 7 and below.
        int d = std::clamp(cluster_size - 7, 1, 20);
        int m = nodes / d;
        count = m + m / 5;
        // Clusters that are large relative to the tree get extra records. With size 20, 100 taxa
        // and 200 nodes, d = 13, m = 15 and count = 18; the addition is 20 * 18 / 100 + 3 = 6 in
        // integer arithmetic, giving 24.
        if (cluster_size > 15 && taxa / cluster_size < 20)
            count += (cluster_size * 100 / taxa) * count / 100 + 3;
    }
    // Small trees still get 15 records, so arrays sized by this count are not empty.
    return count < 15 ? 15 : count;
}

// The outer factor 4 turns 32-bit words into bytes: n = 100 with 50 cells gives (40000 + 400) * 4
// = 161600. The result falls as n falls, which the shrinking loop below relies on.
uint64_t sector_buffer_bytes(uint64_t n, uint64_t cells) { return (8 * n * cells + 4 * n) * 4; }

// In 64 bits: when 5% of the used memory exceeds the free memory there is no buffer.
int sector_buffer_records(uint64_t free_bytes, uint64_t used_bytes, int taxa, uint64_t cells) {
    uint64_t reserve = 5 * used_bytes / 100;
    // Must precede the subtraction: the operands are unsigned, and a reserve above the free memory
    // would wrap round to a huge limit.
    if (reserve > free_bytes) return 0;
    uint64_t limit = free_bytes - reserve;
    uint64_t n = static_cast<uint64_t>(taxa > 0 ? taxa : 0) / 2;
    if (n <= 9) return 0;
    // Cuts n by a fifth, rounding down, until the buffer is strictly below the limit. From 100
    // taxa the tries are 50, 40, 32, 25, 20, 16 and 12; the next value, 9, is too few to be useful
    // and gives 0.
    while (sector_buffer_bytes(n, cells) >= limit) {
        n = 80 * n / 100;
        if (n <= 9) return 0;
    }
    return static_cast<int>(n);
}

// The size and pointer are cleared first, so each early return leaves the state that means no
// buffer. The size has to be stored before alloc_sector_buffers runs, because that function takes
// its record count from it.
void size_sector_buffer() {
    sectsch_priv_bufsize = 0;
    sectsch_priv_buf = nullptr;
    if (!use_sectsch_priv_buf || (nc8 <= 0 && nc16 <= 0 && nc32 <= 0)) return;
    // Memory counts as used from gotopack up to the low mark; 5% of it is what
    // sector_buffer_records holds back.
    uint64_t used = static_cast<uint64_t>(ram_low_mark() - reinterpret_cast<char*>(gotopack));
    int n = sector_buffer_records(ram_free_bytes(), used, nt, static_cast<uint64_t>(alloc_cells));
    if (!n) return;
    sectsch_priv_bufsize = n;
    alloc_sector_buffers();
}

void alloc_sector_buffers() {
    // Two records for each unit of sectsch_priv_bufsize, so the array is twice as long as that
    // variable says.
    const uint64_t records = 2 * static_cast<uint64_t>(sectsch_priv_bufsize);
    const int sets = have_asymmetric ? 5 : 4;
    const uint64_t stride = static_cast<uint64_t>(row_stride(alloc_cells));
    sectsch_priv_buf = ram_low_array_zero<node_sets_rec>(records);
    for (uint64_t r = 0; r < records; ++r) {
        // The order in which a record's rows are taken from the arena. Set 4 stands last so that
        // without asymmetric costs the loop stops before it and its pointer stays zero.
        static const int order[5] = {0, 3, 2, 1, 4};
        for (int i = 0; i < sets; ++i)
            sectsch_priv_buf[r].set[order[i]] = packed_rows_zero(stride);
    }
    secsch_bupiste_out = secsch_bupiste_all = nullptr;
    // The step arrays exist under implied weighting alone and stay null otherwise. Each is a
    // one-element pointer table whose single row has alloc_slots counters, so users reach it
    // through index 0.
    if (dovodu) {
        secsch_bupiste_out = ram_low_array<int32_t*>(1);
        secsch_bupiste_all = ram_low_array<int32_t*>(1);
        secsch_bupiste_out[0] = ram_low_array_zero<int32_t>(static_cast<uint64_t>(alloc_slots));
        secsch_bupiste_all[0] = ram_low_array_zero<int32_t>(static_cast<uint64_t>(alloc_slots));
    }
}

// ---------------------------------------------------------------------------------------
// alloc_search_buffers

// The number of states of each Sankoff character, in row order.
static int sankoff_states(int idx) {
    // Slots with a negative character are passed over before their Sankoff index is asked for. A
    // row number with no matching slot falls through to 1, so its cost row still has one element.
    for (int s = belowsan; s < totnc; ++s)
        if (indcc[s].character >= 0 && sankoff_index_of_slot(s) == idx) return indcc[s].states;
    return 1;
}

static int32_t** sankoff_rows() {
    // One pointer more than there are characters; the extra one stays null.
    int32_t** rows = ram_low_array_zero<int32_t*>(static_cast<uint64_t>(num_sankoff_chars) + 1);
    for (int i = 0; i < num_sankoff_chars; ++i)
        rows[i] = ram_low_array_zero<int32_t>(static_cast<uint64_t>(sankoff_states(i)));
    return rows;
}

static void alloc_node_sets() {
    const uint64_t stride = static_cast<uint64_t>(row_stride(char_cells));
    const bool asym = have_asymmetric;
    // Terminals get just the sets added for searching. Their set[0] must already be filled, since
    // alloc_intersection_marks reads it later.
    for (int t = ntax - 1; t >= 0; --t) {
        pembas[t].set[3] = packed_rows_zero(stride);
        if (asym) pembas[t].set[4] = packed_rows_zero(stride);
        if (num_sankoff_chars) {
            costmat[t].row[2] = sankoff_rows();
            if (asym) costmat[t].row[3] = sankoff_rows();
        }
    }
    // Internal nodes get every set and cost row here, with set 4 and row 3 added when costs are
    // asymmetric.
    for (int n = ntax; n < hinod; ++n) {
        for (int s = 0; s < (asym ? 5 : 4); ++s)
            pembas[n].set[s] = packed_rows_zero(stride);
        if (num_sankoff_chars)
            for (int r = 0; r < (asym ? 4 : 3); ++r) costmat[n].row[r] = sankoff_rows();
    }
    pem = ram_low_array<node_sets_rec>(static_cast<uint64_t>(hinod));
    // Copies the row pointers, not the rows: pem and pembas start out sharing storage, so a write
    // through one shows in the other, while giving a pem entry other pointers leaves pembas as it
    // was.
    for (int n = 0; n < hinod; ++n) pem[n] = pembas[n];
    wkcostmat = nullptr;
    if (num_sankoff_chars) {
        wkcostmat = ram_low_array<cost_rows_rec>(static_cast<uint64_t>(hinod));
        for (int n = 0; n < hinod; ++n) wkcostmat[n] = costmat[n];
    }
}

static void alloc_node_work_arrays() {
    const uint64_t h = static_cast<uint64_t>(hinod), tx = static_cast<uint64_t>(ntax);
    sectree = per_node<int32_t>(tx);
    wholetree = per_node<int32_t>(h);
    pemsect = ram_low_array_zero<node_sets_rec>(tx);
    // Needs pem to be filled, so alloc_node_sets must have run. The array has ntax entries, which
    // requires that there be no more internal nodes than terminals.
    for (int n = ntax; n < hinod; ++n) pemsect[n - ntax] = pem[n];
    costmatsect = ram_low_array_zero<cost_rows_rec>(tx);
    // Arrays of hinod integers with one entry per node, gathered as addresses so that one loop can
    // set all the pointers.
    int32_t** arrays[] = {&cladsz,     &rootlist,    &deslist,     &reoplist, &tnodsize,
                          &bufnodsize, &distoroot,   &tmptbuf,     &sectonod, &nodtosect,
                          &tbuf_ratss, &buf_pinfij,  &nodzx32bits, &isinclu,  &buf_isinclu,
                          &nodzin,     &old_isinclu, &nuclulist};
    for (int32_t** a : arrays) *a = per_node<int32_t>(h);
    for (int t = 0; t < ntax; ++t) tnodsize[t] = 1;
    // These two are sized by nodz, not by hinod like the arrays above.
    nodsuprt = per_node<int32_t>(static_cast<uint64_t>(nodz));
    tmpsuprt = per_node<int32_t>(static_cast<uint64_t>(nodz));
    xrandseq = per_node<int32_t>(tx);
    nodzx64bits = per_node<uint64_t>(h);
}

// Intersection option: which words of each terminal are entirely missing.
static void alloc_intersection_marks() {
    onlymissmat = nullptr;
    onlymiss_skip_division = nullptr;
    onlymissmat_size = 0;
    // The three variables are reset before this return, so a null onlymissmat tells that no marks
    // were made.
    if (!user_wants_ands || (nc8 <= 0 && !nc16 && !nc32)) return;
    if (num_sankoff_chars || num_cont)
        error_exit("Cannot use intersections/unions with sankoff/continuous characters");
    const int words16 = (nc16 + 1) / 2;
    // One bit per word, rounded up to whole 32-bit elements: 3 words of 16-bit fields, 100 cells
    // and 4 wide characters give (107 + 31) / 32 = 4.
    onlymissmat_size = (words16 + char_cells + nc32 + 31) / 32;
    onlymissmat = ram_rows_of<uint32_t>(hinod, onlymissmat_size, true);
    // Indexed by word number: as many 64-bit elements as the row has words, or nodes.
    uint64_t words64 = (static_cast<uint64_t>(char_cells) + 63) / 64;
    // It is the larger of the two index ranges: 200 nodes and 640 cells need max(200, 10) = 200
    // elements.
    onlymiss_skip_division_size = std::max<uint64_t>(static_cast<uint64_t>(hinod), words64);
    onlymiss_skip_division = ram_low_array_zero<uint64_t>(onlymiss_skip_division_size);
    for (int t = 0; t < ntax; ++t) {
        const uint32_t* row = pembas[t].set[0];
        int bit = 0;
        // The bit position advances whether or not the word is marked, and the three loops below
        // run on from one another, so bit number and word number agree. Word 37, if all ones, sets
        // bit 5 of element 1.
        auto mark = [&](int w) {
            if (row[w] == 0xffffffffu) onlymissmat[t][bit / 32] |= 1u << (bit % 32);
            ++bit;
        };
        for (int w = 0; w < nc8; ++w) mark(w);
        for (int w = nc8; w < type32shift; ++w) mark(w);
        for (int w = type32shift; w < san16shift; ++w) mark(w);
    }
}

// The node-cluster records themselves belong to the swappers; their count is fixed here.
static void alloc_cluster_buffers() {
    // May lower or raise clustersize as well as return the count. It has to come before
    // alloc_clip_and_asymmetric, which sizes its per-cluster tables by maxclustnum.
    maxclustnum = cluster_count(clustersize, ntax, hinod, ss_recurse_level);
    node_cluster_calls.alloc_records();
    if (user_wants_ands && (nc8 > 0 || nc16 || nc32)) {
        node_cluster_calls.alloc_and_ord_list();
        alloc_ands_lists();
    }
}

// A constant continuous character is not packed; in a weighting set of extended implied
// weighting its base steps (whole units) stay in its set's base value, as the character's fit
// in full optimization counts them. Its minimum is no homoplasy: a tree always has it.
static void constant_continuous_to_sets() {
    // Skipped inside a recursive search and in a slave working on a sector, so the base steps are
    // not added there.
    if (!(xdovodu_stat && dovodu) || ss_recurse_level || slave_in_sector()) return;
    if (!xdovodu_isinset_true || !xdovodu_setlist) return;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || !cc.weight || !cc.continuous || cc.type == 16) continue;
        // A character with a real range is left out because alloc_continuous packs it and records
        // its base steps in contcodes.
        if (cc.cont_min < cc.cont_max) continue;
        const int set = xdovodu_isinset_true[c];
        if (set < 0 || set >= xdovodu_numpacksets) continue;
        // Accumulates, since several constant characters can belong to one set: 2 internal steps
        // at weight 3 add 6.
        xdovodu_setlist[set].base_whole += static_cast<double>(cc.internal_steps) * cc.weight;
    }
}

static void alloc_continuous() {
    contmat = nullptr;
    contcodes = nullptr;
    if (!num_cont) return;
    // Continuous characters are scored by the unpacked down-pass, so having any of them turns the
    // unpacked blocks on.
    have_unpacked = 1;
    const uint64_t nodes = 2 * static_cast<uint64_t>(ntax), n = static_cast<uint64_t>(num_cont);
    contmat = ram_low_array_zero<cont_sets_rec>(nodes);
    for (uint64_t v = 0; v < nodes; ++v) {
        contmat[v].set[0] = ram_low_array_zero<uint32_t>(n);
        contmat[v].set[2] = ram_low_array_zero<uint32_t>(n);
        // Terminals get no set[1]; code that walks all nodes must not touch it for v below ntax.
        if (v >= static_cast<uint64_t>(ntax)) contmat[v].set[1] = ram_low_array_zero<uint32_t>(n);
    }
    contcodes = ram_low_array_zero<contcode_rec>(n);
    int k = 0;
    for (int c = 0; c < nc && k < num_cont; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || !cc.weight || !cc.continuous || cc.type == 16) continue;
        // Constant characters are dropped here, except in a slave working on a sector, which keeps
        // them. This filter decides which character gets index k, so it must select the same
        // characters, in the same order, as were counted in num_cont.
        if (!slave_in_sector() && !(cc.cont_min < cc.cont_max)) continue;
        contcode_rec& r = contcodes[k];
        r.character = c;
        // The small addition keeps truncation from losing a thousandth when the stored value lies
        // just under it: 1.2339999 becomes 1234, not 1233.
        r.min_steps = static_cast<int32_t>((cc.cont_min + 0.00001) * 1000);
        r.weight = static_cast<int32_t>(cc.weight);
        // Whole steps become thousandths at the top level, so 2 is stored as 2000; inside a
        // recursive search the value is taken unscaled.
        r.base_steps = static_cast<int32_t>(cc.internal_steps) * (ss_recurse_level ? 1 : 1000);
        if (xdovodu_stat && dovodu) {
            // The weighting code as for the slots (never a least cost), and the concavity.
            if (xdovodu_fixwt_user[c])
                r.set_code = XIW_CODE_FIXED;
            else if (xdovodu_isinset_true && xdovodu_isinset_true[c] >= 0)
                r.set_code = XIW_CODE_MEMBER | xdovodu_isinset_true[c];
            r.concavity = multik_userk && multik_userk[c] > 0 ? multik_userk[c] : konk;
            // Rescales a character's own concavity against the general one: 5 against 3 gives 6 /
            // 4 = 1.5, and a character without its own value gets 1.
            r.concavity_ratio = (r.concavity + 1) / (konk + 1);
        }
        // Terminals take their intervals from the matrix cells; those of internal nodes stay zero
        // until a down-pass fills them.
        for (int t = 0; t < ntax; ++t) contmat[t].set[0][k] = cell_at(backfrompack[t], c);
        ++k;
    }
}

static void alloc_clip_and_asymmetric() {
    const uint64_t slots = static_cast<uint64_t>(totnc), nconts = static_cast<uint64_t>(num_cont);
    const uint64_t h = static_cast<uint64_t>(hinod);
    onclip_lendiff = ram_low_array_zero<int32_t>(slots);
    contclip_lendiff = num_cont ? ram_low_array_zero<int32_t>(nconts) : nullptr;
    onclip_fitdiff = contclip_fitdiff = xdovodu_nufit = xdovodu_contnufit = nullptr;
    if (dovodu) {
        onclip_fitdiff = ram_low_array_zero<double>(slots);
        if (num_cont) contclip_fitdiff = ram_low_array_zero<double>(nconts);
        if (xdovodu_numpacksets) {
            xdovodu_nufit = ram_low_array_zero<double>(slots);
            if (num_cont) xdovodu_contnufit = ram_low_array_zero<double>(nconts);
        }
    }
    // All of these are cleared before the return below, so a matrix without asymmetric costs
    // cannot keep pointers from an earlier allocation, and users can test for null.
    numasym16 = numasym32 = 0;
    asymlist16 = asymlist32 = nullptr;
    cliclalist = lookdn_cost = lookup_cost = nullptr;
    presplitsteps = true_diffp = numpistbas = nullptr;
    true_fitdiffp = nullptr;
    numpistclust = lookdn_indcost = lookup_indcost = nullptr;
    root_change_cost = cluster_root_change_cost = nullptr;
    if (!have_asymmetric) return;
    asymlist16 = ram_low_array_zero<int32_t>(static_cast<uint64_t>(ncsan16) + 1);
    asymlist32 = ram_low_array_zero<int32_t>(static_cast<uint64_t>(ncsan32) + 1);
    // An odd number of 16-bit slots is followed by one padding slot. With first16 = 20 and 5
    // characters, the 32-bit block starts at 26.
    int first16 = non_sankoff_chars, first32 = first16 + ncsan16 + ncsan16 % 2;
    for (int s = first16; s < first16 + ncsan16; ++s)
        if (indcc[s].asymmetric) asymlist16[numasym16++] = s - first16;
    // Offsets are stored from the start of the 32-bit block; each_asymmetric adds ncsan16 to them.
    // With 5 characters in the 16-bit block, slot 28 is stored as 2 and visited as character 7.
    for (int s = first32; s < first32 + ncsan32; ++s)
        if (indcc[s].asymmetric) asymlist32[numasym32++] = s - first32;
    // Sized for all nodes because clipped_list writes a whole clipped subtree into it without a
    // bounds check.
    cliclalist = ram_low_array_zero<int32_t>(h);
    lookdn_cost = ram_low_array_zero<int32_t>(h);
    lookup_cost = ram_low_array_zero<int32_t>(h);
    root_change_cost = ram_low_array_zero<double>(h);
    cluster_root_change_cost = ram_low_array_zero<double>(static_cast<uint64_t>(maxclustnum));
    const uint64_t nsc = static_cast<uint64_t>(num_sankoff_chars);
    if (track_asym_indcosts) {
        presplitsteps = ram_low_array_zero<int32_t>(nsc + 1);
        true_diffp = ram_low_array_zero<int32_t>(nsc + 1);
        true_fitdiffp = ram_low_array_zero<double>(nsc + 1);
    }
    // Under linear weights without tracking, these per-character tables stay null, and the clip
    // code tests for that before using them.
    if (dovodu || track_asym_indcosts) {
        numpistbas = ram_low_array_zero<int32_t>(nsc + 1);
        numpistclust = ram_rows_of<int32_t>(maxclustnum, num_sankoff_chars + 1, true);
        lookdn_indcost =
            ram_rows_of<int32_t>(hinod, num_sankoff_chars ? num_sankoff_chars : 1, true);
        // Filled anew for each clip: lower_by_clip_difference and rerooted_steps change its values
        // in place, so a second pass over old contents would start from already altered steps.
        lookup_indcost = ram_rows_of<int32_t>(hinod, num_sankoff_chars ? num_sankoff_chars : 1);
    }
}

static void alloc_fusing() {
    const uint64_t h = static_cast<uint64_t>(hinod);
    fuse_steps_a = ram_low_array_zero<int32_t>(h);
    fuse_steps_b = ram_low_array_zero<int32_t>(h);
    disable_tfusing = 0;
    fuse_indsteps_a = fuse_indsteps_b = nullptr;
    // Cleared here and given no storage in this function.
    nucfuse_indsteps_a = nucfuse_indsteps_b = nullptr;
    if (dovodu) {
        // The factor 8 covers two tables of 4-byte counters. With 100 slots, 200 nodes and no
        // continuous characters, (102 * 200 + 2) * 8 = 163216 bytes must be exceeded by the free
        // memory.
        uint64_t need = ((static_cast<uint64_t>(totnc) + 2) * h + num_cont + 2) * 8;
        if (ram_free_bytes() <= need) {
            // Lack of memory is not fatal: the per-slot tables stay null and this flag records
            // that fusing is off.
            disable_tfusing = 1;
            warn_user("Tree-fusing under implied weights uses a lot of RAM\nNot enough RAM is "
                      "available: tree-fusing will be disabled!");
        } else {
            fuse_indsteps_a = ram_rows_of<int32_t>(hinod, totnc ? totnc : 1, true);
            fuse_indsteps_b = ram_rows_of<int32_t>(hinod, totnc ? totnc : 1, true);
        }
    }
    contfuse_steps_a = contfuse_steps_b = nullptr;
    contfuse_indsteps_a = contfuse_indsteps_b = nullptr;
    if (num_cont) {
        contfuse_steps_a = ram_low_array_zero<double>(h);
        contfuse_steps_b = ram_low_array_zero<double>(h);
        // The per-character tables depend on the memory test above as well as on implied
        // weighting; the per-node lengths are allocated either way.
        if (dovodu && !disable_tfusing) {
            contfuse_indsteps_a = ram_rows_of<int32_t>(hinod, num_cont, true);
            contfuse_indsteps_b = ram_rows_of<int32_t>(hinod, num_cont, true);
        }
    }
}

// The order matters: the node sets come first because pemsect copies pem, and the cluster count
// precedes the asymmetric tables sized by it.
void alloc_search_buffers() {
    alloc_node_sets();
    setup_search_constraints_pack();
    spem16 = xpem32 = spemsan16 = xpemsan32 = nullptr;
    if (have_unpacked) set_block_pem_pointers();
    alloc_node_work_arrays();
    alloc_intersection_marks();
    alloc_cluster_buffers();
    alloc_continuous();
    constant_continuous_to_sets();
    alloc_clip_and_asymmetric();
    alloc_fusing();
    // Has to stay last. The buffers above are sized from totnc and char_cells as they stood on
    // entry; after the exchange those sizes are in alloc_slots and alloc_cells, where the sector
    // buffer functions look for them.
    if (mem_slack_for_sectors > 0) {
        std::swap(totnc, alloc_slots);
        std::swap(char_cells, alloc_cells);
    }
}

}  // namespace zem
