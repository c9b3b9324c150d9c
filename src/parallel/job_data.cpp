// The job data message and each task's set-up message: one writer and one reader for both
// back ends (the MPI form leaves out the encoding, the arena size, the task ids and the host
// groups, sends "MASTER" as the master's name, orders the link settings its own way, sends
// cost rows upwards and character names as a bit set, and ends with a marker). The reader
// builds the slave's data set as the matrix readers do, and bounds every length it reads.
#include "parallel/job_data.h"
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/groups.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "data/symbols.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/tables.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "macro/macro_state.h"
#include "parallel/pzem.h"
#include "parallel/sector_data.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "taxonomy/taxonomy.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstring>

namespace zem {

// Both hooks start out null. Without a writer a single 0 is sent, and without a reader nothing but
// that 0 is accepted, so a process that installs one of them must talk to a process that has the
// other.
void (*lm_settings_writer)() = nullptr;
void (*lm_settings_reader)() = nullptr;
// Task ids from the job message, num_psisters of them. The MPI form carries no ids, so under MPI
// unpack_job_data leaves this vector as it was and sets just the count.
std::vector<int32_t> psister_ids;

// The MPI writer puts this twice at the end and unpack_job_data compares both. If any section was
// read with a wrong length, the two values no longer line up and the task stops instead of running
// on shifted data.
constexpr int32_t JOB_DATA_END_MARK = 123456789;

// ---- Sections ---------------------------------------------------------------------------------

static void xfer_autoweight_settings(int direction) {
    // Direction 0 sends and any other value receives. The fields have no tags: their order is
    // whatever slfwt_settings_to_array and slfwt_settings_from_array agree on, and the count 13
    // must change in both calls here if a setting is added.
    double values[13] = {0};
    if (direction == 0) {
        slfwt_settings_to_array(values);
        msg_put(msg_field::float64, values, 13);
    } else {
        msg_get(msg_field::float64, values, 13);
        // Settings that slfwt_settings_from_array turns down are handled like a garbled message,
        // not replaced by defaults.
        if (!slfwt_settings_from_array(values)) msg_damaged();
    }
}

// Whatever the installed writer sends must be exactly what the installed reader takes, since the
// sections that follow have no marker by which the reader could find its place again.
static void pack_landmarks() {
    if (lm_settings_writer) {
        lm_settings_writer();
        return;
    }
    msg_put_int(0);  // no landmark characters
}

static void unpack_landmarks() {
    if (lm_settings_reader) {
        lm_settings_reader();
        return;
    }
    // With no reader installed the length of any landmark data is unknown, so a count other than 0
    // cannot be skipped and has to end the job.
    if (msg_get_int() != 0) msg_damaged();
}

// ---- Links ----------------------------------------------------------------------------------
// The switches and options, the sets of ambiguous homology (each set in use once, in the slot
// it holds, after the first character that names it; then the sets no character names, such as
// realized ones), the user costs of combinations and the link definitions of each character.
// The task's tables are made for the same nc, xlinks_allowed and ambaln_max_levels, so a record
// goes over field by field.

static void put_name_text(const char* t) {
    // The count leaves out the terminating zero and the zero is not sent; get_name_text puts it
    // back. The name "abc" goes as 3 and three bytes.
    int n = static_cast<int>(std::strlen(t));
    msg_put_int(n);
    msg_put_bytes(t, n);
}

static void get_name_text(char* into, int room) {
    // Limiting the length to room - 1 keeps one byte of the buffer for the zero written below.
    int n = msg_get_length(room - 1);
    msg_get_bytes(into, n);
    into[n] = 0;
}

// The number of levels and, per level, the number of groups go ahead of the arrays they size,
// because unpack_ambaln_set has to check them before it can store anything. Any field added here
// needs its twin there at the same place.
static void pack_ambaln_set(ambaln_set_rec& s) {
    msg_put_int(s.invert);
    msg_put_int(s.realized);
    msg_put_int(s.parts_inapp);
    msg_put_int(s.levels);
    msg_put_int(s.group_size);
    put_name_text(s.name);
    for (int l = 0; l < s.levels; ++l) {
        msg_put_int(s.groups[l]);
        for (int g = 0; g < s.groups[l]; ++g) {
            // Passes the address of the first of 32 costs, so the costs of one group must lie next
            // to each other in memory.
            msg_put_ints(&ambaln_group_cost(s, l, g, 0), 32);
            msg_put_uint(ambaln_allowed(s, l, g));
            put_name_text(ambaln_group_name(s, l, g));
        }
        msg_put_ints(s.members[l], s.groups[l] * s.group_size);
        msg_put_ints(s.realized_match[l], 32);
    }
    // The reader makes the same choice from its own allow_ustranscosts, which unpack_links has set
    // from the message before any set is read.
    if (!allow_ustranscosts) return;
    for (int l1 = 0; l1 < s.levels; ++l1)
        for (int g1 = 0; g1 < s.groups[l1]; ++g1)
            for (int l2 = 0; l2 < s.levels; ++l2)
                for (int g2 = 0; g2 < s.groups[l2]; ++g2) {
                    // One value goes for each ordered pair of groups over all levels, so the total
                    // is the square of the number of groups: levels of 3 and 2 groups give 25
                    // values. A pair without a cell sends -1 to hold its place.
                    const int32_t* v = ambaln_part_cost(s, l1, g1, l2, g2);
                    msg_put_int(v ? *v : -1);
                }
}

static void unpack_ambaln_set(int r) {
    // Takes the record in the same slot number as on the sending side, so that slot numbers sent
    // for later characters point to the same set.
    ambaln_set_rec& s = ambaln_take_record(r);
    s.invert = static_cast<uint8_t>(msg_get_int());
    s.realized = static_cast<uint8_t>(msg_get_int());
    s.parts_inapp = static_cast<uint8_t>(msg_get_int());
    s.levels = msg_get_int();
    s.group_size = msg_get_int();
    // These two numbers size everything read below, so they are checked before use. A group size
    // of 0 passes and gives a set without members.
    if (s.levels < 1 || s.levels > ambaln_max_levels || s.group_size < 0 || s.group_size > nc)
        msg_damaged();
    get_name_text(s.name, AMBALN_NAME_SIZE);
    for (int l = 0; l < s.levels; ++l) {
        s.groups[l] = msg_get_int();
        // Groups of one level may not hold more members than there are characters. With nc = 10
        // and a group size of 4, 2 groups pass (8) and 3 are refused (12). The product is taken in
        // 64 bits so that it cannot wrap round and pass the test.
        if (s.groups[l] < 0 || s.groups[l] > s.max_groups ||
            static_cast<int64_t>(s.groups[l]) * s.group_size > nc)
            msg_damaged();
        for (int g = 0; g < s.groups[l]; ++g) {
            msg_get_ints(&ambaln_group_cost(s, l, g, 0), 32);
            ambaln_allowed(s, l, g) = msg_get_uint();
            get_name_text(ambaln_group_name(s, l, g), AMBALN_GROUP_NAME_SIZE);
        }
        const int members = s.groups[l] * s.group_size;
        msg_get_ints(s.members[l], members);
        // Members are character numbers, so one out of range would later index past the character
        // tables.
        for (int i = 0; i < members; ++i)
            if (s.members[l][i] < 0 || s.members[l][i] >= nc) msg_damaged();
        msg_get_ints(s.realized_match[l], 32);
    }
    if (allow_ustranscosts)
        for (int l1 = 0; l1 < s.levels; ++l1)
            for (int g1 = 0; g1 < s.groups[l1]; ++g1)
                for (int l2 = 0; l2 < s.levels; ++l2)
                    for (int g2 = 0; g2 < s.groups[l2]; ++g2) {
                        // The value is taken from the message before the cell is looked up,
                        // because the writer sends one even for a pair that has no cell.
                        int32_t v = msg_get_int();
                        if (int32_t* at = ambaln_part_cost(s, l1, g1, l2, g2)) *at = v;
                    }
    // Marks the slot as in use. unpack_ambaln_sets relies on this to tell that the body of a set
    // has been read and will not come again.
    s.state = 1;
}

static void pack_ambaln_sets() {
    // One mark per slot, set once the body of that set is in the message. Several characters may
    // share a set.
    std::vector<uint8_t> written(static_cast<size_t>(ambalnbassiz), 0);
    for (int c = 0; c < nc; ++c) {
        ambaln_set_rec* s = ambalnlist ? ambalnlist[c] : nullptr;
        // The pointer difference gives the slot number. If characters 5 and 9 both use slot 2,
        // character 5 sends 2 and the whole set, and character 9 sends just 2. A character with no
        // set, or with one whose state is 0, sends -1.
        int r = s && s->state ? static_cast<int>(s - ambalnbase) : -1;
        msg_put_int(r);
        if (r < 0 || written[static_cast<size_t>(r)]) continue;
        written[static_cast<size_t>(r)] = 1;
        pack_ambaln_set(*s);
    }
    // The count has to go first, so the sets that no character named are walked twice with the
    // same test: once to count them and once to send them.
    int others = 0;
    for (int r = 0; r < ambalnbassiz; ++r)
        if (ambalnbase[r].state && !written[static_cast<size_t>(r)]) ++others;
    msg_put_int(others);
    for (int r = 0; r < ambalnbassiz; ++r)
        if (ambalnbase[r].state && !written[static_cast<size_t>(r)]) {
            msg_put_int(r);
            pack_ambaln_set(ambalnbase[r]);
        }
}

static void unpack_ambaln_sets() {
    for (int c = 0; c < nc; ++c) {
        int r = msg_get_int();
        if (r < -1 || r >= ambalnbassiz) msg_damaged();
        if (r < 0) continue;
        // The reader's counterpart of the writer's marks: a slot still free means that the body
        // follows here. All slots must therefore be free when the loop starts; a slot left in use
        // would make it skip a body and read the rest of the message out of step.
        if (!ambalnbase[r].state) unpack_ambaln_set(r);
        ambalnlist[c] = &ambalnbase[r];
    }
    int others = msg_get_length(ambalnbassiz);
    for (int k = 0; k < others; ++k) {
        int r = msg_get_int();
        // The writer lists here just the sets it has not sent yet, so a slot already in use means
        // a damaged message.
        if (r < 0 || r >= ambalnbassiz || ambalnbase[r].state) msg_damaged();
        unpack_ambaln_set(r);
    }
}

static void pack_user_costs() {
    for (int c = 0; c < nc; ++c) {
        // A character counts as having no costs when either table, or its own row, is missing; the
        // reader then gets a 0 and goes on to the next one.
        int n = nucusercosts && nucusercosts[c] && numuscosdefs ? numuscosdefs[c] : 0;
        msg_put_byte(static_cast<uint8_t>(n));
        for (int r = 0; r < n; ++r) {
            const user_cost_rec& uc = nucusercosts[c][r];
            msg_put_int(uc.cost);
            msg_put_int(uc.n_entries);
            msg_put_byte(static_cast<uint8_t>(uc.cost_kind));
            msg_put_byte(uc.applies);
            for (int e = 0; e < uc.n_entries; ++e) {
                msg_put_int(uc.entries[e].ch);
                msg_put_byte(uc.entries[e].from);
                msg_put_byte(uc.entries[e].to);
            }
        }
    }
}

static void unpack_user_costs() {
    for (int c = 0; c < nc; ++c) {
        uint8_t n = 0;
        msg_get_bytes(&n, 1);
        // A nonzero count needs a row to write into and may not pass xlinks_allowed. As
        // unpack_links has limited that to 32, the count also fits the signed byte it is stored in
        // below.
        if (n && (n > xlinks_allowed || !nucusercosts[c])) msg_damaged();
        numuscosdefs[c] = static_cast<int8_t>(n);
        for (int r = 0; r < n; ++r) {
            user_cost_rec& uc = nucusercosts[c][r];
            uc.cost = msg_get_int();
            uc.n_entries = msg_get_int();
            // The limit is this process's own max_nucusercosts, which the message does not carry,
            // so both sides must be set up with the same value or a longer list is refused.
            if (uc.n_entries < 0 || uc.n_entries > max_nucusercosts) msg_damaged();
            uint8_t kind_applies[2];
            msg_get_bytes(kind_applies, 2);
            uc.cost_kind = static_cast<int8_t>(kind_applies[0]);
            uc.applies = kind_applies[1];
            for (int e = 0; e < uc.n_entries; ++e) {
                uc.entries[e].ch = msg_get_int();
                if (uc.entries[e].ch < 0 || uc.entries[e].ch >= nc) msg_damaged();
                msg_get_bytes(&uc.entries[e].from, 1);
                msg_get_bytes(&uc.entries[e].to, 1);
            }
        }
    }
}

// Definitions up to the larger of the two counts: links made inactive keep theirs.
static int link_defs_held(const link_entry_rec& e) {
    return std::max<int>(e.count, e.saved_count);
}

static void pack_link_defs() {
    const int xa = xlinks_allowed;
    for (int c = 0; c < nc; ++c) {
        const link_entry_rec* e = LinkList && LinkList[c].defs ? &LinkList[c] : nullptr;
        // Both counts share one integer, count in the low byte and saved_count above it: 2 and 3
        // go as 2 + 3 * 256 = 770. The cast stops a negative count from filling the upper bits
        // with ones. An entry without definitions sends 0 and nothing more.
        msg_put_int(e ? (static_cast<uint8_t>(e->count) | (e->saved_count << 8)) : 0);
        if (!e) continue;
        for (int d = 0; d < link_defs_held(*e); ++d) {
            const link_def_rec& ld = e->defs[d];
            // The fields go by position. unpack_link_defs picks them out by index, so a change of
            // order here must be made there too.
            const int32_t head[10] = {static_cast<int32_t>(ld.kind),
                                      static_cast<int32_t>(ld.mode),
                                      static_cast<int32_t>(ld.start_exclusion),
                                      static_cast<int32_t>(ld.from_set),
                                      static_cast<int32_t>(ld.to_set),
                                      ld.n_sup,
                                      ld.penalty,
                                      static_cast<int32_t>(ld.allowed),
                                      static_cast<int32_t>(ld.change_mask),
                                      ld.n_sons};
            msg_put_ints(head, 10);
            // The arrays go at their full width xa, not just the n_sup or n_sons places in use,
            // which gives every definition the same length in the message.
            msg_put_ints(ld.sup, xa);
            msg_put_ints(ld.sons, xa);
            msg_put_bytes(ld.cond, 4 * xa);
            msg_put_bytes(ld.son_cond, 4 * xa);
            for (int k = 0; k < xa; ++k) {
                msg_put_bytes(ld.sup_sets[k], celldim);
                msg_put_bytes(ld.sup_from_sets[k], celldim);
                msg_put_bytes(ld.son_sets[k], celldim);
            }
        }
    }
}

static void unpack_link_defs() {
    const int xa = xlinks_allowed;
    for (int c = 0; c < nc; ++c) {
        uint32_t counts = static_cast<uint32_t>(msg_get_int());
        link_entry_rec& e = LinkList[c];
        // The low byte is read back as signed, so a damaged count such as 200 turns into -56 and
        // fails the test for a negative count below.
        e.count = static_cast<int8_t>(counts & 0xFF);
        e.saved_count = static_cast<uint8_t>((counts >> 8) & 0xFF);
        const int held = link_defs_held(e);
        // Made before any definition is touched: the definitions held must fit the xlinks_allowed
        // places, and there must be an array to take them.
        if (e.count < 0 || held > xa || (held && !e.defs)) msg_damaged();
        for (int d = 0; d < held; ++d) {
            link_def_rec& ld = e.defs[d];
            int32_t head[10];
            msg_get_ints(head, 10);
            ld.kind = static_cast<uint32_t>(head[0]);
            ld.mode = static_cast<uint32_t>(head[1]);
            ld.start_exclusion = static_cast<uint32_t>(head[2]);
            ld.from_set = static_cast<uint32_t>(head[3]);
            ld.to_set = static_cast<uint32_t>(head[4]);
            ld.n_sup = head[5];
            ld.penalty = head[6];
            ld.allowed = static_cast<uint32_t>(head[7]);
            ld.change_mask = static_cast<uint32_t>(head[8]);
            ld.n_sons = head[9];
            if (ld.n_sup < 0 || ld.n_sup > xa || ld.n_sons < 0 || ld.n_sons > xa) msg_damaged();
            msg_get_ints(ld.sup, xa);
            msg_get_ints(ld.sons, xa);
            // Checks just the places in use. Those past n_sup or n_sons were sent as they stood
            // and may hold anything, so later code must stay within the two counts.
            for (int k = 0; k < ld.n_sup; ++k)
                if (ld.sup[k] < 0 || ld.sup[k] >= nc) msg_damaged();
            for (int k = 0; k < ld.n_sons; ++k)
                if (ld.sons[k] < 0 || ld.sons[k] >= nc) msg_damaged();
            msg_get_bytes(ld.cond, 4 * xa);
            msg_get_bytes(ld.son_cond, 4 * xa);
            // The bytes come from outside, so the last one of each buffer is forced to zero and a
            // scan for the end of the text stops within the buffer.
            ld.cond[4 * xa - 1] = ld.son_cond[4 * xa - 1] = 0;
            for (int k = 0; k < xa; ++k) {
                msg_get_bytes(ld.sup_sets[k], celldim);
                msg_get_bytes(ld.sup_from_sets[k], celldim);
                msg_get_bytes(ld.son_sets[k], celldim);
            }
            // The memo is not part of the message, so it is cleared here rather than left with a
            // value from before these definitions.
            ld.check_memo = 0;
        }
    }
}

static void pack_links() {
    // These two integers go even when links are off, because the reader always takes both before
    // it looks at the first.
    msg_put_int(xlinks_allowed);
    msg_put_int(disable_existing_links);
    if (!xlinks_allowed) return;
    const int32_t sevens_pvm[7] = {auto_correct_unobs_applics, keep_uninfos_up, compact_recoding,
                                   allow_ambaln, allow_ustranscosts, ambaln_max_levels,
                                   penalty_handling};
    const int32_t sevens_mpi[7] = {allow_ambaln,    allow_ustranscosts, ambaln_max_levels,
                                   auto_correct_unobs_applics, keep_uninfos_up,
                                   compact_recoding, penalty_handling};
    msg_put_ints(mpi ? sevens_mpi : sevens_pvm, 7);
    // What else decides the cost of a complex: invariant dependents, and per character whether
    // its unobserved applicables count as a new state.
    msg_put_int(ignore_invariant_chars);
    // The table is optional, so a flag goes ahead of its nc bytes.
    const int marked = add_state_to_unobsapp ? 1 : 0;
    msg_put_int(marked);
    if (marked) msg_put_bytes(add_state_to_unobsapp, nc);
    // The order of sets, then user costs, then definitions must match the end of unpack_links.
    if (allow_ambaln) pack_ambaln_sets();
    pack_user_costs();
    pack_link_defs();
}

static void unpack_links() {
    xlinks_allowed = msg_get_int();
    disable_existing_links = msg_get_int();
    // Checked before the link tables are allocated and before the count is used as a row width.
    // The bound of 32 also keeps all counts per character within a signed byte.
    if (xlinks_allowed < 0 || xlinks_allowed > 32) msg_damaged();
    if (!xlinks_allowed) {
        // LinkList is made anew for this nc even without links. The seven options were not sent in
        // this case and keep the values they had.
        LinkList = alloc_link_tables(nc);
        return;
    }
    int32_t sevens[7];
    msg_get_ints(sevens, 7);
    // Each table tells where in the message the option stored at that step lies. Under MPI
    // allow_ambaln is sent first, so order_mpi[3] is 0 and the fourth assignment below reads
    // sevens[0].
    const int order_pvm[7] = {0, 1, 2, 3, 4, 5, 6};
    const int order_mpi[7] = {3, 4, 5, 0, 1, 2, 6};
    const int* at = mpi ? order_mpi : order_pvm;
    auto_correct_unobs_applics = sevens[at[0]];
    keep_uninfos_up = sevens[at[1]];
    compact_recoding = sevens[at[2]];
    allow_ambaln = sevens[at[3]];
    allow_ustranscosts = sevens[at[4]];
    ambaln_max_levels = sevens[at[5]];
    penalty_handling = sevens[at[6]];
    if (ambaln_max_levels < 2 || ambaln_max_levels > 64 || penalty_handling < 0 ||
        penalty_handling > 2)
        msg_damaged();
    // Comes after the options are read and checked, because the tables are sized by
    // ambaln_max_levels as well as by xlinks_allowed and nc. Everything read below is written into
    // them.
    LinkList = alloc_link_tables(nc);
    ignore_invariant_chars = msg_get_int();
    if (msg_get_int()) {
        // The flags have no room of their own in the message handling: if the allocation above
        // left no table, the nc bytes have nowhere to go and the message is refused.
        if (!add_state_to_unobsapp) msg_damaged();
        msg_get_bytes(add_state_to_unobsapp, nc);
    }
    if (allow_ambaln) unpack_ambaln_sets();
    unpack_user_costs();
    unpack_link_defs();
}

static void pack_char_names() {
    // The tag is sent first but matters last: the reader keeps it aside, reads the record of every
    // character, and then uses it to decide whether names follow.
    msg_put_int(cnamestag);
    msg_put_int(types_read);
    msg_put_int(nblocks);
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        // These fields are present just for some settings, and unpack_char_weighting tests the
        // same ones. xdovodu_stat, dovodu and multik_is_on all go earlier in the job message, so
        // both sides agree by the time this point is reached.
        if (xdovodu_stat && dovodu) {
            msg_put_byte(xdovodu_fixwt_user[c] ? 1 : 0);
            msg_put_int(xdovodu_isinset_user[c]);
            if (multik_is_on) {
                msg_put_double(multik_userk[c]);
                msg_put_int(cc.max_steps);
            }
        }
        msg_put_int(static_cast<int32_t>(cc.weight));
        msg_put_int(static_cast<int32_t>(cc.saved_weight));
        if (mpi)
            msg_put_uint(cc.least_cost);
        else
            msg_put_int(static_cast<int32_t>(cc.least_cost));
        // Eight flags by position; unpack_char_names takes them apart in the same order.
        uint8_t flags[8] = {cc.type,    cc.continuous, cc.active,     cc.additive,
                            cc.sankoff, cc.state_tree, cc.asymmetric, cc.ancestral};
        msg_put_bytes(flags, 8);
        msg_put_int(static_cast<int32_t>(cc.internal_steps));
        msg_put_int(static_cast<int32_t>(cc.block));
        if (allow_sankoff) {
            for (int r = 0; r < maxstate; ++r) {
                // Outside MPI the last row goes first: with maxstate 4 the order is 3, 2, 1, 0.
                // unpack_cost_rows uses the same formula, so both must change together.
                int row = mpi ? r : maxstate - 1 - r;
                msg_put_ints(cc.costs + row * maxstate, maxstate);
            }
        }
    }
    if (!cnamestag || !charnames || !statenames) return;
    std::vector<int32_t> named(static_cast<size_t>(nc)), statebits(static_cast<size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) {
        // An empty name counts as no name. Such a character sends no text at all, not even the
        // state names it may have.
        named[static_cast<size_t>(c)] = charnames[c] && charnames[c][0] ? 1 : 0;
        if (charcodes[c].type == 16 || !statenames[c]) continue;
        // Stops at the first state without a name, so the set bits are an unbroken run from bit 0.
        // Names for states 0, 1 and 2 give 7, even if state 4 has a name too. Characters of type
        // 16 keep 0 here, since their list is ended in another way.
        for (int s = 0; s < maxstate && s < 32 && statenames[c][s]; ++s)
            statebits[static_cast<size_t>(c)] |= 1 << s;
    }
    if (mpi) {
        std::vector<uint32_t> bits(static_cast<size_t>((nc + 31) / 32), 0);
        // Character 37 is bit 5 of word 1.
        for (int c = 0; c < nc; ++c)
            if (named[static_cast<size_t>(c)]) bits[static_cast<size_t>(c / 32)] |= 1u << (c % 32);
        msg_put_uints(bits.data(), static_cast<int>(bits.size()));
    } else {
        msg_put_ints(named.data(), nc);
    }
    msg_put_ints(statebits.data(), nc);
    for (int c = 0; c < nc; ++c) {
        if (!named[static_cast<size_t>(c)]) continue;
        auto put_text = [](const char* t) {
            // The length counts the terminating zero, so even an empty text has length 1. That
            // leaves length 0 free to mark the end of a list of states.
            int n = static_cast<int>(std::strlen(t)) + 1;
            msg_put_int(n);
            msg_put_bytes(t, n);
        };
        put_text(charnames[c]);
        int states = state_array_size(c);
        int s = 0;
        while (statenames[c] && s < states && statenames[c][s]) put_text(statenames[c][s++]);
        // Characters of type 16 have no state bits to tell how many names follow, so a short list
        // is closed by a 0. A full list needs none, as the reader stops at state_array_size by
        // itself.
        if (charcodes[c].type == 16 && s < states) msg_put_int(0);
    }
}

static char* get_text_into_store(int most) {
    int n = msg_get_length(most);
    // One byte more than the length, set to zero, so that store_text gets a terminated text even
    // if the bytes received have no zero among them.
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    msg_get_bytes(buf.data(), n);
    buf[static_cast<size_t>(n)] = 0;
    return store_text(buf.data());
}

void unpack_char_weighting(int c) {
    // Takes nothing from the message unless both switches are on, so they must already hold the
    // master's values, as must multik_is_on. With old values it would read too much or too little
    // and shift all that follows.
    if (!(xdovodu_stat && dovodu)) return;
    uint8_t fix = 0;
    msg_get_bytes(&fix, 1);
    xdovodu_fixwt_user[c] = fix;
    xdovodu_isinset_user[c] = msg_get_int();
    if (multik_is_on) {
        multik_userk[c] = msg_get_double();
        charcodes[c].max_steps = msg_get_int();
    }
}

void unpack_cost_rows(char_code_rec& cc) {
    // Needs allow_sankoff and maxstate from the message first. maxstate is both the length of a
    // row and the distance between rows in cc.costs.
    if (!allow_sankoff) return;
    for (int r = 0; r < maxstate; ++r) {
        int row = mpi ? r : maxstate - 1 - r;
        msg_get_ints(cc.costs + row * maxstate, maxstate);
    }
}

static void unpack_char_names() {
    // Kept in a local because the character records come before the names.
    int names_tag = msg_get_int();
    types_read = msg_get_int();
    nblocks = msg_get_int();
    // Both sides count blocks per data set, and there cannot be more of them than characters.
    if (nblocks < 0 || nblocks > nc) msg_damaged();
    init_state_symbols();
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        cc.stale = 1;
        unpack_char_weighting(c);
        cc.weight = static_cast<uint32_t>(msg_get_int());
        cc.saved_weight = static_cast<uint32_t>(msg_get_int());
        cc.least_cost = msg_get_uint();
        uint8_t flags[8];
        msg_get_bytes(flags, 8);
        cc.type = flags[0];
        cc.continuous = flags[1];
        cc.active = flags[2];
        cc.additive = flags[3];
        cc.sankoff = flags[4];
        cc.state_tree = flags[5];
        cc.asymmetric = flags[6];
        cc.ancestral = flags[7];
        cc.internal_steps = static_cast<uint32_t>(msg_get_int());
        cc.block = static_cast<uint32_t>(msg_get_int());
        unpack_cost_rows(cc);
    }
    if (!names_tag) return;
    std::vector<int32_t> named(static_cast<size_t>(nc), 0), statebits(static_cast<size_t>(nc), 0);
    if (mpi) {
        std::vector<uint32_t> bits(static_cast<size_t>((nc + 31) / 32), 0);
        msg_get_uints(bits.data(), static_cast<int>(bits.size()));
        for (int c = 0; c < nc; ++c)
            named[static_cast<size_t>(c)] = (bits[static_cast<size_t>(c / 32)] >> (c % 32)) & 1u;
    } else {
        msg_get_ints(named.data(), nc);
    }
    msg_get_ints(statebits.data(), nc);
    // Zeroed, so a character without a name keeps a null pointer here and readers of the table can
    // test for that.
    char** names = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
    char*** states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
    for (int c = 0; c < nc; ++c) {
        // Every character gets its array of states, named or not, and before the test that skips
        // unnamed ones.
        states[c] = store_state_array(c);
        if (!named[static_cast<size_t>(c)]) continue;
        names[c] = get_text_into_store(Namesize + 1);
        int size = state_array_size(c);
        if (charcodes[c].type == 16) {
            for (int s = 0; s < size; ++s) {
                // Reads until the closing 0 or until the array is full, whichever comes first,
                // matching the way the writer closes the list.
                int n = msg_get_length(Namesize + 1);
                if (n == 0) break;
                std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
                msg_get_bytes(buf.data(), n);
                states[c][s] = store_text(buf.data());
            }
        } else {
            // Follows the run of low bits: 7 means three texts to read. The first clear bit ends
            // it without using anything from the message.
            for (int s = 0; s < size && s < 32 && ((statebits[static_cast<size_t>(c)] >> s) & 1);
                 ++s)
                states[c][s] = get_text_into_store(Namesize + 1);
        }
    }
    finish_name_store(names, states, blockname);
}

static void pack_constraints() {
    // The tag and the do_constraints byte go in every case; the rest follows just when the tag is
    // set.
    msg_put_int(consttag);
    msg_put_byte(static_cast<uint8_t>(do_constraints));
    if (!consttag) return;
    msg_put_int(constnum);
    msg_put_int(anticonstnum);
    msg_put_int(constree ? 1 : 0);
    // A word holds 16 constraints, so 16 take one word per row and 17 take two.
    int pc = (constnum + 15) / 16, ac = (anticonstnum + 15) / 16;
    if (constnum > 0)
        for (int t = 0; t < nt; ++t) msg_put_uints(constmat[t], pc);
    if (anticonstnum > 0)
        for (int t = 0; t < nt; ++t) msg_put_uints(anticonstmat[t], ac);
    if (constree) msg_put_ints(constree, nodz);
}

static void unpack_constraints() {
    int tag = msg_get_int();
    uint8_t doit = 0;
    msg_get_bytes(&doit, 1);
    // Taken over even when the tag is 0, before the early return, because the switch is sent
    // separately from the tables.
    do_constraints = doit;
    if (!tag) {
        consttag = 0;
        return;
    }
    constnum = msg_get_int();
    anticonstnum = msg_get_int();
    int has_tree = msg_get_int();
    // Keeps a damaged count from asking for enormous tables; with nt = 10 there are 19 nodes and
    // the limit is 608 of each kind.
    if (constnum < 0 || anticonstnum < 0 || constnum > 32 * nodz || anticonstnum > 32 * nodz)
        msg_damaged();
    // The tables as the master makes them: a row of words per node, and step counts for
    // every field of a word (the down-pass writes all 16 of each); no table for a kind
    // without constraints.
    poscells = (constnum + 15) / 16;
    // The same rounding as in the writer. If the two differed, each row would be read with the
    // wrong number of words.
    anticells = (anticonstnum + 15) / 16;
    constmat = anticonstmat = upconstmat = nullptr;
    consteps = anticonsteps = nullptr;
    if (constnum > 0) {
        constmat = ram_rows_of<uint32_t>(nodz, poscells, true);
        consteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(poscells));
        for (int t = 0; t < nt; ++t) msg_get_uints(constmat[t], poscells);
    }
    if (anticonstnum > 0) {
        anticonstmat = ram_rows_of<uint32_t>(nodz, anticells, true);
        anticonsteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(anticells));
        for (int t = 0; t < nt; ++t) msg_get_uints(anticonstmat[t], anticells);
    }
    constree = nullptr;
    constreenum = float_constree = 0;
    if (has_tree) {
        constree = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
        msg_get_ints(constree, nodz);
        // The root's entry holds the tree's node count (one past its last node).
        constreenum = constree[nt];
        // A count that cannot be right is replaced by the full size instead of refused. With nt =
        // 10 and nodz = 19, 11 to 19 stand as they are, while 10 or 25 becomes 19.
        if (constreenum <= nt || constreenum > nodz) constreenum = nodz;
        // A single taxon with a zero entry is enough to set the flag.
        for (int t = 0; t < nt; ++t)
            if (constree[t] == 0) float_constree = 1;
    }
    pad_positive_constraints();
    ram_lock(&consttag);
}

// ---- The writer
// ----------------------------------------------------------------------------------

static void put_text_field(const char* t, int n) {
    // The caller decides whether the terminating zero travels: most callers here count it in n,
    // the taxon names do not. get_text_field copes with both.
    msg_put_int(n);
    msg_put_bytes(t, n);
}

static void pack_full_matrix();
static void pack_group_tables();
static void pack_host_groups();

// A null sector argument selects the full form of the message.
void pack_job_data() { pack_data_message(nullptr); }

// The job data message; with a sector, its sector form (the sector's reduced data, the maps
// that put it back, and one task).
void pack_data_message(const sector_message_args* sec) {
    int L = static_cast<int>(std::strlen(parallel_insts ? parallel_insts : ""));
    // The first integer tells the reader which form follows, 0 for the full one. It accepts no
    // values but 0, 1, 2, 4 and 8.
    msg_put_int(sec ? select_sectors : 0);
    if (sec) {
        msg_put_double(sec->outside);
        msg_put_double(sec->initial);
    }
    msg_put_int(communication_interval);
    if (!mpi) msg_put_int(EncodType);
    msg_put_int(L);
    msg_put_int(Namesize);
    msg_put_int(sec ? 0 : allow_taxonomy);
    msg_put_byte(dovodu);
    msg_put_int(doautowt);
    msg_put_int(allow_sankoff);
    msg_put_double(konk);
    msg_put_int(ss_maxrecurse);
    msg_put_int(userdef_weighting_func);
    msg_put_int(userdef_fit_size);
    msg_put_int(table_precision);
    if (mpi)
        put_text_field("MASTER", 7);
    else
        put_text_field(mastername, static_cast<int>(std::strlen(mastername)) + 1);
    msg_put_bytes(parallel_insts, L);
    // Placed ahead of the matrix because the reader creates its arena as soon as it has this
    // figure, and needs the arena for everything after it.
    if (!mpi) msg_put_ulong(sec ? sector_ram_figure() : ramneeded);
    if (doautowt) xfer_autoweight_settings(0);
    if (sec) {
        pack_sector_matrix();
    } else {
        pack_full_matrix();
    }
    msg_put_byte(static_cast<uint8_t>(xdovodu_stat));
    // Both forms send one count here. The reader puts it in xdovodu_numsets, and for a sector in
    // xdovodu_numpacksets as well.
    msg_put_int(sec ? xdovodu_numpacksets : xdovodu_numsets);
    if (xdovodu_stat && dovodu) {
        double d3[3] = {xdovodu_factor, xdovodu_eqsteps, xdovodu_user_factor};
        msg_put(msg_field::float64, d3, 3);
        if (sec) pack_sector_set_values();
        msg_put_int(multik_is_on);
        msg_put_double(multik_missfactor);
        msg_put_double(multik_maxprop);
    }
    job_rec& job = mpi ? *mpi_curjob : *curjob;
    if (!mpi) {
        msg_put_int(sec ? 1 : job.tasks);
        // In the sector form the task is told of itself alone, so its num_psisters becomes 1,
        // which is also what the reader sets for a sector under MPI.
        if (sec)
            msg_put_int(job.tids[sec->task]);
        else
            msg_put_ints(job.tids, job.tasks);
    }
    // Arrives as slave_on_ptbr in the task, and decides there too whether a cluster size follows.
    msg_put_int(do_pswap);
    if (do_pswap) msg_put_int(clustersize);
    msg_put_int(num_treegroups);
    if (sec)
        msg_put_int(0);  // no landmark characters: inactive ones are not in the reduced data
    else
        pack_landmarks();
    if (!sec && nc > 0) pack_links();
    msg_put_int(maxtrees);
    if (!sec) pack_group_tables();
    if (!mpi) pack_host_groups();
    if (userdef_weighting_func) msg_put(msg_field::float64, userdef_fitf, userdef_fit_size);
    // The tags go just when there are some and they are being kept. Without them the 0 is all that
    // is sent.
    int tags = !sec && txtdatin && store_treemsg ? 1 : 0;
    msg_put_int(tags);
    if (tags) {
        msg_put_ints(txtr, nodz);
        msg_put_ints(txtrsz, nodz);
        msg_put_ints(lastax, nodz);
        for (int v = 0; v < nodz; ++v)
            put_text_field(txtrmsg[v], static_cast<int>(std::strlen(txtrmsg[v])) + 1);
    }
    if (sec) {
        pack_sector_settings();
    } else {
        if (mpi)
            msg_put_uint(static_cast<uint32_t>(maxstate));
        else
            msg_put_int(maxstate);
        // Must come after maxstate, which sets the length of the cost rows inside the character
        // records.
        pack_char_names();
        pack_constraints();
        // The outgroup: the task roots trees, and scores what a root decides, as its master.
        msg_put_int(outgroup);
    }
    if (mpi) {
        msg_put_int(JOB_DATA_END_MARK);
        msg_put_int(JOB_DATA_END_MARK);
    }
}

// The whole matrix (or where the disk data are), the taxon names and the active taxa.
static void pack_full_matrix() {
    // The reader checks these four numbers and allocates the whole data set from them before it
    // takes anything else, so they have to lead.
    msg_put_int(nt);
    msg_put_int(nc);
    msg_put_int(celldim);
    msg_put_int(use_disk_data);
    if (use_disk_data) {
        int d = static_cast<int>(std::strlen(dirfilename));
        // The count leaves out the terminating zero but the bytes include it: a name of 8
        // characters sends 8 and then 9 bytes. An empty name sends just the 0.
        msg_put_int(d);
        if (d) msg_put_bytes(dirfilename, d + 1);
    }
    if (!use_disk_data) pack_matrix_rows(0, nt);
    // Names go even when the matrix itself is left on disk. They are sent without a terminating
    // zero, which get_text_field supplies.
    for (int t = 0; t < nt; ++t)
        put_text_field(taxname[t], static_cast<int>(std::strlen(taxname[t])));
    msg_put_bytes(taxact, nt);
    msg_put_int(mem_slack_for_sectors);
}

static void pack_group_tables() {
    msg_put_uints(taxgroup, nt);
    msg_put_uints(chargroup, nc);
    // Names go as blocks of exactly Namesize bytes, from the last group down to the first;
    // unpack_group_tables counts down in the same way.
    for (int g = num_treegroups - 1; g >= 0; --g) msg_put_bytes(treegroupname[g], Namesize);
    for (int g = 31; g >= 0; --g) {
        msg_put_bytes(taxgroupname[g], Namesize);
        msg_put_bytes(chargroupname[g], Namesize);
    }
    for (int w = treegroupcells - 1; w >= 0; --w) msg_put_uint(treegroupdef[w]);
    msg_put_uint(taxgroupdef);
    msg_put_uint(chargroupdef);
}

static void pack_host_groups() {
    msg_put_uint(hostgroupdef);
    // Just groups whose bit is set send a name: a hostgroupdef of 5 sends those of groups 0 and 2.
    // With no group defined, the table of hosts below is left out as well.
    for (int g = 0; g < 32; ++g)
        if ((hostgroupdef >> g) & 1u) msg_put_bytes(hostgroupname[g], Namesize);
    if (hostgroupdef) {
        msg_put_uints(hostgroup, MAXHOSTS);
        msg_put_int(numhosts);
        for (int h = 0; h < numhosts; ++h) msg_put_bytes(cluhosnams[h], Namesize);
    }
}

void pack_task_setup(int task) {
    // These two become ranseed and seed of the task. Each set-up message uses up two draws of this
    // process's generator, so the numbers a task gets depend on how many set-ups were packed
    // before it.
    msg_put_int(std::rand());
    msg_put_int(std::rand());
    msg_put_int(plevel + 1);
    msg_put_int(task);
    // Passes on the chain of slave numbers above the new task, plevel + 1 values in all. A slave
    // numbered 3 at level 1 sends 3 and its own entry 1; the task, at level 2, reads two values
    // into places 1 and 2 and puts its own number in place 0.
    if (iamslave && plevel < 9) {
        msg_put_int(myslavenum);
        msg_put_ints(list_of_slavenums + 1, plevel);
    }
    // No tree selection: zero trees and no tree groups, which still fill the two places the reader
    // always takes.
    if (numtreesels < 0) {
        msg_put_int(0);
        msg_put_int(0);
        return;
    }
    if (select_sectors) {  // the sector tree of the sector in force
        msg_put_int(1);
        msg_put_int(0);
        // The reader takes nodz entries for each tree, worked out from the reduced matrix, so
        // hinod must equal that number for the sector sent.
        msg_put_ints(sectree, hinod);
        return;
    }
    const std::vector<int>& list = treesintask[static_cast<size_t>(task)];
    msg_put_int(static_cast<int>(list.size()));
    // Tells the reader whether each tree is followed by its group words. The flag holds for the
    // whole list, not tree by tree.
    msg_put_int(slaves_get_treegroups ? 1 : 0);
    for (int t : list) {
        msg_put_ints(mem_tree[t], nodz);
        if (slaves_get_treegroups) msg_put_uints(treegroup[t], treegroupcells);
    }
}

void pack_matrix_rows(int first, int count) {
    for (int t = first; t < first + count; ++t) {
        // celldim is the number of bytes in a cell and picks both the table and the field type;
        // unpack_job_data makes the same choice when it reads.
        if (celldim == 4)
            msg_put(msg_field::int32, matrix4[t], nc);
        else if (celldim == 2)
            msg_put(msg_field::int16, matrix[t], nc);
        else
            msg_put(msg_field::byte, matrix1[t], nc);
    }
}

// ---- The reader
// ----------------------------------------------------------------------------------

static void get_text_field(char* into, int room, int most) {
    // Two limits apply: a length above most is refused, while a text that fits the message but not
    // the buffer is cut. With a room of 32, a name of 40 characters keeps its first 31.
    int n = msg_get_length(most);
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    msg_get_bytes(buf.data(), n);
    std::snprintf(into, static_cast<size_t>(room), "%s", buf.data());
}

// The new data set's arrays, as a matrix reader makes them (tree-group tables come later,
// when their number is known).
static void slave_alloc_data() {
    // A rooted binary tree of nt taxa has 2 * nt - 1 nodes, numbered with the taxa first and the
    // root last: nt = 10 gives 19 nodes and root 18.
    nodz = 2 * nt - 1;
    root = 2 * (nt - 1);
    slave_initial_nt = nt;
    // The widest a cell can hold, 8, 16 or 32 states, used while the arrays are allocated. The
    // master's own maxstate comes later in the message and replaces it.
    maxstate = 8 * celldim;
    init_state_masks();
    unsigned char was = dovodu;
    // alloc_data_arrays looks at dovodu, so it is switched on for the length of that call when a
    // user weighting function is in force, and then put back to the value from the message.
    if (userdef_weighting_func) dovodu = 1;
    reading_a_new_data_set = 0;
    alloc_data_arrays();
    dovodu = was;
    ancstates = matrix[0];
    ancstates1 = matrix1[0];
    ancstates4 = matrix4[0];
    // Clears the pointers to names of the former data set. They stay null unless the message
    // brings names.
    blockname = charnames = nullptr;
    statenames = nullptr;
    reset_char_records(0);
    nexshrink = have_some_shrinks = user_maxstate = num_continuous_chars = 0;
    check_only_active_taxa = 0;
    do_constraints = 0;
    set_char_passes();
}

static void unpack_group_tables() {
    msg_get_uints(taxgroup, nt);
    msg_get_uints(chargroup, nc);
    for (int g = num_treegroups - 1; g >= 0; --g) {
        msg_get_bytes(treegroupname[g], Namesize);
        // A block of Namesize bytes may arrive without a zero, so the last byte is forced to one;
        // a name can thus be at most Namesize - 1 long.
        treegroupname[g][Namesize - 1] = 0;
    }
    for (int g = 31; g >= 0; --g) {
        msg_get_bytes(taxgroupname[g], Namesize);
        msg_get_bytes(chargroupname[g], Namesize);
        taxgroupname[g][Namesize - 1] = chargroupname[g][Namesize - 1] = 0;
    }
    for (int w = treegroupcells - 1; w >= 0; --w) treegroupdef[w] = msg_get_uint();
    taxgroupdef = msg_get_uint();
    chargroupdef = msg_get_uint();
}

static void unpack_host_groups() {
    // Makes the tables just when this process has none yet, since the names and host numbers below
    // are written straight into them.
    if (!hostgroup) alloc_parallel_tables();
    hostgroupdef = msg_get_uint();
    for (int g = 0; g < 32; ++g)
        if ((hostgroupdef >> g) & 1u) {
            // Goes through a buffer because the block need not hold a terminating zero; the length
            // given to snprintf bounds what is stored.
            std::vector<char> name(static_cast<size_t>(Namesize));
            msg_get_bytes(name.data(), Namesize);
            std::snprintf(hostgroupname[g], static_cast<size_t>(Namesize), "%s", name.data());
        }
    if (hostgroupdef) {
        msg_get_uints(hostgroup, MAXHOSTS);
        int hosts = msg_get_length(MAXHOSTS);
        std::vector<char> name(static_cast<size_t>(Namesize));
        for (int h = 0; h < hosts; ++h) {
            msg_get_bytes(name.data(), Namesize);
            name[static_cast<size_t>(Namesize) - 1] = 0;
            std::snprintf(cluhosnams[h], static_cast<size_t>(Namesize), "%s", name.data());
        }
    }
}

void unpack_job_data() {
    // From here on the order of reading is that of pack_data_message, field by field. Several
    // values read early decide which later fields exist, so no read can be moved on its own.
    slave_running_a_sector = msg_get_int();
    if (slave_running_a_sector != 0 && slave_running_a_sector != 1 &&
        slave_running_a_sector != 2 && slave_running_a_sector != 4 && slave_running_a_sector != 8)
        msg_damaged();
    const bool sec = slave_running_a_sector != 0;
    if (sec) {
        redscore_diff = msg_get_double();
        psect_initial_score = msg_get_double();
    }
    communication_interval = msg_get_int();
    if (!mpi) EncodType = msg_get_int();
    // Leaves room for the two zero bytes added to the text below.
    int L = msg_get_length(INT32_MAX - 2);
    Namesize = msg_get_int();
    // Checked at once, since Namesize is the size of every name block and of many tables made
    // below.
    if (Namesize < 2 || Namesize > 4096) msg_damaged();
    allow_taxonomy = msg_get_int();
    msg_get_bytes(&dovodu, 1);
    doautowt = msg_get_int();
    allow_sankoff = msg_get_int();
    konk = msg_get_double();
    ss_maxrecurse = msg_get_int();
    userdef_weighting_func = msg_get_int();
    userdef_fit_size = msg_get_int();
    if (userdef_fit_size < 0 || userdef_fit_size > (1 << 24)) msg_damaged();
    table_precision = msg_get_int();
    get_text_field(mastername, sizeof mastername, 4096);
    char* text = new char[static_cast<size_t>(L) + 2];
    msg_get_bytes(text, L);
    text[L] = text[L + 1] = 0;
    // The text is owned through input_from_master and made with new[], so the pointer must hold
    // null or a former text of the same kind when this runs.
    delete[] const_cast<char*>(input_from_master);
    input_from_master = text;
    if (!mpi) {
        uint64_t ram = msg_get_ulong();
        // A floor on the arena size: a request for 500000 is raised to 750000.
        Minram = ram < 750000 ? 750000 : ram;
        ram_arena_alloc();
    }
    if (doautowt) xfer_autoweight_settings(1);
    nt = msg_get_int();
    nc = msg_get_int();
    celldim = msg_get_int();
    use_disk_data = msg_get_int();
    // Tested before allocation, so that false sizes cannot ask for vast arrays. Unless the data
    // are on disk, the matrix must still be in the message: 100 taxa by 500 characters of 2 bytes
    // need 100000 bytes left to read.
    if (nt < 4 || nc < 0 || (celldim != 1 && celldim != 2 && celldim != 4) ||
        (!use_disk_data && static_cast<int64_t>(nt) * nc * celldim > msg_bytes_left()))
        msg_damaged();
    slave_alloc_data();
    if (use_disk_data) read_disk_data_file();
    for (int t = 0; t < nt && !use_disk_data; ++t) {
        if (celldim == 4)
            msg_get(msg_field::int32, matrix4[t], nc);
        else if (celldim == 2)
            msg_get(msg_field::int16, matrix[t], nc);
        else
            msg_get(msg_field::byte, matrix1[t], nc);
    }
    for (int t = 0; t < nt; ++t) get_text_field(taxname[t], Namesize, 1 << 20);
    if (sec) {
        // The sector form does not carry the list of active taxa; all taxa of the reduced data set
        // are in use.
        std::memset(taxact, 1, static_cast<size_t>(nt));
        unpack_sector_maps();
    } else {
        msg_get_bytes(taxact, nt);
        mem_slack_for_sectors = msg_get_int();
    }
    uint8_t xstat = 0;
    msg_get_bytes(&xstat, 1);
    xdovodu_stat = xstat;
    xdovodu_numsets = msg_get_int();
    if (xdovodu_numsets < 0 || xdovodu_numsets > nc + 1) msg_damaged();
    if (sec) xdovodu_numpacksets = xdovodu_numsets;
    if (xdovodu_stat && dovodu) {
        double d3[3];
        msg_get(msg_field::float64, d3, 3);
        xdovodu_factor = d3[0];
        xdovodu_eqsteps = d3[1];
        xdovodu_user_factor = d3[2];
        if (sec) unpack_sector_set_values(xdovodu_numsets);
        multik_is_on = msg_get_int();
        multik_missfactor = msg_get_double();
        multik_maxprop = msg_get_double();
        // The factor has to be read to keep the place in the message, but a sector is run with 0
        // whatever was sent.
        if (sec) multik_missfactor = 0;
    }
    if (!mpi) {
        num_psisters = msg_get_length(MAXTASKS);
        psister_ids.assign(static_cast<size_t>(num_psisters), 0);
        msg_get_ints(psister_ids.data(), num_psisters);
    } else {
        num_psisters = sec ? 1 : mpi_size;
    }
    slave_on_ptbr = msg_get_int();
    if (slave_on_ptbr) clustersize = msg_get_int();
    num_treegroups = msg_get_int();
    if (num_treegroups < 1 || num_treegroups > 1 << 16) msg_damaged();
    // Worked out from the number of groups, as the cells are not sent: 32 groups need one word and
    // 33 need two. The same number sizes the group words read with each tree.
    treegroupcells = (num_treegroups + 31) / 32;
    treegroupname = ram_rows_of<char>(num_treegroups, Namesize, true);
    treegroupdef = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(2 * treegroupcells));
    unpack_landmarks();
    taxonomy_from_names(0);
    if (!sec && nc > 0) unpack_links();
    // The new data set's locks and tree buffer; the weighting function and the cluster size of
    // parallel TBR are the master's, not the defaults a new data set gets.
    const int user_function = userdef_weighting_func;
    const int ptbr_clustersize = clustersize;
    userdef_weighting_func = 0;
    lock_new_data_set();
    userdef_weighting_func = user_function;
    if (slave_on_ptbr) clustersize = ptbr_clustersize;
    int want_trees = msg_get_int();
    if (want_trees < 1) msg_damaged();
    if (want_trees != maxtrees) set_tree_space(want_trees, 2);
    // Takes the size the buffer has in fact, which need not be the one asked for.
    realmaxtrees = maxtrees;
    if (sec) {
        // The sector form has no group tables, so the definitions are cleared and no group of taxa
        // or characters counts as defined.
        for (int w = 0; w < treegroupcells; ++w) treegroupdef[w] = 0;
        taxgroupdef = chargroupdef = 0;
    } else {
        unpack_group_tables();
    }
    if (!mpi) unpack_host_groups();
    if (userdef_weighting_func) {
        // The table at hand is kept while the new values fit in (3 * nt) / 4 + 1 places, 31 for nt
        // = 40. A longer list gets a new table.
        if (!userdef_fitf || userdef_fit_size > (3 * nt) / 4 + 1)
            userdef_fitf = ram_low_array_zero<double>(static_cast<uint64_t>(userdef_fit_size) + 1);
        msg_get(msg_field::float64, userdef_fitf, userdef_fit_size);
    }
    if (msg_get_int()) {
        msg_get_ints(txtr, nodz);
        msg_get_ints(txtrsz, nodz);
        msg_get_ints(lastax, nodz);
        for (int v = 0; v < nodz; ++v) get_text_field(txtrmsg[v], maxtxtsz, 1 << 20);
        if (!mpi) std::snprintf(globaltitle, sizeof globaltitle, "Tags received from master");
        store_treemsg = 1;
        txtdatin = 1;
        if (mpi) print_message("Tags received from master");
    }
    print_formatted("Received data (%i chars x %i taxa) from parent", nc, nt);
    print_newline();
    // Replaces the provisional maxstate set from celldim, and must do so before any character
    // record is read, because the rows of costs have this length.
    int states = static_cast<int>(msg_get_uint());
    if (states < 1 || states > 32) msg_damaged();
    maxstate = states;
    if (sec)
        unpack_sector_char_records();
    else
        unpack_char_names();
    unpack_constraints();
    if (!sec) {
        outgroup = msg_get_int();
        if (outgroup < 0 || outgroup >= nt) msg_damaged();
    }
    // If the first mark is wrong the second is not read; either way the task ends here, before
    // anything is computed from the data.
    if (mpi && (msg_get_int() != JOB_DATA_END_MARK || msg_get_int() != JOB_DATA_END_MARK)) {
        std::fputs("\rSorry, some error occured during data transmission\n", stderr);
        std::fflush(stderr);
        error_exit("");
    }
    ccodetag = 0;
    // The derived figures are computed once all records and settings are in, since they are worked
    // out from them.
    calc_minmax_steps();
    cmd_ckeep();
    if (xlinks_allowed) scan_link_types();
}

void unpack_task_setup() {
    // Takes the fields in the order of pack_task_setup. nodz, treegroupcells and maxtrees must
    // already be set, so the job data have to be unpacked first.
    ranseed = msg_get_int();
    seed = msg_get_int();
    plevel = msg_get_int();
    myslavenum = msg_get_int();
    list_of_slavenums[0] = myslavenum;
    // At level 1 the parent is no slave and sends no chain of numbers, so the place is filled with
    // 0. Above level 9 nothing is sent either.
    if (plevel == 1) {
        list_of_slavenums[1] = 0;
    } else if (plevel >= 2 && plevel <= 9) {
        msg_get_ints(list_of_slavenums + 1, plevel);
    }
    int n = msg_get_int();
    int groups = msg_get_int();
    // Each tree needs at least nodz entries of 4 bytes, so 10 trees of 19 nodes must leave 760
    // bytes to read. A false count is caught before the tree buffer is enlarged for it.
    if (n < 0 || static_cast<int64_t>(n) * nodz * 4 > msg_bytes_left()) msg_damaged();
    // Rounds up to the next hundred: 101 trees ask for space for 200.
    if (n > maxtrees) set_tree_space(((n + 99) / 100) * 100, 2);
    std::vector<int32_t> tree(static_cast<size_t>(nodz));
    std::vector<uint32_t> cells(static_cast<size_t>(treegroupcells));
    trees_in_mem = 0;
    for (int i = 0; i < n; ++i) {
        msg_get_ints(tree.data(), nodz);
        if (groups) msg_get_uints(cells.data(), treegroupcells);
        // If the buffer could not be made large enough, the surplus trees are dropped, but only
        // after reading them, so that the place in the message is kept.
        if (trees_in_mem >= maxtrees) continue;
        std::memcpy(mem_tree[trees_in_mem], tree.data(),
                    sizeof(int32_t) * static_cast<size_t>(nodz));
        // Without group words in the message the tree is put in no group, which also clears what a
        // former tree left in this slot.
        for (int w = 0; w < treegroupcells; ++w)
            treegroup[trees_in_mem][w] = groups ? cells[static_cast<size_t>(w)] : 0;
        ++trees_in_mem;
    }
    if (trees_in_mem > 0) {
        print_formatted("Received %i trees from parent", trees_in_mem);
        print_newline();
    }
    // Set once the trees and numbers are in place, so it never shows a set-up that is half read.
    received_all_data = 1;
    std::snprintf(dataname, sizeof dataname, "Data from Parent");
    // Comes last because it needs the maps from the job data and the sector's tree from this
    // message together.
    if (slave_running_a_sector) sector_slave_after_setup();
}

}  // namespace zem
