// The tree buffer: claiming, appending, keeping and deleting slots, putting slot pointers back
// in storage order, and set_tree_space, the one rebuild of the buffer's region. Nothing here
// reads command input; the group commands are in tree_groups.cpp.
#include "trees/treebuf.h"
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/interp_rows.h"
#include "interp/names.h"
#include "interp/output.h"
#include "macro/macro_switches_state.h"
#include "interp/run_state.h"
#include "trees/tree_groups.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// Keeps the stored trees packed in slots 0 to trees_in_mem - 1, each slot pairing an ancestor
// vector in mem_tree with a set of group bits in treegroup; whatever moves one must move the
// other. To resize the buffer, set_tree_space puts the slots in storage order, copies aside what
// the new layout would overwrite, releases the arena locks, lays the region out again from its
// start and locks it. Pointers into the buffer that were taken before a resize must be fetched
// again after it.
static size_t group_set_bytes() { return sizeof(uint32_t) * static_cast<size_t>(treegroupcells); }

// Also used for the slot just past the stored trees, so slot must be below maxtrees but need not
// hold a tree.
static void clear_group_set(int slot) { std::memset(treegroup[slot], 0, group_set_bytes()); }

static size_t vector_bytes() { return sizeof(int32_t) * static_cast<size_t>(nodz); }

void tree_file_full(int read_from_file) {
    // read_from_file is the number of trees read, which also picks between "tree" and "trees".
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "No space to store new trees: %i %s read from %s filled the buffer (\"hold %i\");"
                  " set \"hold N;\", N large enough for all the file's trees, after reading the"
                  " data and before reading the trees",
                  read_from_file, read_from_file == 1 ? "tree" : "trees", input_name(), maxtrees);
    error_exit(aprinbuf);
}

// Claims the next slot and returns its number; the vector is left for the caller to fill. When the
// buffer has to grow the region is rebuilt, so mem_tree must be read again after this call.
int add_tree_slot(const char* name, int may_grow) {
    if (trees_in_mem >= maxtrees) {
        if (!may_grow) error_exit("No space to store new trees (increase maxtrees)");
        // Rounds down to a multiple of ten and adds ten: 100 and 107 both become 110.
        int grown = maxtrees / 10 * 10 + 10;
        warn_printf("To store a new tree, maxtrees will be increased to %i", grown);
        if (!set_tree_space(grown, 0))
            error_exit("No space to store new trees (increase maxtrees)");
    }
    int slot = trees_in_mem;
    if (name && autotreegroups) {
        // Automatic groups are used in rotation, starting again at 0 after the last. Trees still
        // in group g are taken out first, so a reused group ends up holding just the new slot.
        int g = nextautotreegroup;
        set_tree_group_name(g, name);
        for (int t = 0; t < trees_in_mem; ++t) take_tree_from_group(t, g);
        clear_group_set(slot);
        put_tree_in_group(slot, g);
        // One bit per group, 32 to a word: group 37 is bit 5 of word 1.
        treegroupdef[g / 32] |= 1u << (g % 32);
        if (++nextautotreegroup >= num_treegroups) nextautotreegroup = 0;
    } else {
        clear_group_set(slot);
    }
    // Raised last, so the loop over the stored trees above does not reach the new slot.
    ++trees_in_mem;
    return slot;
}

void append_tree(const int32_t* tree) {
    int slot = trees_in_mem;
    // tree[nt] is the node count, so the used entries are copied and the rest of the slot keeps
    // its earlier content. Room is not checked here: trees_in_mem must be below maxtrees on entry.
    std::memcpy(mem_tree[slot], tree, sizeof(int32_t) * static_cast<size_t>(tree[nt]));
    clear_group_set(slot);
    ++trees_in_mem;
}

void keep_flagged_trees(const int8_t* flags) {
    int k = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        // A flag of 0 or below drops the tree. Flags 1, 0, 1, -1, 1 move slots 2 and 4 to 1 and 2
        // and leave three trees; k never passes t, so no tree is overwritten before it has been
        // looked at.
        if (flags[t] <= 0) continue;
        if (k != t) {
            std::memcpy(treegroup[k], treegroup[t], group_set_bytes());
            std::memcpy(mem_tree[k], mem_tree[t], vector_bytes());
        }
        ++k;
    }
    // The vacated slots lose their group bits, which would otherwise still describe trees that
    // have moved or gone.
    for (int t = k; t < trees_in_mem; ++t) clear_group_set(t);
    trees_in_mem = k;
    recalctree = 1;
}

void delete_tree(int n) {
    // n must be a stored slot. The later trees move down one place each, lowest first, so each is
    // copied before its own slot is overwritten; for the last tree the loop does nothing.
    for (int t = n + 1; t < trees_in_mem; ++t) {
        std::memcpy(mem_tree[t - 1], mem_tree[t], vector_bytes());
        std::memcpy(treegroup[t - 1], treegroup[t], group_set_bytes());
    }
    --trees_in_mem;
    clear_group_set(trees_in_mem);
}

static bool any_tree_group_defined() {
    for (int g = 0; g < num_treegroups; ++g)
        if (tree_group_defined(g)) return true;
    return false;
}

void normalize_tree_slots() {
    // Makes slot j point to vector j again. The vectors stay where they are in memory, so when
    // pointers were out of order the slot number of a tree can change here.
    if (!mem_tree || maxtrees < 1) return;
    // The vectors lie in one block in storage order: the lowest address is vector 0.
    int32_t* base = mem_tree[0];
    bool in_order = true;
    // Runs over maxtrees and not trees_in_mem, because the pointers of empty slots may be out of
    // place too.
    for (int i = 1; i < maxtrees; ++i) {
        if (mem_tree[i] < base) base = mem_tree[i];
        if (mem_tree[i] < mem_tree[i - 1]) in_order = false;
    }
    // The group sets go by slot, so they must follow their vectors to the new slot numbers; with
    // no group defined this work is skipped.
    if (!in_order && any_tree_group_defined()) {
        uint64_t need = static_cast<uint64_t>(treegroupcells + 2) * maxtrees * 4;
        if (ram_free_bytes() <= need) {
            warn_user(
                "\nNote: tree-groups will become invalid\n(not enough memory to keep them)\n");
            // Undefining the groups avoids leaving their bits attached to the wrong trees.
            std::memset(treegroupdef, 0, group_set_bytes());
        } else {
            char* mark = ram_low_mark();
            size_t cells = static_cast<size_t>(treegroupcells);
            uint32_t* scratch = ram_low_array<uint32_t>(cells * static_cast<uint64_t>(maxtrees));
            for (int i = 0; i < maxtrees; ++i) {
                // j is the slot that will own this vector. If slots 0 and 1 have exchanged
                // pointers, the set of slot 0 goes to scratch row 1 and that of slot 1 to row 0.
                size_t j = static_cast<size_t>((mem_tree[i] - base) / nodz);
                std::memcpy(scratch + j * cells, treegroup[i], group_set_bytes());
            }
            // Copied back in a second pass, since writing straight into treegroup would destroy
            // sets not yet read.
            for (int i = 0; i < maxtrees; ++i)
                std::memcpy(treegroup[i], scratch + static_cast<size_t>(i) * cells,
                            group_set_bytes());
            ram_release_low(mark);
        }
    }
    for (int j = 0; j < maxtrees; ++j) {
        mem_tree[j] = base + static_cast<size_t>(j) * nodz;
        // The check records hold their own copy of the pointer, which must change along with the
        // slot.
        if (treechk) treechk[j].tree = mem_tree[j];
    }
}

// --- Rebuilding the region -------------------------------------------------------------------

static uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// Bytes the region takes with m slots, in the layout the data readers make.
static uint64_t region_bytes(int m, bool with_typos) {
    uint64_t slots = static_cast<uint64_t>(m), z = static_cast<uint64_t>(nodz);
    // The terms stand for the arrays that lay_out_vectors and lay_out_records_and_groups allocate,
    // each rounded up to 8 bytes; an array added there needs a term here, or the growth comes out
    // too small. For 3 slots and nodz = 5 the vectors take 4 * 3 * 5 = 60 bytes, rounded to 64.
    uint64_t bytes = round8(8 * slots) + round8(4 * slots * z);
    bytes += round8(sizeof(tree_check_rec) * slots) + round8(sizeof(tree_check_rec) * 128);
    bytes += round8(8 * slots) + slots * round8(group_set_bytes());
    bytes += round8(4 * static_cast<uint64_t>(nt)) + round8(4 * static_cast<uint64_t>(nc));
    bytes += round8(4 * z) + round8(4 * slots) + round8(4 * static_cast<uint64_t>(nc));
    if (with_typos) bytes += round8(8 * 27) + 27 * round8(sizeof(edit_cost_cell) * 27);
    return bytes;
}

// Bytes of the constraint data that a rebuild keeps aside.
static uint64_t constraint_copy_bytes() {
    uint64_t t = static_cast<uint64_t>(nt);
    uint64_t bytes = 0;
    // Counts nt rows, as keep_constraints does not copy the rows of internal nodes.
    if (constnum) bytes += 4 * t * static_cast<uint64_t>(poscells);
    if (anticonstnum) bytes += 4 * t * static_cast<uint64_t>(anticells);
    if (constree) bytes += 4 * static_cast<uint64_t>(nodz);
    return bytes;
}

// What a rebuild keeps aside while the region is laid out again: the group sets of the stored
// trees, the taxon and character groups, and the constraints' rows of the taxa. The copies are
// held off the arena, so that no release of a lock can expose them to the rebuild.
struct kept_buffer_data {
    std::vector<uint32_t> sets, taxgroups, chargroups, constrows, anticonstrows;
    std::vector<int32_t> constraint_tree;
    // These must be set before the locks are released, because release_lock zeroes the tags they
    // are taken from.
    bool names = false, constraints = false;
};

static void keep_constraints(kept_buffer_data& kept) {
    size_t t = static_cast<size_t>(nt);
    if (constnum && constmat) {
        size_t w = static_cast<size_t>(poscells);
        kept.constrows.resize(t * w);
        // The rows are packed one after another: with w = 2 the row of taxon 3 starts at element
        // 6.
        for (size_t i = 0; i < t; ++i) std::memcpy(&kept.constrows[i * w], constmat[i], 4 * w);
    }
    if (anticonstnum && anticonstmat) {
        size_t w = static_cast<size_t>(anticells);
        kept.anticonstrows.resize(t * w);
        for (size_t i = 0; i < t; ++i)
            std::memcpy(&kept.anticonstrows[i * w], anticonstmat[i], 4 * w);
    }
    if (constree) kept.constraint_tree.assign(constree, constree + nodz);
}

static void restore_constraints(const kept_buffer_data& kept) {
    size_t t = static_cast<size_t>(nt);
    if (constnum) {
        size_t w = static_cast<size_t>(poscells);
        // Rows are made for nodz nodes but filled from the copies for the nt taxa only, and the
        // step counts start again at 0.
        constmat = ram_rows_of<uint32_t>(nodz, poscells, true);
        consteps = ram_low_array_zero<int32_t>(w * 16);
        // The copy is empty when constnum was set but there was no matrix to keep; then no row is
        // filled.
        for (size_t i = 0; i < t && !kept.constrows.empty(); ++i)
            std::memcpy(constmat[i], &kept.constrows[i * w], 4 * w);
    }
    if (anticonstnum) {
        size_t w = static_cast<size_t>(anticells);
        anticonstmat = ram_rows_of<uint32_t>(nodz, anticells, true);
        anticonsteps = ram_low_array_zero<int32_t>(w * 16);
        for (size_t i = 0; i < t && !kept.anticonstrows.empty(); ++i)
            std::memcpy(anticonstmat[i], &kept.anticonstrows[i * w], 4 * w);
    }
    if (!kept.constraint_tree.empty()) {
        constree = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        std::memcpy(constree, kept.constraint_tree.data(), vector_bytes());
    }
    // Locked last, so that the lock covers the arrays just allocated.
    ram_lock(&consttag);
}

static void keep_groups(kept_buffer_data& kept) {
    size_t cells = static_cast<size_t>(treegroupcells);
    // Sets of empty slots are not kept; the new layout gives those slots zeroed sets.
    kept.sets.resize(static_cast<size_t>(trees_in_mem) * cells);
    for (int t = 0; t < trees_in_mem; ++t)
        std::memcpy(&kept.sets[static_cast<size_t>(t) * cells], treegroup[t], group_set_bytes());
    if (taxgroup) kept.taxgroups.assign(taxgroup, taxgroup + nt);
    if (chargroup) kept.chargroups.assign(chargroup, chargroup + nc);
}

// A lock is released only when its tag still holds it; a tag left stale by the release of a
// lock below it is simply cleared.
static void release_lock(int32_t* tag) {
    if (ram_tag_holds_lock(tag)) ram_unlock(tag);
    *tag = 0;
}

// The slot table and the vector block at the start of the region; the old vectors (the first
// `old_count` of them, directly after the old table) are moved before the new table is written,
// since the two places overlap.
static void lay_out_vectors(int m, int old_count, int32_t* old_block) {
    // The block starts right after the table, so its place depends on m: with 8-byte pointers,
    // going from 100 to 110 slots moves it up 80 bytes. The vectors are moved as one run, which is
    // right only if normalize_tree_slots has put them in slot order.
    int32_t** table = ram_low_array<int32_t*>(static_cast<uint64_t>(m));
    uint64_t block_bytes = ram_rows_block_size(m, nodz, static_cast<int32_t>(sizeof(int32_t)));
    int32_t* block = static_cast<int32_t*>(ram_alloc_low(block_bytes));
    if (block != old_block && old_count > 0)
        std::memmove(block, old_block, static_cast<size_t>(old_count) * vector_bytes());
    for (int i = 0; i < m; ++i) table[i] = block + static_cast<size_t>(i) * nodz;
    mem_tree = table;
}

static void lay_out_records_and_groups(int m, const kept_buffer_data& kept) {
    treechk = ram_low_array_zero<tree_check_rec>(static_cast<uint64_t>(m));
    // The records start zeroed, so the pointer to the slot's vector has to be set again.
    for (int i = 0; i < m; ++i) treechk[i].tree = mem_tree[i];
    treechklist = ram_low_array_zero<tree_check_rec>(128);
    treegroup = ram_low_array<uint32_t*>(static_cast<uint64_t>(m));
    // Sets are allocated from the last slot to the first, so a set must be reached through
    // treegroup[i] and not by counting up from the set of slot 0.
    for (int i = m - 1; i >= 0; --i)
        treegroup[i] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(treegroupcells));
    taxgroup = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nt));
    chargroup = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc));
    size_t cells = static_cast<size_t>(treegroupcells);
    // Relies on set_tree_space having cut trees_in_mem to m; otherwise shrinking would write past
    // the new slots.
    for (int t = 0; t < trees_in_mem; ++t)
        std::memcpy(treegroup[t], &kept.sets[static_cast<size_t>(t) * cells], group_set_bytes());
    if (!kept.taxgroups.empty())
        std::memcpy(taxgroup, kept.taxgroups.data(), 4 * kept.taxgroups.size());
    if (!kept.chargroups.empty())
        std::memcpy(chargroup, kept.chargroups.data(), 4 * kept.chargroups.size());
    taxscopelist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    treescopelist = ram_low_array<int32_t>(static_cast<uint64_t>(m));
    for (int i = 0; i < m; ++i) treescopelist[i] = 1;
    charscopelist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nc));
    if (admit_typos) alloc_edit_costs(26, 26);
}

// Returns 1 when the request is met and 0 when it is refused. With report_mode 1 the result is
// printed; with 0 a lack of memory returns 0, while in other modes it ends in an error.
int set_tree_space(int m, int report_mode) {
    char* high_mark = ram_high_mark();
    if (have_vault) error_exit("Cannot increase tree-space when tree-vault is set");
    if ((jaking || ss_recurse_level) && !allow_hold_changes) return 0;
    if (m < 1) return 0;
    if (!mem_tree || !datatag) {
        // No data set: there is no region yet; the next one is made with 100 slots.
        if (report_mode == 1) print_message("Space for", int_to_str(m), "trees in memory");
        return 1;
    }
    // Must come before mem_tree[0] is used below as the start of the vector block.
    normalize_tree_slots();
    // In other modes an unchanged size still goes through the rebuild, which lays out the edit
    // costs or leaves them out as admit_typos now says.
    if (m == maxtrees && report_mode == 1) {
        print_message("Space for", int_to_str(m), "trees in memory");
        return 1;
    }
    ram_rows_block_size(m, nodz, static_cast<int32_t>(sizeof(int32_t)));  // too big ends here
    // The region runs from the slot table to the mark kept by the lock of datatag. Its present
    // size is taken from the size needed, so growth is negative when the region shrinks.
    char* region = reinterpret_cast<char*>(mem_tree);
    char* region_end = ram_lock_low_mark(datatag);
    int64_t growth =
        static_cast<int64_t>(region_bytes(m, admit_typos != 0)) - (region_end - region);
    uint64_t g = 0;
    if (m == maxtrees) {
        g = admit_typos ? 11880 : 0;
    } else if (m > maxtrees) {
        // One slot more than is added is counted: from 100 to 110 slots, k is 11.
        uint64_t k = static_cast<uint64_t>(m - maxtrees + 1),
                 c = static_cast<uint64_t>(treegroupcells);
        uint64_t z = static_cast<uint64_t>(nodz);
        g = 4 * ((c + 16) * k + static_cast<uint64_t>(trees_in_mem) * (c + 2) + k + k * z);
        if (admit_typos) g += 450;
    }
    // The estimate must cover the region's real growth: the name store is moved up by it.
    if (growth > 0 && static_cast<uint64_t>(growth) > g) g = static_cast<uint64_t>(growth);
    // Memory is tested while the locks and data are still in place, so a refusal here leaves the
    // stored trees usable.
    if (m > maxtrees) {
        uint64_t need = g + 80 + 40 * static_cast<uint64_t>(nodz);
        if (consttag) need += constraint_copy_bytes();
        if (ram_free_bytes() <= need) {
            if (report_mode == 0) {
                ram_release_high(high_mark);
                return 0;
            }
            error_exit("Cannot make tree space for", int_to_str(m), "trees");
        }
    }
    kept_buffer_data kept;
    kept.names = cnamestag != 0;
    kept.constraints = consttag != 0;
    if (kept.constraints) keep_constraints(kept);
    // Locks are released in the reverse of the order in which they are set again below:
    // constraints, then names, then data. schtag and opttag are not locked again here, so what
    // they covered has to be made anew.
    release_lock(&schtag);
    release_lock(&opttag);
    release_lock(&consttag);
    release_lock(&cnamestag);
    // The names lie above the region and must be moved out of the way before it grows over them.
    // When g is 0 they are moved down instead, once the region has been laid out.
    if (kept.names && g > 0) hicname = shift_name_store_up(g + 1);
    keep_groups(kept);
    int32_t* old_block = mem_tree[0];
    // Going from 100 to 50 slots carries over the first 50 vectors; trees stored beyond them are
    // lost.
    int old_count = m < maxtrees ? m : maxtrees;
    release_lock(&datatag);
    // With the size unchanged the table is as long as before and the block stays in place, so
    // there is nothing to move.
    lay_out_vectors(m, m == maxtrees ? 0 : old_count, old_block);
    if (trees_in_mem > m) trees_in_mem = m;
    maxtrees = m;
    lay_out_records_and_groups(m, kept);
    ram_lock(&datatag);
    if (kept.names) {
        if (g == 0) hicname = shift_name_store_down(hicname);
        // Raising the low mark to hicname brings the moved names under the lock set next; without
        // it the next allocation would be placed over them.
        if (hicname > ram_low_mark())
            ram_alloc_low(static_cast<uint64_t>(hicname - ram_low_mark()));
        ram_lock(&cnamestag);
    }
    if (kept.constraints) restore_constraints(kept);
    if (report_mode == 1) print_message("Space for", int_to_str(m), "trees in memory");
    realmaxtrees = maxtrees;
    return 1;
}

// The buffer resized for the interpreter (the typo matching of "help" takes arena room).
extern const interp_trees_row interp_trees_calls = {set_tree_space};

}  // namespace zem
