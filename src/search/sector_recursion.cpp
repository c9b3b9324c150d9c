// Sector recursion: a sector analysed by the user's own commands, on the sector's reduced data
// turned into a data set of its own one level deeper. Holds the per-level save slots, the
// bracketed instructions of "sectsch", entering and leaving a level, and the sub-dataset.
#include "search/sector_recursion.h"

#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "links/links.h"
#include "macro/macro.h"
#include "search/constraint_state.h"
#include "search/fuse.h"
#include "search/ratchet.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/search_tree_checks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/sectors.h"
#include "search/wagner.h"
#include "search/xmult_settings.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>
#include <vector>

namespace zem {

extern int32_t *thebasetree, *thenutree, *thecombtree;

int ss_recurse_level = 0;
int use_user_ss_insts = 0;
int32_t* sectsch_tracking_chart = nullptr;
int ss_maxrecurse = 0;
char** user_ss_insts = nullptr;
int recursion_sector_ntax = 0;
double recursion_inner_gain = 0.0;
bool recursion_gain_comparable = true;
char* recursion_scratch_base = nullptr;

namespace {

// Every global a level replaces, saved by value into the level's slot and put back on leaving.
// ORDER: any list; each name must be an assignable global.
#define SECTOR_LEVEL_GLOBALS(X)                                                                  \
    X(ranseed) X(ramwasat) X(trees_in_mem) X(mem_tree) X(maxtrees) X(realmaxtrees) X(txtdatin)    \
    X(treechk) X(treechklist) X(bufprvtree) X(treescopelist) X(taxscopelist) X(charscopelist)     \
    X(real_maxtrees) X(trees_are_packed) X(nt) X(nc) X(ntax) X(realntax) X(realnt) X(root)        \
    X(nodz) X(outgroup) X(ancstates) X(ancstates1) X(ancstates4) X(datatag) X(datonlytag)         \
    X(cnamestag) X(consttag) X(ccodetag) X(taxname) X(data_taxname) X(taxact) X(taxisperm)        \
    X(datisperm) X(matrix) X(matrix1) X(matrix4) X(charcodes) X(oldccodes) X(charnames)           \
    X(statenames) X(blockname) X(nblocks) X(treegroup) X(treegroupdef) X(treegroupname)           \
    X(taxgroup) X(taxgroupname) X(taxgroupdef) X(chargroup) X(chargroupname) X(chargroupdef)      \
    X(nextautotreegroup) X(clustersize) X(defined_ref) X(lef) X(rig) X(anx) X(sis) X(issupp)      \
    X(nodfork) X(waglist) X(nodlist) X(ladd) X(htulist) X(uninf_states) X(taxnum) X(lineof)       \
    X(doat) X(drawat) X(branchlen) X(tmpspace) X(ref_steps) X(ref_fit) X(tshrink)                 \
    X(allow_shrinkings) X(shrinkthenod) X(nodmsg) X(data_nodmsg) X(txtr) X(txtrsz) X(lastax)      \
    X(txtrmsg) X(maxtxtsz) X(thebasetree) X(thenutree) X(thecombtree) X(sectsch_tracking_chart)   \
    X(have_sankoff) X(multik_is_on) X(have_block_names) X(have_vault) X(inappnucs) X(have_xlinks) \
    X(n_comp_defd) X(userdef_fitf) X(multik_userk) X(xdovodu_numsets) X(xdovodu_isinset_user)     \
    X(xdovodu_fixwt_user) X(xdovodu_setlist) X(xdovodu_stat) X(multik_missfactor) X(poscells)     \
    X(anticells) X(constnum) X(anticonstnum) X(constreenum) X(constree) X(constmat)               \
    X(anticonstmat) X(upconstmat) X(consteps) X(anticonsteps) X(float_constree)                   \
    X(mask_for_last) X(do_constraints) X(ss_type) X(dftshift) X(cluster_wagner) X(startscore)     \
    X(xreports) X(dfthard) X(use_sectsch_priv_buf) X(serial_xss_tbr_freq)                        \
    X(serial_xss_chunkbeg) X(serial_xss_chunkend) X(serial_xss_use_even_sizes)                   \
    X(serial_xss_numrounds) X(serial_xss_numchunks) X(did_serial_changes) X(xss_addroot)       \
    X(dss_center) X(dss_diameter) X(ssminfork) X(ssmaxfork) X(num_fuses_all_starts)             \
    X(mem_slack_for_sectors) X(ssminsize) X(ssmaxsize) X(ssgrowfactor) X(ssmaxfailure)          \
    X(ssmaxsubfactor) X(maxnumusersels) X(ssmaxsels)                                             \
    X(sscursize) X(ssgotocomb) X(sscombstarts) X(ssgotodrift) X(ssnumrounds) X(ssnumstarts)      \
    X(ssglobaltbr) X(ss_large_globaltbr) X(ssdriftcycles) X(sstakequals) X(ssstopscore)          \
    X(skip_seed_nit) X(dftiters) X(ss_keepall) X(user_wants_ands) X(ss_dosingle_tree)            \
    X(use_user_ss_insts) X(sector_routine_fn) X(zert_to) X(below_was) X(expected_ntax)           \
    X(wiped_some_sankoff) X(saferedsan) X(sectsch_priv_bufsize) X(nodwaselected)                  \
    X(sector_in_place) X(current_treenum) X(current_replication) X(overall_bestscore)            \
    X(doing_a_search) X(curalg) X(suboptimal) X(hinod) X(saved_ranseed) X(ranseed_held)         \
    X(cost_matrix) X(user_maxstate) X(num_continuous_chars) X(recursion_scratch_base)         \
    SECTOR_LEVEL_WEIGHTING(X)

// The weighting the level's commands may switch ("vodu", "xvodu"): the sector's own analysis,
// never the enclosing one's, which gets its own back on leaving (also after an error).
#define SECTOR_LEVEL_WEIGHTING(X)                                                                \
    X(dovodu) X(konk) X(doautowt) X(userdef_weighting_func) X(userdef_fit_size)                   \
    X(xdovodu_eqsteps) X(xdovodu_user_factor) X(xdovodu_factor) X(multik_maxprop)                \
    X(multik_equalize)

struct sector_level_rec {
#define SECTOR_LEVEL_FIELD(g) std::remove_reference_t<decltype(::zem::g)> kept_##g;
    SECTOR_LEVEL_GLOBALS(SECTOR_LEVEL_FIELD)
#undef SECTOR_LEVEL_FIELD
    int numusersels[30];
    char decimals[sizeof decimals_format];  // switching implied weighting changes it
    double entry_score;  // the sector tree's score on the level's data on entering (checks only)
    int sector_ntax;     // terminals of the sector handed to the level
    int32_t lock_depth;  // the arena's locks below the level's data set
    int node_count;      // entries of the node rows saved
};

// One slot per level, and per level the contents of the node arrays of the enclosing search.
sector_level_rec* level_slots = nullptr;
int32_t** rec_sectree = nullptr;
int32_t** rec_nodtosect = nullptr;
int32_t** rec_sectonod = nullptr;
int32_t** rec_wholetree = nullptr;
int32_t** rec_cladsz = nullptr;
int32_t** rec_deslist = nullptr;
int32_t** rec_nodzx32bits = nullptr;
int32_t** rec_gotopack = nullptr;
int32_t** rec_backfrompack = nullptr;
uint64_t** rec_nodzx64bits = nullptr;
uint8_t** rec_nodwaselected = nullptr;
int slot_nodes = 0;  // entries of every node row (the user's nodz + 1)
// Values kept for level 0 only.
int original_outgroup = 0;
unsigned char original_report_status = 0;
// Set while the sub-dataset allocates its arrays: the slots belong to the user's data.
int building_sub_dataset = 0;

constexpr int SECTOR_INSTS_MAX = 1024;
// The text, ";", the end mark and a zero, rounded up.
constexpr int SECTOR_INSTS_ROW = SECTOR_INSTS_MAX + 8;

template <class T> void copy_nodes(const T* from, T* to, int count) {
    if (from && to && count > 0) std::memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
}

// The node arrays of the enclosing search into slot L, or back from it.
void keep_level_nodes(int level, bool back) {
    const int n = level_slots[level].node_count;
    struct pair_rec {
        int32_t* live;
        int32_t* saved;
    };
    const pair_rec rows[] = {{sectree, rec_sectree[level]},     {nodtosect, rec_nodtosect[level]},
                             {sectonod, rec_sectonod[level]},   {wholetree, rec_wholetree[level]},
                             {cladsz, rec_cladsz[level]},       {deslist, rec_deslist[level]},
                             {nodzx32bits, rec_nodzx32bits[level]}};
    for (const pair_rec& p : rows) back ? copy_nodes(p.saved, p.live, n) : copy_nodes(p.live, p.saved, n);
    const int packed = std::min(nodz + 1, slot_nodes);
    if (back) {
        copy_nodes(rec_gotopack[level], gotopack, packed);
        copy_nodes(rec_backfrompack[level], backfrompack, packed);
        copy_nodes(rec_nodzx64bits[level], nodzx64bits, n);
        copy_nodes(rec_nodwaselected[level], nodwaselected, n);
    } else {
        copy_nodes(gotopack, rec_gotopack[level], packed);
        copy_nodes(backfrompack, rec_backfrompack[level], packed);
        copy_nodes(nodzx64bits, rec_nodzx64bits[level], n);
        copy_nodes(nodwaselected, rec_nodwaselected[level], n);
    }
}

void save_level_globals(sector_level_rec& s) {
#define SECTOR_LEVEL_SAVE(g) s.kept_##g = g;
    SECTOR_LEVEL_GLOBALS(SECTOR_LEVEL_SAVE)
#undef SECTOR_LEVEL_SAVE
    std::memcpy(s.numusersels, numusersels, sizeof s.numusersels);
    std::memcpy(s.decimals, decimals_format, sizeof s.decimals);
}

void restore_level_globals(const sector_level_rec& s) {
#define SECTOR_LEVEL_RESTORE(g) g = s.kept_##g;
    SECTOR_LEVEL_GLOBALS(SECTOR_LEVEL_RESTORE)
#undef SECTOR_LEVEL_RESTORE
    std::memcpy(numusersels, s.numusersels, sizeof s.numusersels);
    std::memcpy(decimals_format, s.decimals, sizeof decimals_format);
}

// Pops every arena lock above depth (the inner levels' data sets and searches) and clears the
// tags left naming them.
void pop_locks_above(int32_t depth) {
    int32_t* const tags[] = {&datonlytag, &datatag, &consttag, &cnamestag,
                             &opttag,     &schtag,  &packtag,  &sanktag};
    // The lock right above is found by its tag, whatever value the tag holds by now (a deeper
    // level may have reused it); popping it pops every lock above.
    if (ram_lock_depth() > depth)
        for (int32_t* t : tags) {
            const int32_t was = *t;
            *t = depth + 1;
            if (ram_tag_holds_lock(t)) {
                ram_unlock_checked(t);
                break;
            }
            *t = was;
        }
    for (int32_t* t : tags)
        if (*t > depth) *t = 0;
}

// ---- The sub-dataset ----------------------------------------------------------------------

// A 16-bit slot that only pads an odd count of fields.
bool recursion_pad_slot(int s) {
    if (nc16 % 2 && s == num_packed_chars + nc16) return true;
    if (ncsan16 % 2 && s == belowsan + ncsan16) return true;
    return false;
}

// The weighting code of a slot or continuous record under extended implied weighting: a
// member of a packed set, of constant weight (from `fixed` up), or weighted by itself.
void recursion_weighting_code(int column, int32_t code, int32_t fixed) {
    if (!xdovodu_stat || !xdovodu_fixwt_user || !xdovodu_isinset_user) return;
    xdovodu_fixwt_user[column] = !xiw_member(code) && code >= fixed ? 1 : 0;
    xdovodu_isinset_user[column] = xiw_member(code) ? xiw_set_of(code) : -1;
}

// What every settings record of the sub-dataset takes from its slot or continuous record:
// the weight, the minimum steps, and the steps outside the sector, which travel with the
// character (a member of a weighting set leaves them to its set's value instead).
void recursion_record_common(char_code_rec& cc, int32_t weight, int32_t min_steps,
                             int32_t base_steps, int32_t set_code) {
    cc.weight = static_cast<uint32_t>(weight);
    cc.saved_weight = cc.weight;
    cc.min_steps = min_steps;
    cc.internal_steps = static_cast<uint32_t>(base_steps > 0 ? base_steps : 0);
    if (xdovodu_stat && xiw_member(set_code)) cc.internal_steps = 0;
    cc.additive = cc.state_tree = 0;
    cc.sankoff = cc.asymmetric = cc.continuous = cc.ancestral = 0;
    cc.block = 0;
    cc.least_cost = 1;
    cc.stale = 1;
}

// The settings record of the character made from a packed field.
void recursion_char_record(char_code_rec& cc, const indcc_rec& slot, int width) {
    if (cc.costs)
        for (int i = 0; i < maxstate; ++i)
            for (int j = 0; j < maxstate; ++j) cc.costs[i * maxstate + j] = i == j ? 0 : 1;
    recursion_record_common(cc, slot.weight, slot.min_steps, slot.base_steps, slot.set_code);
    cc.active = slot.weight != 0 && slot.min_steps != 0;
    cc.max_steps = slot.min_steps ? slot.min_steps + 1 : 0;
    cc.type = 1;
    const int states = slot.states ? slot.states : width;
    cc.num_states = static_cast<uint32_t>(std::min(states, maxstate));
    cc.state_span = cc.num_states;
    if (xdovodu_stat && xdovodu_fixwt_user) cc.max_steps = slot.max_steps;
}

// The settings record of a Sankoff field: as a packed field's, with the slot's costs (its
// cost matrix, least cost and flags) when with_costs is set. The character keeps the slot's
// state count (a user maximum), so that states no terminal shows stay open to the nodes.
void recursion_sankoff_record(char_code_rec& cc, const indcc_rec& slot, int with_costs) {
    recursion_char_record(cc, slot, arfldsz[PC_SAN16]);
    const int states = slot.states > 0 ? std::min<int>(slot.states, maxstate) : 1;
    cc.num_states = cc.state_span = static_cast<uint32_t>(states);
    cc.cont_max = states;
    if (!with_costs || !cc.costs) return;
    cc.sankoff = 1;
    cc.asymmetric = slot.asymmetric;
    cc.ancestral = slot.ancestral;
    int32_t least = 0;
    for (int i = 0; i < maxstate; ++i)
        for (int j = 0; j < maxstate; ++j) {
            const int32_t v =
                slot.costs && i < slot.cost_stride && j < slot.cost_stride
                    ? slot.costs[i * slot.cost_stride + j]
                    : (i == j ? 0 : 1);
            cc.costs[i * maxstate + j] = v;
            if (i != j && i < states && j < states && v > 0 && (!least || v < least)) least = v;
        }
    cc.least_cost = static_cast<uint32_t>(least ? least : 1);
}

// The settings record of a continuous character: its weight, minimum (thousandths) and the
// steps outside the sector; the value range only marks it variable.
void recursion_cont_record(char_code_rec& cc, const contcode_rec& rec) {
    recursion_record_common(cc, rec.weight, rec.min_steps, rec.base_steps, rec.set_code);
    cc.active = 1;
    cc.max_steps = rec.min_steps + 1;
    cc.type = 8;
    cc.continuous = cc.additive = 1;
    cc.cont_min = rec.min_steps / 1000.0;
    cc.cont_max = cc.cont_min + 1.0;
}

// The taxon names: at level 0 "ROOT", the user's names and "HTU_%i"; deeper "Tax_%i".
void recursion_taxon_names(const int32_t* whole_nodes, const int* back, char* const* outer_names,
                           int outer_realntax) {
    for (int t = 0; t < nt; ++t) {
        char* name = taxname[t];
        if (ss_recurse_level > 0) {
            std::snprintf(name, static_cast<size_t>(Namesize), "Tax_%i", t);
        } else if (t == 0) {
            std::snprintf(name, static_cast<size_t>(Namesize), "ROOT");
        } else {
            const int node = whole_nodes[t];
            if (node < outer_realntax && back && outer_names)
                std::snprintf(name, static_cast<size_t>(Namesize), "%s", outer_names[back[node]]);
            else
                std::snprintf(name, static_cast<size_t>(Namesize), "HTU_%i", node);
        }
    }
}

// The sector's constraints, copied aside before the search's memory is released: the
// terminals' rows of the re-packed positive and negative group matrices and the sector's share
// of a tree constraint (sector numbering). Kept off the arena, so that the new data set can lock
// its constraints above its groups and give every high-end copy back before.
struct recursion_constraint_copies {
    std::vector<uint32_t> pos, neg;
    std::vector<int32_t> tree;
    int pos_words = 0, pos_groups = 0, neg_words = 0, neg_groups = 0;
};

recursion_constraint_copies copy_sector_constraints(int n) {
    recursion_constraint_copies k;
    if (!use_constraints) return k;
    auto rows = [n](std::vector<uint32_t>& to, const node_sets_rec* from, int words) {
        to.resize(static_cast<size_t>(n) * static_cast<size_t>(words));
        for (int t = 0; t < n; ++t)
            copy_nodes(from[t].set[0], to.data() + static_cast<size_t>(t) * words, words);
    };
    if (use_matconstraints && cpempos && numcpos > 0) {
        k.pos_words = cncpos;
        k.pos_groups = numcpos;
        rows(k.pos, cpempos, cncpos);
    }
    if (use_matconstraints && cpemneg && numcneg > 0) {
        k.neg_words = cncneg;
        k.neg_groups = numcneg;
        rows(k.neg, cpemneg, cncneg);
    }
    if (use_treeconstraints && hardconst) k.tree.assign(hardconst, hardconst + 2 * n);
    return k;
}

uint32_t** recursion_group_rows(const std::vector<uint32_t>& from, int words, int groups,
                                bool complement) {
    uint32_t** rows = ram_rows_of<uint32_t>(nodz, words);
    for (int v = 0; v < nodz; ++v)
        for (int w = 0; w < words; ++w)
            rows[v][w] = v < nt ? from[static_cast<size_t>(v) * words + w] : 0xffffffffu;
    // A group holding taxon 0 (the outside) is the same split as the rest of the sector: the
    // inner data, rooted on taxon 0, take the rest as the group.
    if (complement)
        for (int g = 0; g < groups; ++g) {
            const int w = g / 16, b = 2 * (g % 16);
            if (((rows[0][w] >> b) & 3u) != 2u) continue;
            for (int t = 0; t < nt; ++t) {
                const uint32_t v = (rows[t][w] >> b) & 3u;
                if (v == 1u || v == 2u) rows[t][w] ^= 3u << b;
            }
        }
    return rows;
}

// The sub-dataset's constraints from the copies; nothing when the sector had none.
void recursion_constraints(const recursion_constraint_copies& k) {
    constmat = anticonstmat = nullptr;
    consteps = anticonsteps = nullptr;
    constree = nullptr;
    constnum = anticonstnum = poscells = anticells = constreenum = float_constree = 0;
    do_constraints = 0;
    consttag = 0;
    if (k.pos.empty() && k.neg.empty() && k.tree.empty()) return;
    if (!k.pos.empty()) {
        poscells = k.pos_words;
        constnum = k.pos_groups;
        constmat = recursion_group_rows(k.pos, poscells, constnum, true);
        consteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(poscells));
    }
    if (!k.neg.empty()) {
        anticells = k.neg_words;
        anticonstnum = k.neg_groups;
        anticonstmat = recursion_group_rows(k.neg, anticells, anticonstnum, false);
        anticonsteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(anticells));
    }
    pad_positive_constraints();
    if (!k.tree.empty()) {
        constree = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
        const int count = std::min(k.tree[nt], nodz);
        for (int v = 0; v < count; ++v) constree[v] = k.tree[v];
        constree[nt] = count;
        constreenum = count;
        for (int t = 0; t < nt; ++t)
            if (constree[t] == 0) float_constree = 1;
    }
    ram_lock(&consttag);
    do_constraints = 1;
}

}  // namespace

void recursion_dataset() {
    const int n = ntax;  // terminals of the sector
    const int slots = totnc;
    const int cells = char_cells;
    const int conts = num_cont;
    const int sankoffs = num_sankoff_chars;
    // Copies at the high end of what the data set is made from: the rows, the slot records, the
    // Sankoff cost vectors and continuous intervals of the terminals, the continuous records,
    // the sector tree and the whole-tree numbers of the terminals.
    char* low = ram_low_mark();
    uint32_t** rows = ram_rows_high_of<uint32_t>(n, cells > 0 ? cells : 1);
    if (reinterpret_cast<char*>(rows[0]) < low) {
        nt = level_slots[ss_recurse_level].kept_nt;
        nc = level_slots[ss_recurse_level].kept_nc;
        root = level_slots[ss_recurse_level].kept_root;
        nodz = level_slots[ss_recurse_level].kept_nodz;
        error_exit("Sorry, not enough memory to continue");
    }
    for (int t = 0; t < n; ++t) copy_nodes(pem[t].set[0], rows[t], cells);
    indcc_rec* recs = ram_high_array<indcc_rec>(static_cast<uint64_t>(slots) + 1);
    copy_nodes(indcc, recs, slots);
    // Per Sankoff character (in row order) the terminals' vectors, maxstate entries each.
    uint32_t** san_vectors = nullptr;
    if (sankoffs) {
        san_vectors = ram_rows_high_of<uint32_t>(sankoffs, n * maxstate);
        for (int k = 0; k < sankoffs; ++k) {
            const int states = recs[sankoff_slot_at(k, belowsan, ncsan16)].states;
            for (int t = 0; t < n; ++t) {
                uint32_t* v = san_vectors[k] + static_cast<size_t>(t) * maxstate;
                const int32_t* from = wkcostmat && wkcostmat[t].row[0] ? wkcostmat[t].row[0][k] : nullptr;
                for (int j = 0; j < maxstate; ++j)
                    v[j] = from && j < states ? static_cast<uint32_t>(from[j]) : impossible_cost;
            }
        }
    }
    contcode_rec* cont_recs = nullptr;
    uint32_t** intervals = nullptr;
    if (conts) {
        cont_recs = ram_high_array<contcode_rec>(static_cast<uint64_t>(conts));
        copy_nodes(contcodes, cont_recs, conts);
        intervals = ram_rows_high_of<uint32_t>(n, conts);
        for (int t = 0; t < n; ++t) copy_nodes(contmat[t].set[0], intervals[t], conts);
    }
    const recursion_constraint_copies constraint_copies = copy_sector_constraints(n);
    int32_t* nodes = ram_high_array<int32_t>(static_cast<uint64_t>(n));
    copy_nodes(sectonod, nodes, n);
    const int outer_realntax = realntax;
    int* back = nullptr;
    if (ss_recurse_level == 0 && backfrompack) {
        back = ram_high_array<int>(static_cast<uint64_t>(outer_realntax));
        copy_nodes(backfrompack, back, outer_realntax);
    }
    char* const* outer_names = taxname;
    auto width_of = [&](int s) { return arfldsz[slot_class(s)]; };
    char* copies_at = ram_high_mark();

    // The search's memory is released; the copies stay reserved at the high end, which the
    // release gave back, so that the new data set cannot grow into them.
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    level_slots[ss_recurse_level].lock_depth = ram_lock_depth();
    char* high = ram_high_mark();
    if (high > copies_at) ram_alloc_high(static_cast<uint64_t>(high - copies_at));
    if (ram_high_mark() != copies_at) error_exit("Sorry, not enough memory to continue");

    // The new sizes, then the data set's arrays as a freshly read one has them. The continuous
    // characters come first, then one character per field in slot order.
    int chars = conts;
    for (int s = 0; s < slots; ++s)
        if (!recursion_pad_slot(s)) ++chars;
    nt = n;
    nc = chars;
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
    building_sub_dataset = 1;
    {
        struct guard_rec {
            ~guard_rec() { building_sub_dataset = 0; }
        } guard;
        alloc_data_arrays();
    }
    // A user weighting function in force weights the sector as it weights the whole tree: the
    // new data set gets a copy of it (one the level's own commands may redefine).
    const sector_level_rec& outer = level_slots[ss_recurse_level];
    if (userdef_fitf && outer.kept_userdef_fitf && userdef_weighting_func && userdef_fit_size > 0) {
        const int values = userdef_fit_size + 1;
        if (values > (3 * nt) / 4 + 1)
            userdef_fitf = ram_low_array_zero<double>(static_cast<uint64_t>(values));
        copy_nodes(outer.kept_userdef_fitf, userdef_fitf, userdef_fit_size);
    }
    // The packed weighting sets become the sets of the new data (their sizes, ranges and
    // concavities as the enclosing level counted them; values set on entering).
    const weight_set_rec* outer_sets = level_slots[ss_recurse_level].kept_xdovodu_setlist;
    if (dovodu && xdovodu_stat && xdovodu_numpacksets > 0 && outer_sets) {
        const int sets = xdovodu_numpacksets;
        xdovodu_setlist =
            ram_low_array_zero<weight_set_rec>(static_cast<uint64_t>(std::max(sets, nc)) + 1);
        for (int k = 0; k < sets; ++k) {
            weight_set_rec& w = xdovodu_setlist[k];
            w.n = outer_sets[k].n;
            w.m = outer_sets[k].m;
            w.k = outer_sets[k].k;
            w.kfactor = outer_sets[k].kfactor;
        }
        xdovodu_numsets = sets;
    }
    ancstates = matrix[0];
    ancstates1 = matrix1[0];
    ancstates4 = matrix4[0];
    blockname = charnames = nullptr;
    statenames = nullptr;
    nblocks = 0;
    user_maxstate = sankoffs > 0;
    num_continuous_chars = conts;
    cost_matrix = ram_low_array_zero<uint32_t*>(static_cast<uint64_t>(nc) + 1);
    int column = 0;
    for (int t = 0; t < nt; ++t) std::memset(matrix1[t], 0xff, static_cast<size_t>(nc) * celldim);
    for (int j = 0; j < conts; ++j, ++column) {
        recursion_cont_record(charcodes[column], cont_recs[j]);
        if (multik_is_on && multik_userk) multik_userk[column] = cont_recs[j].concavity;
        recursion_weighting_code(column, cont_recs[j].set_code, XIW_CODE_FIXED);
        for (int t = 0; t < nt; ++t) matrix4[t][column] = intervals[t][j];
    }
    for (int s = 0; s < slots; ++s) {
        if (recursion_pad_slot(s)) continue;
        char_code_rec& cc = charcodes[column];
        const bool sankoff = s >= belowsan;
        if (sankoff)
            recursion_sankoff_record(cc, recs[s], 1);
        else
            recursion_char_record(cc, recs[s], width_of(s));
        if (multik_is_on && multik_userk) multik_userk[column] = recs[s].concavity;
        recursion_weighting_code(column, recs[s].set_code, XIW_CODE_FIXED_LOW);
        const uint32_t all = armiss[slot_class(s)];
        for (int t = 0; t < nt; ++t) {
            uint32_t v = packed_field(rows[t], s);
            if (v == all) continue;  // missing: the cell stays all ones
            if (celldim == 1) {
                if (v > 0xffu) error_exit("Sorry, unexpected error re-creating matrix!");
                matrix1[t][column] = static_cast<uint8_t>(v);
            } else if (celldim == 2) {
                if (v > 0xffffu) error_exit("Sorry, unexpected error re-creating matrix!");
                matrix[t][column] = static_cast<uint16_t>(v);
            } else {
                matrix4[t][column] = v;
            }
        }
        if (sankoff) {
            // The terminals' cost vectors; the other nodes' rows are the passes' own.
            uint32_t* v = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nodz) * maxstate);
            copy_nodes(san_vectors[sankoff_index_of_slot(s)], v, nt * maxstate);
            cost_matrix[column] = v;
        }
        ++column;
    }
    if (column != nc) error_exit("Sorry, unexpected error re-creating matrix!");
    for (int c = 0; c < nc; ++c) {
        int32_t* own = oldccodes[c].costs;
        oldccodes[c] = charcodes[c];
        if (own && charcodes[c].costs) {
            copy_nodes(charcodes[c].costs, own, maxstate * maxstate);
            oldccodes[c].costs = own;
        }
    }
    recursion_taxon_names(nodes, back, outer_names, outer_realntax);
    keep_taxname_array();
    store_treemsg = 0;
    multik_missfactor = 0;
    outgroup = 0;
    realntax = realnt = ntax = nt;
    ram_release_high(high);
    ram_lock(&datonlytag);

    // The tree buffer: the sector tree alone, groups empty.
    alloc_tree_buffer();
    copy_nodes(rec_sectree[ss_recurse_level], mem_tree[0], nodz);
    trees_in_mem = 1;
    nextautotreegroup = 0;
    defined_ref = 0;
    ram_lock(&datatag);
    cnamestag = 0;
    recursion_constraints(constraint_copies);
    ccodetag = 0;
    trees_are_packed = 0;
    set_clustersize_for_nt();
}

namespace {

// With packed weighting sets: the sets' homoplasy outside the sub-dataset. The sector tree is
// scored on the new data with every set's value 0 (its members carry no steps from outside);
// each set's value becomes its whole-tree homoplasy minus that part, so that the inner trees'
// set fits are the whole tree's. Returns the score of that first pass.
// The sector tree's full score on the new data, as the level's commands find them.
double score_sector_tree_on_level_data() {
    const unsigned char kept_report = report_status;
    report_status = 0;
    // (An error here ends in the error recovery, which leaves every level.)
    ++ss_recurse_level;
    ccodetag = 0;
    ram_unlock(&opttag);
    prepare_optimization();
    const double score = full_tree_score(mem_tree[0]);
    --ss_recurse_level;
    report_status = kept_report;
    ram_unlock(&opttag);
    return score;
}

double recursion_set_values() {
    if (!(dovodu && xdovodu_stat && xdovodu_numpacksets > 0)) return 0.0;
    for (int k = 0; k < xdovodu_numpacksets; ++k)
        xdovodu_setlist[k].base_sector = xdovodu_setlist[k].sector_keep = 0.0;
    const double score = score_sector_tree_on_level_data();
    for (int k = 0; k < xdovodu_numpacksets; ++k) {
        weight_set_rec& w = xdovodu_setlist[k];
        w.base_sector = w.sector_keep = sector_whole_set_homoplasy(k) - w.h;
    }
    return score;
}

}  // namespace

double enter_sector_recursion() {
    const int level = ss_recurse_level;
    if (!level_slots) error_exit("Sorry, recursion slots were not allocated");
    if (level >= ss_maxrecurse) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Cannot recurse more than %i levels (change settings)", level);
        error_exit(aprinbuf);
    }
    // What the sub-dataset cannot yet carry is refused before anything changes.
    save_packed_state(2);
    sector_level_rec& s = level_slots[level];
    if (level == 0) {
        original_outgroup = outgroup;
    }
    save_level_globals(s);
    s.sector_ntax = ntax;
    s.node_count = std::min(2 * realntax - 1, slot_nodes);
    keep_level_nodes(level, false);
    ranseed = std::rand();
    if (level == 0) have_vault = 0;
    recursion_dataset();
    set_anc_states_outgroup();
    const double set_score = recursion_set_values();
    // For the checks of the sector's gain: the criterion the level's commands start from.
    s.entry_score = sector_debug_checks ? score_sector_tree_on_level_data() : 0.0;
    return set_score;
}

namespace {

// Leaves the level now in force (ss_recurse_level already back at it). With trees: the best
// inner tree becomes the sector tree; 1 when it differs from the tree given to the level.
int leave_level(bool after_error) {
    const int level = ss_recurse_level;
    if (!level_slots) return 0;
    sector_level_rec& s = level_slots[level];
    int result = 0;
    recursion_inner_gain = 0.0;
    recursion_gain_comparable = true;
    if (!after_error && trees_in_mem > 0) {
        const unsigned char kept_breakable = breakable;
        const int kept_slave = iamslave;
        breakable = 0;
        iamslave = 0;
        // The inner data are packed and scored as the level's own searches did (the sectors'
        // shortcuts and the weighting sets' outside values hold one level deeper).
        ++ss_recurse_level;
        prepare_trees_for_search();
        pack_data_and_trees();
        breakable = kept_breakable;
        iamslave = kept_slave;
        // The tree given to the level, scored on the same data: the level's gain.
        const double given_score = tree_score(schgettree(rec_sectree[level]), 1);
        double best = 1e13;
        int at = -1;
        for (int t = trees_in_mem - 1; t >= 0; --t) {
            const double sc = tree_score(schgettree(mem_tree[t]), 1);
            if (sc < best) {
                best = sc;
                at = t;
            }
        }
        --ss_recurse_level;
        minianal_score_gain = best;
        recursion_inner_gain = given_score - best;
        // The level's commands may have weighted its data otherwise (their own "vodu", "ccode"
        // and the like): the gain is then in other units than the enclosing search's.
        recursion_gain_comparable =
            !sector_debug_checks || !sector_scores_differ(s.entry_score, given_score);
        int32_t* won = mem_tree[at];
        for (int i = 0; i < nodz; ++i) won[i] &= 0x7fffffff;
        if (at != 0) copy_nodes(won, mem_tree[0], nodz);
        trees_in_mem = 1;
        won = mem_tree[0];
        int32_t* given = rec_sectree[level];
        renumber_tree_with_values(won, nullptr);
        renumber_tree_with_values(given, nullptr);
        result = trees_equal(won, given) ? 0 : 1;
        copy_nodes(won, given, nodz);
    }
    if (level == 0) {
        report_status = original_report_status;
    }
    seed_random();
    pop_locks_above(s.lock_depth);
    restore_level_globals(s);
    if (level == 0) outgroup = original_outgroup;
    for (int k = 0; k < xdovodu_numpacksets && xdovodu_setlist; ++k)
        xdovodu_setlist[k].base_sector = xdovodu_setlist[k].sector_keep;
    keep_taxname_array();
    datatag = s.kept_datatag;
    datonlytag = s.kept_datonlytag;
    consttag = s.kept_consttag;
    cnamestag = s.kept_cnamestag;
    opttag = schtag = 0;
    set_anc_states_outgroup();
    // The enclosing search's data packed again, its node arrays and scratch back.
    const unsigned char kept_report = report_status, kept_breakable = breakable;
    const int kept_slave = iamslave;
    report_status = 0;
    breakable = 0;
    iamslave = 0;
    ntax = s.kept_realntax;
    hinod = 2 * ntax - 1;
    pack_data(0, 1);
    ram_lock(&schtag);
    report_status = kept_report;
    breakable = kept_breakable;
    iamslave = kept_slave;
    trees_are_packed = s.kept_trees_are_packed;
    // The enclosing routine's scratch (the selection marks) and the mark its sectors give
    // memory back to: where they were when the search memory takes the same room, else anew.
    if (ramwasat) {
        char* at = ram_low_mark();
        if (at <= ramwasat) {
            if (at < ramwasat) ram_alloc_low(static_cast<uint64_t>(ramwasat - at));
        } else {
            recursion_scratch_base = at;
            if (nodwaselected)
                nodwaselected = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(s.node_count) + 1);
            ramwasat = ram_low_mark();
        }
    }
    // The re-packed data drop the sector's: the enclosing search works on its whole tree.
    ntax = s.kept_realntax;
    hinod = 2 * ntax - 1;
    keep_level_nodes(level, true);
    recursion_sector_ntax = s.sector_ntax;
    defined_ref = 0;
    return result;
}

}  // namespace

int leave_sector_recursion() {
    // After an error at any depth: the user's data come back from the first slot.
    return leave_level(true);
}

int analyse_sector_by_user_commands() {
    const unsigned char kept_report = report_status;
    report_status = 0;
    if (ss_recurse_level >= ss_maxrecurse)
        error_printf("Can't recurse sectorial searches more than %i levels\nMaximum level of "
                     "recursion must be set BEFORE reading data",
                     ss_maxrecurse);
    if (ss_recurse_level == 0) original_report_status = kept_report;
    const double e0 = enter_sector_recursion();
    run_sector_commands(user_ss_insts[ss_recurse_level]);
    if (is_tracked_sectsch && ss_recurse_level == 0) trees_in_mem = 0;
    const int r = leave_level(false);
    sectsch_priv_bufsize = 0;
    use_user_ss_insts = 0;
    report_status = kept_report;
    curalg = ALG_SECT;
    minianal_score_gain -= e0;
    return r;
}

double recursion_best_score() { return ss_recurse_level == 0 ? -1.0 : grand_overall_bestscore; }

int effective_ntax() {
    if (ss_recurse_level > 0 && level_slots) return level_slots[0].kept_nt - 1;
    return nt;
}

// The chart the first level was entered with is kept in its slot: the level's own data set
// has a chart of its own.
const int32_t* outer_tracking_chart() {
    if (ss_recurse_level <= 0 || !level_slots) return nullptr;
    return level_slots[0].kept_sectsch_tracking_chart;
}

const int32_t* outer_sector_tree() {
    if (ss_recurse_level <= 0 || !rec_sectree) return nullptr;
    return rec_sectree[0];
}

bool recursion_maps_of_level(int level, recursion_level_maps* out) {
    if (!level_slots || level < 0 || level >= ss_recurse_level || level >= ss_maxrecurse)
        return false;
    const sector_level_rec& s = level_slots[level];
    out->wholetree = rec_wholetree[level];
    out->sectonod = rec_sectonod[level];
    out->backfrompack = rec_backfrompack[level];
    out->whole_nodes = s.node_count;
    out->back_entries = std::min(2 * s.kept_nt, slot_nodes);
    out->zert_to = s.kept_zert_to;
    out->packed_taxa = s.kept_realntax;
    out->data_taxa = s.kept_nt;
    return true;
}

int recursion_levels() { return level_slots ? std::min(ss_recurse_level, ss_maxrecurse) : 0; }

const int32_t* recursion_given_tree() {
    const int levels = recursion_levels();
    return levels > 0 && rec_sectree ? rec_sectree[levels - 1] : nullptr;
}

int32_t** outer_level_trees(int* nt_out, int* count_out) {
    if (!level_slots || ss_recurse_level == 0) {
        if (nt_out) *nt_out = nt;
        if (count_out) *count_out = trees_in_mem;
        return mem_tree;
    }
    if (nt_out) *nt_out = level_slots[0].kept_nt;
    if (count_out) *count_out = level_slots[0].kept_trees_in_mem;
    return level_slots[0].kept_mem_tree;
}

void alloc_sector_recursion_slots() {
    if (building_sub_dataset) return;
    // Without levels no slot is made, and none of an earlier data set stays in use.
    if (ss_maxrecurse <= 0) {
        forget_sector_recursion_slots();
        return;
    }
    const int levels = ss_maxrecurse;
    slot_nodes = nodz + 1;
    level_slots = ram_low_array_zero<sector_level_rec>(static_cast<uint64_t>(levels));
    rec_sectree = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_nodtosect = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_sectonod = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_wholetree = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_cladsz = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_deslist = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_nodzx32bits = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_gotopack = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_backfrompack = ram_rows_of<int32_t>(levels, slot_nodes, true);
    rec_nodzx64bits = ram_rows_of<uint64_t>(levels, slot_nodes, true);
    rec_nodwaselected = ram_rows_of<uint8_t>(levels, slot_nodes, true);
    user_ss_insts = ram_rows_of<char>(levels, SECTOR_INSTS_ROW, true);
    std::snprintf(user_ss_insts[0], SECTOR_INSTS_ROW, "mult5 = ho1;%c", END_OF_STORED_TEXT);
}

void forget_sector_recursion_slots() {
    level_slots = nullptr;
    user_ss_insts = nullptr;
    rec_sectree = rec_nodtosect = rec_sectonod = rec_wholetree = rec_cladsz = rec_deslist =
        rec_nodzx32bits = rec_gotopack = rec_backfrompack = nullptr;
    rec_nodzx64bits = nullptr;
    rec_nodwaselected = nullptr;
    slot_nodes = 0;
}

// ---- The bracketed instructions of "sectsch" -------------------------------------------------

namespace {

struct literal_reading_guard {
    literal_reading_guard() {
        set_literal_reading(1);
        reading_sectsch_insts = 1;
    }
    ~literal_reading_guard() {
        reading_sectsch_insts = 0;
        set_literal_reading(0);
    }
    literal_reading_guard(const literal_reading_guard&) = delete;
    literal_reading_guard& operator=(const literal_reading_guard&) = delete;
};

bool sector_insts_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the command copied from text[from] up to text[to] is one word so far, and that word
// names "quote" (any beginning of it), whose text runs to the command's ";".
bool command_word_is_quote(const char* text, int from, int to) {
    while (from < to && sector_insts_blank(text[from])) ++from;
    if (from == to || to - from > 5) return false;
    for (int i = from; i < to; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != "quote"[i - from]) return false;
    return true;
}

}  // namespace

void read_sector_instructions() {
    if (!user_ss_insts) require_data("giving instructions for sectorial searches");
    if (!user_ss_insts)
        error_printf("Can't recurse sectorial searches more than %i levels\nMaximum level of "
                     "recursion must be set BEFORE reading data",
                     ss_maxrecurse);
    use_user_ss_insts = 1;
    read_nonblank();  // the "["
    if (peek_nonblank() == '=') {
        read_nonblank();
        expect_closing_bracket();
        return;
    }
    char text[SECTOR_INSTS_ROW];
    // Brackets nest, so that commands with bracketed texts of their own (instructions for
    // sectors one level deeper, subscripts) are copied whole. The text of "quote" keeps its own
    // count: a "[" left open there ends with the command, while a "]" it did not open still
    // closes the brackets around it.
    int len = 0, depth = 1;
    int command_at = 0;   // where the command being copied begins (also after a "[")
    bool quoted = false;  // copying the text of "quote", up to its ";"
    int quote_depth = 0;  // brackets opened in that text
    {
        literal_reading_guard literal;
        const int level = input_depth();
        int c = read_nonblank();
        for (;;) {
            if (c <= 0 || input_depth() < level) error_exit("Need closing brackets");
            if (!quoted && !std::isalpha(c) && command_word_is_quote(text, command_at, len))
                quoted = true;
            if (c == ';') quoted = false;
            if (c == '[') ++(quoted ? quote_depth : depth);
            if (c == ']') {
                if (quoted && quote_depth > 0) {
                    --quote_depth;
                } else {
                    quoted = false;
                    if (--depth == 0) break;
                }
            }
            if (!quoted) quote_depth = 0;
            if (c == '*' && len > 0 && text[len - 1] == '/') {
                // A comment: skipped up to its end, a blank in its place.
                --len;
                int last = 0;
                for (;;) {
                    const int d = gtch();
                    if (d <= 0 || input_depth() < level)
                        error_exit("Unfinished comment in instructions for sectorial searches");
                    if (last == '*' && d == '/') break;
                    last = d;
                }
                c = ' ';
            }
            if (len == SECTOR_INSTS_MAX)
                error_printf("Sorry, string for sectors can't exceed %i bytes\n(place "
                             "instructions in a file)",
                             SECTOR_INSTS_MAX);
            text[len++] = static_cast<char>(c);
            if (c == ';' || (c == '[' && !quoted)) command_at = len;
            c = gtch();
            if (sector_insts_blank(text[len - 1]))
                while (sector_insts_blank(c)) c = gtch();
        }
    }
    text[len] = 0;
    char* slot = user_ss_insts[ss_recurse_level];
    if (std::strncmp(text, "...", 3) == 0) {
        if (ss_recurse_level == 0)
            error_exit("Cannot repeat instructions for sectorial search from level 0");
        std::memcpy(slot, user_ss_insts[ss_recurse_level - 1], SECTOR_INSTS_ROW);
        return;
    }
    std::snprintf(slot, SECTOR_INSTS_ROW, "%s;%c", text, END_OF_STORED_TEXT);
}

}  // namespace zem
