// Packing the data set for a search: which characters take part, the class and weight scheme
// of each, the word counts of the blocks, and the entry that packs once per search and
// renumbers the stored trees. The rows themselves are written in packed_rows.cpp. No output
// but errors, warnings and the progress line.
#include "engine/complex_state.h"
#include "engine/pack_internal.h"
#include "engine/search_trees.h"

#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/fullopt.h"
#include "engine/kernels.h"
#include "engine/scoring.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "engine/landmark_pass_state.h"
#include "engine/parallel_sector_state.h"
#include "interp/run_state.h"
#include "trees/treebuf.h"
#include "engine/fit_table_state.h"
#include <bit>
#include <climits>

namespace zem {

int hinod = 0;
int* gotopack = nullptr;
int trees_are_packed = 0;

int nc2 = 0, nc4 = 0, nc8 = 0, nc16 = 0, nc32 = 0, ncsan16 = 0, ncsan32 = 0;
int* const arpacnc[PC_NUM] = {&nc2, &nc4, &nc8, &nc16, &nc32, &ncsan16, &ncsan32};
int nc2cells = 0, nc4cells = 0, nc8cells = 0;
int nc2_64 = 0, nc4_64 = 0, nc8_64 = 0;
int type32shift = 0, san16shift = 0, san32shift = 0;
int char_cells = 0, alloc_cells = 0;
int have_unpacked = 0;

int32_t step_lag = 0;
double continuous_step_lag = 0;
int num_sankoff_chars = 0, have_asymmetric = 0;
int uniform_weights = 0, store_individual_weights = 0;
int num_cont = 0, true_num_cont = 0;
int skip_set_all_charcodes = 0;

int user_wants_ands = 0;
int mem_slack_for_sectors = 0;
int use_sectsch_priv_buf = 1;

uint32_t* preserve_uninfos = nullptr;

pack_rec* pack_list = nullptr;
pack_rec* pack_list_end = nullptr;
int nform = 0;
int common_weight = 1;
int weights_scaled = 0;
int packing_64bit = 0;
weight_class_list ar_wtclass[3];

static int ceil_div(int a, int b) { return (a + b - 1) / b; }

bool slave_in_sector() { return iamslave && slave_running_a_sector; }

void restore_char_weights() {
    if (!weights_scaled) return;
    weights_scaled = 0;
    for (int c = 0; c < nc; ++c) charcodes[c].weight = charcodes[c].saved_weight;
}

// ---------------------------------------------------------------------------------------
// Uninformative states

void mark_uninformative_states() {
    for (int c = 0; c < nc; ++c) uninf_states[c] = 0;
    if (xlinks_allowed && !preserve_uninfos)
        preserve_uninfos = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc) + 1);
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active || cc.continuous || cc.type == 16) continue;
        bool constant = cc.min_steps == cc.max_steps;
        if (!xlinks_allowed) {
            if (constant || !cc.weight || cc.sankoff) continue;
        } else {
            preserve_uninfos[c] = cc.states_present;
            bool in_complex = isinnuc && isinnuc[c] >= 0;
            if (disable_existing_links) {
                if (constant || !cc.weight || cc.sankoff) continue;
            } else if ((cc.sankoff || !cc.weight) && !in_complex) {
                continue;
            }
        }
        uint32_t u = cc.states_present ^ cc.informative_states;
        if (!cc.additive || cc.sankoff) {
            uninf_states[c] = static_cast<int32_t>(u);
            cc.states_present &= ~u;
            continue;
        }
        if (dovodu && cc.internal_steps) continue;
        if (!u) continue;
        uint32_t removed = 0, present = cc.states_present;
        int hi = 31 - std::countl_zero(present), lo = std::countr_zero(present);
        if (hi == 31 - std::countl_zero(u)) removed |= 1u << hi;
        if (lo == std::countr_zero(u) && lo != hi) removed |= 1u << lo;
        uninf_states[c] = static_cast<int32_t>(removed);
        cc.states_present &= ~removed;
    }
}

// ---------------------------------------------------------------------------------------
// Sankoff characters whose every change costs the same

int sankoff_uniform_cost(int character) {
    char_code_rec& cc = charcodes[character];
    cc.sankoff = 1;
    if (doautowt || ss_recurse_level || slave_in_sector()) return 0;
    if (xdovodu_stat && dovodu && xdovodu_fixwt_user && xdovodu_fixwt_user[character]) return 0;
    uint32_t present = cc.states_present;
    if (std::popcount(present) < 2 || !cc.costs) return 0;
    int a = std::countr_zero(present);
    int b = std::countr_zero(present & ~(1u << a));
    int32_t c = cost_of(character, b, a);
    if (cost_of(character, a, b) != c) return 0;
    int n = std::popcount(present);
    if (n == 2) {
        // With costs that depend on the direction, a root in a state not observed may reach
        // both observed states for less than one change between them (0>1 1, 0>2 1 under a
        // change of 3 between 1 and 2): the character then needs its step matrix. Below the
        // root the corrected triangle inequality already rules such states out.
        int ns = static_cast<int>(cc.num_states);
        if (ns > maxstate) ns = maxstate;
        for (int s = 0; s < ns; ++s)
            if (!((present >> s) & 1u) &&
                int64_t{cost_of(character, s, a)} + cost_of(character, s, b) < c)
                return 0;
    } else if (n > 2) {
        int ns = static_cast<int>(cc.num_states);
        if (ns > maxstate) ns = maxstate;
        for (int i = 0; i < ns; ++i)
            for (int j = i + 1; j < ns; ++j) {
                bool pi = (present >> i) & 1u, pj = (present >> j) & 1u;
                if (!pi && !pj) continue;
                int32_t cij = cost_of(character, i, j), cji = cost_of(character, j, i);
                if (pi && pj) {
                    if (cij != c || cji != c) return 0;
                } else if (int64_t{std::min(cij, cji)} * n < int64_t{n - 1} * c) {
                    return 0;
                }
            }
    }
    if (c <= 0) return 0;
    cc.sankoff = 2;
    return c;
}

// ---------------------------------------------------------------------------------------
// Classification

int class_by_states(int n) {
    if (n <= 2) return PC_2BIT;
    if (n <= 4) return PC_4BIT;
    if (n <= 8) return PC_8BIT;
    return PC_32BIT;
}

static void count_entry(const pack_rec& e) { *arpacnc[e.cls] += e.fields * e.copies; }

// Appends the entry of a variable character; returns false when it stays out.
static void classify_character(int c) {
    char_code_rec& cc = charcodes[c];
    pack_rec e{c, 0, 0, 1, 1, static_cast<int32_t>(cc.weight), 0, 0};
    uint32_t present = cc.states_present;
    int n = std::popcount(present);
    int span = n ? (31 - std::countl_zero(present)) - std::countr_zero(present) : 0;
    auto nonadditive = [&] { e.cls = class_by_states(n); };
    if (!cc.sankoff) {
        // An additive character takes one binary field per step of its range, also with two
        // present states that are not adjacent (0 and 2 are two steps apart).
        if (cc.additive && span > 1) {
            e.cls = PC_2BIT;
            e.fields = span;
        } else {
            nonadditive();
        }
    } else {
        int32_t u = sankoff_uniform_cost(c);
        bool true_sankoff;
        if (dovodu) {
            true_sankoff = u == 0 || static_cast<int32_t>(cc.least_cost) < u;
            if (!true_sankoff) e.unit_cost = u;
        } else {
            true_sankoff = u == 0;
            if (!true_sankoff) {
                cc.weight *= static_cast<uint32_t>(u);
                e.weight = static_cast<int32_t>(cc.weight);
                if (u > 1) weights_scaled = 1;
            }
        }
        if (!true_sankoff) {
            nonadditive();
        } else if (cc.state_tree) {
            e.cls = PC_2BIT;
            e.fields = span > 0 ? span : 1;
        } else {
            e.cls = PC_SAN32;
        }
    }
    e.given_cls = e.cls;
    *pack_list_end++ = e;
    ++nform;
    count_entry(e);
}

// ---------------------------------------------------------------------------------------
// Weight classes

static void build_weight_classes() {
    for (int k = 0; k < 3; ++k) {
        ar_wtclass[k].weights = ram_high_array<int32_t>(static_cast<uint64_t>(nform) + 1);
        ar_wtclass[k].counts = ram_high_array_zero<int32_t>(static_cast<uint64_t>(nform) + 1);
        ar_wtclass[k].num = 0;
    }
    for (pack_rec* e = pack_list; e < pack_list_end; ++e) {
        if (e->cls > PC_8BIT) continue;
        weight_class_list& l = ar_wtclass[e->cls];
        int i = l.find(e->weight);
        if (i < 0) {
            i = l.num++;
            l.weights[i] = e->weight;
        }
        l.counts[i] += e->fields;
    }
}

int weight_class_list::find(int32_t w) const {
    for (int i = 0; i < num; ++i)
        if (weights[i] == w) return i;
    return -1;
}

int count_class_fields(int k) {
    weight_class_list& l = ar_wtclass[k];
    if (!l.num) return 0;
    const int n = arnumflds[k];
    for (int wi = 0; wi < l.num; ++wi) {
        const int32_t W = l.weights[wi];
        int rem = l.counts[wi] % n;
        if (!rem) continue;
        for (int d = 2; rem > 0 && W / d > 0; ++d) {
            if (W % d) continue;
            int qi = l.find(W / d);
            if (qi < 0 || l.counts[qi] <= 0) continue;
            int room = n - l.counts[qi] % n;
            if (room < d) continue;
            for (pack_rec* e = pack_list; e < pack_list_end && rem > 0; ++e) {
                if (e->cls != k || e->weight != W || e->copies != 1) continue;
                if (e->fields > rem || e->fields * d > room) continue;
                e->copies = d;
                e->weight = W / d;
                room -= e->fields * d;
                rem -= e->fields;
                l.counts[wi] -= e->fields;
                l.counts[qi] += e->fields * d;
            }
        }
        if (rem > 0 && k < PC_8BIT) {
            weight_class_list& up = ar_wtclass[k + 1];
            const int n2 = arnumflds[k + 1];
            for (int ui = 0; ui < up.num && rem > 0; ++ui) {
                if (up.weights[ui] != W) continue;
                int room2 = n2 - up.counts[ui] % n2;
                if (room2 < rem) continue;
                for (pack_rec* e = pack_list; e < pack_list_end && rem > 0; ++e) {
                    if (e->cls != k || e->weight != W || e->copies > 1) continue;
                    if (e->fields > rem || e->fields > room2) continue;
                    e->cls = k + 1;
                    up.counts[ui] += e->fields;
                    rem -= e->fields;
                    room2 -= e->fields;
                    l.counts[wi] -= e->fields;
                }
            }
        }
    }
    int total = 0, words = 0;
    for (int i = 0; i < l.num; ++i) {
        total += l.counts[i];
        words += ceil_div(l.counts[i], n);
    }
    *arpacnc[k] = total;
    return words;
}

// ---------------------------------------------------------------------------------------
// Leftover moves between the packed blocks, and the word counts

void move_leftovers() {
    int part2 = nc2 % 16, part4 = nc4 % 8, part8 = nc8 % 4;
    if (nc2 && nc4 && part2 > 0 && part2 <= 8 - part4) {
        for (pack_rec* e = pack_list_end; e-- > pack_list && part2 > 0;) {
            if (e->cls != PC_2BIT || e->fields > 8 - part4) continue;
            e->cls = PC_4BIT;
            nc2 -= e->fields;
            part2 -= e->fields;
            nc4 += e->fields;
            part4 += e->fields;
        }
        return;
    }
    if (nc8 && nc4 && part4 > 0 && part4 <= 4 - part8) {
        for (pack_rec* e = pack_list_end; e-- > pack_list && part4 > 0;) {
            if (e->cls != PC_4BIT) continue;
            e->cls = PC_8BIT;
            --nc4;
            --part4;
            ++nc8;
            ++part8;
        }
    }
}

static void set_char_cells() {
    char_cells =
        nc2cells + nc4cells + nc8cells + ceil_div(nc16, 2) + nc32 + ceil_div(ncsan16, 2) + ncsan32;
}

void count_words() {
    num_sankoff_chars = 0;
    have_asymmetric = 0;
    nc2cells = ceil_div(nc2, 16);
    nc4cells = ceil_div(nc4, 8);
    nc8cells = ceil_div(nc8, 4);
    if (packing_64bit) {
        int* cells[3] = {&nc2cells, &nc4cells, &nc8cells};
        for (int k = 0; k < 3; ++k) {
            if (*cells[k] % 2) ++*cells[k];
            *arpacnc[k] = *cells[k] * arnumflds[k];
        }
    }
    set_char_cells();
}

namespace {

// The words of a block of `fields` fields of class k as count_words lays it out, and the same
// padded as pad_packed_blocks pads it.
int block_cells(int fields, int k) {
    int cells = ceil_div(fields, arnumflds[k]);
    if (packing_64bit && cells % 2) ++cells;
    return cells;
}
int padded_block_cells(int cells, int group) {
    return cells >= group ? ceil_div(cells, group) * group : cells;
}

// The word groups a row of the three packed blocks takes (a partial group is one more loop
// of every kernel), and its padded words and slots.
struct block_layout {
    int groups = 0, cells = 0, slots = 0;
};
block_layout padded_layout(const int fields[3], int group) {
    block_layout l;
    for (int k = 0; k < 3; ++k) {
        const int cells = padded_block_cells(block_cells(fields[k], k), group);
        l.groups += ceil_div(cells, group);
        l.cells += cells;
        l.slots += cells * arnumflds[k];
    }
    return l;
}

// The last, partial word group of a block of a group or more moves into the next block where
// that block's own last group has room for it (a binary field takes a 4-bit field as well, a
// 4-bit field an 8-bit one): every row then spans a group less, and no more words. Blocks
// shorter than a group stay where they are, as pad_packed_blocks leaves them; weight classes
// keep their own layout, and under implied weighting the fits are summed in slot order, which
// must stay the order every level reads. The bounds are those of pad_packed_blocks.
void move_part_groups(int group, int max_cells, int max_slots) {
    int fields[3] = {0, 0, 0};
    for (const pack_rec* e = pack_list; e < pack_list_end; ++e)
        if (e->cls <= PC_8BIT) fields[e->cls] += e->fields * e->copies;
    const int other_cells = char_cells - nc2cells - nc4cells - nc8cells;
    const int other_slots = nc16 + nc16 % 2 + nc32 + ncsan16 + ncsan16 % 2 + ncsan32;
    bool moved = false;
    for (int k = 0; k < 2; ++k) {
        const int cells = block_cells(fields[k], k);
        if (cells < group || cells % group == 0 || !fields[k + 1]) continue;
        // The fields past the block's last whole group, taken from the end of the list.
        const int keep = cells / group * group * arnumflds[k];
        int take = 0;
        pack_rec* from = pack_list_end;
        while (take < fields[k] - keep && from > pack_list)
            if ((--from)->cls == k) take += from->fields * from->copies;
        const block_layout before = padded_layout(fields, group);
        int after_fields[3] = {fields[0], fields[1], fields[2]};
        after_fields[k] -= take;
        after_fields[k + 1] += take;
        const block_layout after = padded_layout(after_fields, group);
        if (after.groups >= before.groups || after.cells > before.cells ||
            other_cells + after.cells > max_cells || other_slots + after.slots > max_slots)
            continue;
        for (pack_rec* e = from; e < pack_list_end; ++e)
            if (e->cls == k) e->cls = k + 1;
        fields[k] = after_fields[k];
        fields[k + 1] = after_fields[k + 1];
        moved = true;
    }
    if (!moved) return;
    nc2 = fields[0];
    nc4 = fields[1];
    nc8 = fields[2];
    count_words();
}

}  // namespace

void pad_packed_blocks(int max_cells, int max_slots) {
    const int group = pad_group_words;
    if (group <= 1) return;
    if (!packing_with_classes && !dovodu) move_part_groups(group, max_cells, max_slots);
    int* cells[3] = {&nc2cells, &nc4cells, &nc8cells};
    int padded[3], more_cells = 0, more_slots = 0;
    for (int k = 0; k < 3; ++k) {
        // A block shorter than a group is one masked group either way: padding it would only
        // multiply the rows of a small data set.
        padded[k] = *cells[k] >= group ? ceil_div(*cells[k], group) * group : *cells[k];
        more_cells += padded[k] - *cells[k];
        more_slots += (padded[k] - *cells[k]) * arnumflds[k];
    }
    if (!more_cells) return;
    const int slots = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32 +
                      ncsan16 + ncsan16 % 2 + ncsan32;
    if (char_cells + more_cells > max_cells || slots + more_slots > max_slots) return;
    for (int k = 0; k < 3; ++k) {
        *cells[k] = padded[k];
        // The field counters lay the blocks out by class (weight classes pad in their layout).
        if (!packing_with_classes) *arpacnc[k] = padded[k] * arnumflds[k];
    }
    set_char_cells();
}

// ---------------------------------------------------------------------------------------
// pack_data

static void classify_all() {
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        cc.saved_weight = cc.weight;
        if (!cc.active || !cc.weight || cc.type == 16) continue;
        if (inappnucs && isinnuc && isinnuc[c] >= 0) continue;
        if (cc.continuous) {
            ++true_num_cont;
            if (cc.cont_min == cc.cont_max && !slave_in_sector()) {
                continuous_step_lag += cc.cont_min * cc.weight;
                continue;
            }
            ++num_cont;
            continue;
        }
        if (cc.sankoff && cc.min_steps >= cc.max_steps) cc.min_steps = cc.max_steps;
        if (cc.min_steps == cc.max_steps) {
            step_lag += static_cast<int32_t>(cc.weight) * cc.min_steps;
            continue;
        }
        classify_character(c);
    }
}

static int32_t character_weight(const pack_rec& e) {
    return static_cast<int32_t>(charcodes[e.character].weight);
}

bool choose_weight_scheme(pack_rec* uniform_end, int32_t (*weight_of)(const pack_rec&),
                          bool allow_classes) {
    uniform_weights = 1;
    common_weight = pack_list < uniform_end ? weight_of(*pack_list) : 1;
    for (pack_rec* e = pack_list; e < uniform_end; ++e)
        if (weight_of(*e) != common_weight) uniform_weights = 0;
    if (uniform_weights || dovodu) return false;
    if (allow_classes) {
        int plain = ceil_div(nc2, 16) + ceil_div(nc4, 8) + ceil_div(nc8, 4);
        build_weight_classes();
        int words[3];
        for (int k = 0; k < 3; ++k) words[k] = count_class_fields(k);
        nc2cells = words[0];
        nc4cells = words[1];
        nc8cells = words[2];
        set_char_cells();
        int sum = words[0] + words[1] + words[2];
        if (!(sum > 0 && 100 * plain / sum <= 65)) {
            store_individual_weights = 0;
            num_sankoff_chars = 0;
            have_asymmetric = 0;
            return true;
        }
    }
    // Individual weights: every entry back in the class classification gave it.
    nc2 = nc4 = nc8 = 0;
    for (pack_rec* e = pack_list; e < pack_list_end; ++e) {
        if (e->cls > PC_8BIT) continue;
        e->cls = e->given_cls;
        e->copies = 1;
        e->weight = weight_of(*e);
        count_entry(e[0]);
    }
    store_individual_weights = 1;
    return false;
}

void set_word_ends() {
    nc2 = nc2cells;
    nc4 = nc2 + nc4cells;
    nc8 = nc4 + nc8cells;
    nc2_64 = nc4_64 = nc8_64 = 0;
    if (packing_64bit) {
        nc2_64 = nc2 / 2;
        nc4_64 = nc4 / 2;
        nc8_64 = nc8 / 2;
    }
    type32shift = nc8 + ceil_div(nc16, 2);
    san16shift = type32shift + nc32;
    san32shift = san16shift + ceil_div(ncsan16, 2);
    have_unpacked = nc16 + nc32 + ncsan16 + ncsan32;
    if (num_cont || actlandnc) have_unpacked = 1;
}

// ---------------------------------------------------------------------------------------
// Fit tables of implied weighting

// Several concavities: the step offset is raised by every character of the packed classes,
// from its minimum steps less the taxa whose cells hold only uninformative states.
static void scan_min_steps_all() {
    clear_steps_offset();
    for (pack_rec* e = pack_list; e < pack_list_end; ++e)
        if (e->cls <= PC_32BIT)
            scan_char_min_steps(e->character, e->cls,
                                static_cast<uint32_t>(uninf_states[e->character]), e->unit_cost);
}

// The search form of the fit tables for the packed non-Sankoff slots; with several
// concavities every slot also points at its character's own tables (a zero table where the
// character has none: constant-weight characters and members of weighting sets).
static void build_search_fit_tables() {
    char* himark = ram_high_mark();
    const int n = non_sankoff_chars;
    fit_slot_rec* slots = ram_high_array<fit_slot_rec>(static_cast<uint64_t>(n) + 1);
    for (int s = 0; s < n; ++s) slots[s] = {indcc[s].min_steps, indcc[s].base_steps};
    fit_table_calls.build_fit_tables(slots, n, ntax);
    ram_release_high(himark);
    if (!(xdovodu_stat && multik_is_on)) return;
    double* zero = ram_low_array_zero<double>(static_cast<uint64_t>(search_fit_entries));
    double *fit = nullptr, *diff = nullptr;
    int last = -1;
    for (int s = 0; s < n; ++s) {
        indcc_rec& r = indcc[s];
        r.fit_table = r.fitdiff_table = zero;
        if (r.character < 0) continue;
        if (r.character != last) {
            fit_table_calls.char_fit_tables(&fit, r.character, &diff);
            last = r.character;
        }
        if (fit) {
            r.fit_table = fit;
            r.fitdiff_table = diff;
        }
    }
}

void pack_data(int keep_settings, int no_tree_renumbering) {
    char* himark = ram_high_mark();
    step_lag = 0;
    nform = 0;
    for (int k = 0; k < PC_NUM; ++k) *arpacnc[k] = 0;
    continuous_step_lag = 0;
    num_cont = true_num_cont = 0;
    skip_set_all_charcodes = 0;
    weights_scaled = 0;
    store_individual_weights = 0;
    nc2cells = nc4cells = nc8cells = 0;

    if (keep_settings <= 0)
        refresh_charcodes_active_taxa();
    else
        hold_scoring_minmax();
    check_userdef_weighting_valid();
    pack_list = pack_list_end = ram_high_array<pack_rec>(static_cast<uint64_t>(nc) + 1);
    complex_calls.links_rebuild();
    if (keep_settings == 0) mark_uninformative_states();

    classify_all();
    if (user_wants_ands)
        for (pack_rec* e = pack_list; e < pack_list_end; ++e)
            if (e->cls >= PC_SAN16) {
                restore_char_weights();
                error_exit("Sorry, \"bbreak:inters\" is invalid for Sankoff/continuous characters");
            }

    bool classes = choose_weight_scheme(pack_list_end, character_weight);
    packing_64bit = use_alt_bit_searches && uniform_weights && !dovodu;
    if (!classes) {
        move_leftovers();
        count_words();
    }
    packing_with_classes = classes;
    pad_packed_blocks(INT_MAX, INT_MAX);
    pack_matrix(keep_settings == 0);
    if (dovodu && xdovodu_stat && multik_is_on) scan_min_steps_all();
    ram_release_high(himark);
    pack_list = pack_list_end = nullptr;

    set_word_ends();
    if (uniform_weights && !dovodu && common_weight != 1) {
        store_individual_weights = 1;
        uniform_weights = 0;
    }
    alloc_search_buffers();
    // Landmark configurations are not packed: their points get search records of their own.
    if (actlandnc) landmark_pass_calls.search_prepare();
    // Complexes of linked characters are packed after the node tables, whose sizes their own
    // tables follow; a sector packed by a slave has none. Without complexes (links not
    // allowed) the check only forgets the last search's tables, whose rows went back to the
    // arena.
    if (!slave_in_sector()) {
        keep_charcodes_scope keep;
        complex_calls.check_rules_before_search();
    }
    if (dovodu) {
        build_search_fit_tables();
        continuous_step_lag = 0;
        step_lag = 0;
        uniform_weights = 0;
        store_individual_weights = 1;
    } else if (!slave_in_sector()) {
        // Only counters under implied weighting carry the offset.
        clear_steps_offset();
    }
    if (!keep_settings && !no_tree_renumbering) pack_trees();
    select_optimizer();
    size_sector_buffer();
    if (allow_extra_sch_mem) {
        uint64_t used = static_cast<uint64_t>(ram_low_mark() - reinterpret_cast<char*>(gotopack));
        if (used && ram_free_bytes() * 100 / used < 5)
            warn_printf("Free memory is low (below 5%% of search memory).\nYou may run out of "
                        "memory during the search.\n");
    }
    restore_char_weights();
    // Auto-weighted optimization reads the matrix itself, in the packed numbering.
    weighting_calls.autowt_setup(1);
}

void pack_data_and_trees() {
    if (!ram_tag_holds_lock(&schtag)) {
        ram_unlock(&opttag);
        pack_data(0, 0);
        ram_lock(&schtag);
    } else {
        pack_trees();
    }
    landmark_pass_calls.start_search_threads();
}

}  // namespace zem
