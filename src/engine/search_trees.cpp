// Trees for searches: renumbering the stored trees into the packed numbering and back, and the
// one saved copy of the packed state that sector work swaps out. No scoring and no output;
// the buffer is changed only through the tree buffer's own routines.
#include "engine/nucleotide_search.h"
#include "engine/search_trees.h"
#include "engine/constraint_frame_state.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "interp/run_state.h"
#include "trees/outgroup.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

namespace {

constexpr uint32_t COLLAPSE_MARK = 0x80000000u;

inline int32_t unmarked(int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) & ~COLLAPSE_MARK);
}
inline bool is_marked(int32_t a) { return (static_cast<uint32_t>(a) & COLLAPSE_MARK) != 0; }

}  // namespace

// Nodes are renumbered through anx: an absent or unpacked node (inactive taxon) has no packed
// number and is skipped, the root's own entry (the node count) is mapped like a node number.
void pack_one_tree(int32_t* tree) {
    if (skip_pack_one) return;
    for (int j = tree[nt] - 1; j >= 0; --j) {
        int p = gotopack[j];
        if (p < 0) continue;
        anx[p] = tree[j] ? gotopack[tree[j]] : 0;
    }
    std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(hinod));
}

void pack_trees() {
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        int32_t* tree = mem_tree[t];
        for (int j = unmarked(tree[nt]) - 1; j >= 0; --j) {
            int p = gotopack[j];
            if (p < 0) continue;
            int32_t a = tree[j];
            anx[p] = a ? gotopack[unmarked(a)] | static_cast<int32_t>(a & COLLAPSE_MARK) : 0;
        }
        std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(hinod));
    }
    trees_are_packed = 1;
}

void unpack_trees() {
    if (!trees_are_packed) return;
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        int32_t* tree = mem_tree[t];
        for (int i = 0; i < nt; ++i) anx[i] = 0;
        if (autocollapse_searches)
            for (int i = 0; i < nodz; ++i) nodsuprt[i] = 0;
        for (int j = unmarked(tree[ntax]) - 1; j >= 0; --j) {
            int32_t a = tree[j];
            if (a == 0) continue;
            int d = backfrompack[j];
            anx[d] = backfrompack[unmarked(a)];
            if (autocollapse_searches) nodsuprt[d] = is_marked(a) ? 1 : 0;
        }
        std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(nodz));
        if (autocollapse_searches) renumber_tree(tree, nodsuprt);
        renumber_tree_with_values(tree, nullptr);
    }
    if (automate_taxonomic_rooting && !ss_recurse_level) reroot_on_taxonomic_outgroup(nullptr);
    trees_are_packed = 0;
}

void unpack_one_tree(int32_t* tree, int32_t* marks) {
    if (skip_pack_one) return;
    for (int i = 0; i < nodz; ++i) nodsuprt[i] = anx[i] = 0;
    for (int j = unmarked(tree[ntax]) - 1; j >= 0; --j) {
        int32_t a = tree[j];
        int d = backfrompack[j];
        if (a == 0) {
            anx[d] = 0;
            continue;
        }
        anx[d] = backfrompack[unmarked(a)];
        if (marks) nodsuprt[d] = marks[j];
    }
    std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(nodz));
    if (marks) std::memcpy(marks, nodsuprt, sizeof(int32_t) * static_cast<size_t>(nodz));
}

void unpack_tree_with_values(int32_t* tree, const double* values_in, double* values_out) {
    for (int i = 0; i < nodz; ++i) anx[i] = 0;
    for (int j = unmarked(tree[ntax]) - 1; j >= 0; --j) {
        int32_t a = tree[j];
        if (a == 0) continue;
        int d = backfrompack[j];
        anx[d] = backfrompack[unmarked(a)];
        values_out[d] = values_in[j];
    }
    std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(nodz));
}

void set_trees_packed() { trees_are_packed = 1; }

namespace {

// Only the globals (values and table pointers) are kept, never the tables' contents: a
// sector's packing lives above the search's in the arena and is released with it.
struct packed_state_copy {
    int user_wants_ands;
    double continuous_step_lag;
    cont_sets_rec* contmat;
    int num_cont, true_num_cont;
    contcode_rec* contcodes;
    // Whether a Sankoff character has asymmetric costs: a sector whose kept characters all
    // have symmetric costs clears it.
    int have_asymmetric, numasym16, numasym32;
    int32_t *asymlist16, *asymlist32;
    int32_t step_lag;
    int nc2, nc4, nc8, nc2_64, nc4_64, nc8_64, nc16, nc32, ncsan16, ncsan32;
    int char_cells, num_packed_chars, non_sankoff_chars, num_sankoff_chars, totnc;
    int nc2cells, nc4cells, nc8cells, belowsan;
    int uniform_weights, store_individual_weights, have_unpacked;
    uint32_t* globwts;
    indcc_rec* indcc;
    int san16shift, san32shift, type32shift;
    int ntax, hinod, do_constraints;
    double suboptimal;
    int clustersize, maxclustnum;
    node_cluster_rec* clusmat;
    cost_rows_rec* wkcostmat;
    node_sets_rec *pem, *spem16;
    // The constraints in packed form, which a sector re-packs.
    int is_float_constree, cncpos, cncneg, numcneg, numcpos;
    int use_matconstraints, use_treeconstraints, use_constraints;
    int32_t* hardconst;
    // The work arrays of a tree constraint and the sector tree, which a sector searched on the
    // whole tree takes afresh for its own constraint.
    int32_t *wagsz, *constsz, *nodeisfix, *bufnodeisfix, *constlast, *secconst, *sectree;
    node_sets_rec *cpempos, *cpemneg;
    uint32_t schmask_for_last, last_infomsk;
    // The other block tables: a sector without one of the blocks drops its table.
    node_sets_rec *xpem32, *spemsan16, *xpemsan32;
};

packed_state_copy saved_state;
bool saved_state_held = false;

template <class S, class D> void copy_globals(S& s, D& d) {
    d.user_wants_ands = s.user_wants_ands;
    d.continuous_step_lag = s.continuous_step_lag;
    d.contmat = s.contmat;
    d.num_cont = s.num_cont;
    d.true_num_cont = s.true_num_cont;
    d.contcodes = s.contcodes;
    d.have_asymmetric = s.have_asymmetric;
    d.numasym16 = s.numasym16;
    d.numasym32 = s.numasym32;
    d.asymlist16 = s.asymlist16;
    d.asymlist32 = s.asymlist32;
    d.step_lag = s.step_lag;
    d.nc2 = s.nc2;
    d.nc4 = s.nc4;
    d.nc8 = s.nc8;
    d.nc2_64 = s.nc2_64;
    d.nc4_64 = s.nc4_64;
    d.nc8_64 = s.nc8_64;
    d.nc16 = s.nc16;
    d.nc32 = s.nc32;
    d.ncsan16 = s.ncsan16;
    d.ncsan32 = s.ncsan32;
    d.char_cells = s.char_cells;
    d.num_packed_chars = s.num_packed_chars;
    d.non_sankoff_chars = s.non_sankoff_chars;
    d.num_sankoff_chars = s.num_sankoff_chars;
    d.totnc = s.totnc;
    d.nc2cells = s.nc2cells;
    d.nc4cells = s.nc4cells;
    d.nc8cells = s.nc8cells;
    d.belowsan = s.belowsan;
    d.uniform_weights = s.uniform_weights;
    d.store_individual_weights = s.store_individual_weights;
    d.have_unpacked = s.have_unpacked;
    d.globwts = s.globwts;
    d.indcc = s.indcc;
    d.san16shift = s.san16shift;
    d.san32shift = s.san32shift;
    d.type32shift = s.type32shift;
    d.ntax = s.ntax;
    d.hinod = s.hinod;
    d.do_constraints = s.do_constraints;
    d.suboptimal = s.suboptimal;
    d.clustersize = s.clustersize;
    d.maxclustnum = s.maxclustnum;
    d.clusmat = s.clusmat;
    d.wkcostmat = s.wkcostmat;
    d.pem = s.pem;
    d.spem16 = s.spem16;
    d.is_float_constree = s.is_float_constree;
    d.cncpos = s.cncpos;
    d.cncneg = s.cncneg;
    d.numcneg = s.numcneg;
    d.numcpos = s.numcpos;
    d.use_matconstraints = s.use_matconstraints;
    d.use_treeconstraints = s.use_treeconstraints;
    d.use_constraints = s.use_constraints;
    d.hardconst = s.hardconst;
    d.wagsz = s.wagsz;
    d.constsz = s.constsz;
    d.nodeisfix = s.nodeisfix;
    d.bufnodeisfix = s.bufnodeisfix;
    d.constlast = s.constlast;
    d.secconst = s.secconst;
    d.sectree = s.sectree;
    d.cpempos = s.cpempos;
    d.cpemneg = s.cpemneg;
    d.schmask_for_last = s.schmask_for_last;
    d.last_infomsk = s.last_infomsk;
    d.xpem32 = s.xpem32;
    d.spemsan16 = s.spemsan16;
    d.xpemsan32 = s.xpemsan32;
}

// The program's globals seen through the same member names as the saved copy.
struct live_globals {
    int& user_wants_ands = zem::user_wants_ands;
    double& continuous_step_lag = zem::continuous_step_lag;
    cont_sets_rec*& contmat = zem::contmat;
    int& num_cont = zem::num_cont;
    int& true_num_cont = zem::true_num_cont;
    contcode_rec*& contcodes = zem::contcodes;
    int& have_asymmetric = zem::have_asymmetric;
    int& numasym16 = zem::asym_numasym16;
    int& numasym32 = zem::asym_numasym32;
    int32_t*& asymlist16 = zem::asymlist16;
    int32_t*& asymlist32 = zem::asymlist32;
    int32_t& step_lag = zem::step_lag;
    int& nc2 = zem::nc2;
    int& nc4 = zem::nc4;
    int& nc8 = zem::nc8;
    int& nc2_64 = zem::nc2_64;
    int& nc4_64 = zem::nc4_64;
    int& nc8_64 = zem::nc8_64;
    int& nc16 = zem::nc16;
    int& nc32 = zem::nc32;
    int& ncsan16 = zem::ncsan16;
    int& ncsan32 = zem::ncsan32;
    int& char_cells = zem::char_cells;
    int& num_packed_chars = zem::num_packed_chars;
    int& non_sankoff_chars = zem::non_sankoff_chars;
    int& num_sankoff_chars = zem::num_sankoff_chars;
    int& totnc = zem::totnc;
    int& nc2cells = zem::nc2cells;
    int& nc4cells = zem::nc4cells;
    int& nc8cells = zem::nc8cells;
    int& belowsan = zem::belowsan;
    int& uniform_weights = zem::uniform_weights;
    int& store_individual_weights = zem::store_individual_weights;
    int& have_unpacked = zem::have_unpacked;
    uint32_t*& globwts = zem::globwts;
    indcc_rec*& indcc = zem::indcc;
    int& san16shift = zem::san16shift;
    int& san32shift = zem::san32shift;
    int& type32shift = zem::type32shift;
    int& ntax = zem::ntax;
    int& hinod = zem::hinod;
    int& do_constraints = zem::do_constraints;
    double& suboptimal = zem::suboptimal;
    int& clustersize = zem::clustersize;
    int& maxclustnum = zem::maxclustnum;
    node_cluster_rec*& clusmat = zem::clusmat;
    cost_rows_rec*& wkcostmat = zem::wkcostmat;
    node_sets_rec*& pem = zem::pem;
    node_sets_rec*& spem16 = zem::spem16;
    int& is_float_constree = zem::is_float_constree;
    int& cncpos = zem::cncpos;
    int& cncneg = zem::cncneg;
    int& numcneg = zem::numcneg;
    int& numcpos = zem::numcpos;
    int& use_matconstraints = zem::use_matconstraints;
    int& use_treeconstraints = zem::use_treeconstraints;
    int& use_constraints = zem::use_constraints;
    int32_t*& hardconst = zem::hardconst;
    int32_t*& wagsz = zem::wagsz;
    int32_t*& constsz = zem::constsz;
    int32_t*& nodeisfix = zem::nodeisfix;
    int32_t*& bufnodeisfix = zem::bufnodeisfix;
    int32_t*& constlast = zem::constlast;
    int32_t*& secconst = zem::secconst;
    int32_t*& sectree = zem::sectree;
    node_sets_rec*& cpempos = zem::cpempos;
    node_sets_rec*& cpemneg = zem::cpemneg;
    uint32_t& schmask_for_last = zem::schmask_for_last;
    uint32_t& last_infomsk = zem::last_infomsk;
    node_sets_rec*& xpem32 = zem::xpem32;
    node_sets_rec*& spemsan16 = zem::spemsan16;
    node_sets_rec*& xpemsan32 = zem::xpemsan32;
};

}  // namespace

namespace {
// The complexes' working tables, which a sector points at its own.
nuc_node_rec* saved_nucpem = nullptr;
nuc_cost_rec* saved_nucwkcostmat = nullptr;
// The user's tree constraint when another one (the consensus of two trees, imposed by the
// ratchet, drift or xmult) was in force at the save: the sector replaces both, and only the
// imposed one is among the saved globals.
bool saved_under_imposed = false;
int32_t* saved_user_constraint = nullptr;
}  // namespace

void save_packed_state(int mode) {
    live_globals live;
    if (mode == 2) {
        saved_state_held = false;
        return;
    }
    if (mode == 0) {
        copy_globals(live, saved_state);
        saved_nucpem = nucpem;
        saved_nucwkcostmat = nucwkcostmat;
        saved_under_imposed = hardconst && hardconst != hardconstis;
        saved_user_constraint = hardconstis;
        saved_state_held = true;
        return;
    }
    if (!saved_state_held) return;
    copy_globals(saved_state, live);
    nucpem = saved_nucpem;
    nucwkcostmat = saved_nucwkcostmat;
    // Under an imposed constraint the user's comes back as the one that restoring the
    // constraints returns to, never the imposed one.
    hardconstis = saved_under_imposed ? saved_user_constraint : hardconst;
    saved_state_held = false;
    select_optimizer();
    if (have_unpacked) set_block_pem_pointers();
}

}  // namespace zem
