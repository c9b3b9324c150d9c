// The writer of the packed form: packed numbering, the terminals' rows, the slot records and
// weight words, and the fields of every character laid into the rows. Called only by pack_data
// once the classes and word counts are settled; no output but the progress line.
#include "engine/pack_internal.h"

#include "data/cstree_codes.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/kernels.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/run_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <vector>

namespace zem {

int totnc = 0, alloc_slots = 0;
int num_packed_chars = 0, non_sankoff_chars = 0, belowsan = 0;
indcc_rec* indcc = nullptr;
uint32_t* globwts = nullptr;
node_sets_rec* pembas = nullptr;
node_sets_rec* pem = nullptr;
node_sets_rec *spem16 = nullptr, *xpem32 = nullptr, *spemsan16 = nullptr, *xpemsan32 = nullptr;
cost_rows_rec* costmat = nullptr;
int32_t* tbrbufsteps = nullptr;
int32_t* conttbrbufsteps = nullptr;
int packing_with_classes = 0;

static int ceil_div(int a, int b) { return (a + b - 1) / b; }

// ---------------------------------------------------------------------------------------
// Reading the layout back

int slot_class(int slot) {
    int first = 0;
    int words[PC_NUM] = {
        nc2cells, nc4cells, nc8cells, ceil_div(nc16, 2), nc32, ceil_div(ncsan16, 2), ncsan32};
    for (int k = 0; k < PC_NUM; ++k) {
        int slots = words[k] * arnumflds[k];
        if (slot < first + slots) return k;
        first += slots;
    }
    return -1;
}

uint32_t packed_field(const uint32_t* row, int slot) {
    int word = 0;
    int words[PC_NUM] = {
        nc2cells, nc4cells, nc8cells, ceil_div(nc16, 2), nc32, ceil_div(ncsan16, 2), ncsan32};
    for (int k = 0; k < PC_NUM; ++k) {
        int slots = words[k] * arnumflds[k];
        if (slot < slots) {
            int w = word + slot / arnumflds[k];
            int bit = (slot % arnumflds[k]) * arfldsz[k];
            return (row[w] >> bit) & armiss[k];
        }
        slot -= slots;
        word += words[k];
    }
    return 0;
}

int sankoff_index_of_slot(int slot) {
    int s = slot - belowsan;
    if (ncsan16 % 2 && s > ncsan16) --s;
    return s;
}

void set_block_pem_pointers() {
    auto shifted = [](node_sets_rec*& table, int words, int shift, bool sankoff16) {
        if (!words) {
            table = nullptr;
            return;
        }
        if (!table) table = ram_low_array<node_sets_rec>(static_cast<uint64_t>(hinod));
        for (int n = 0; n < hinod; ++n) {
            for (int s = 0; s < 5; ++s)
                table[n].set[s] = pem[n].set[s] ? pem[n].set[s] + shift : nullptr;
            if (sankoff16 && !have_asymmetric) table[n].set[4] = table[n].set[3];
        }
    };
    shifted(spem16, nc16, nc8, false);
    shifted(xpem32, nc32, type32shift, false);
    shifted(spemsan16, ncsan16, san16shift, true);
    shifted(xpemsan32, ncsan32, san32shift, false);
}

// ---------------------------------------------------------------------------------------
// Codes

int cstree_codes_all(uint32_t present, int character, int fields) {
    const char_code_rec& cc = charcodes[character];
    for (uint32_t& c : con_cha) c = 0;
    if (!present) return 1;
    int lo = std::countr_zero(present), hi = 31 - std::countl_zero(present);
    if (cc.sankoff && cc.state_tree) {
        int branches = 0;
        cstree_binary_codes(&cc, &branches);
        return branches;
    }
    if (cc.sankoff) {
        int ns = static_cast<int>(cc.num_states);
        for (int j = 0; j < ns && j < 32; ++j) con_cha[j] = 1u << j;
        return 1;
    }
    if (cc.additive) {
        int d = 0;
        for (int j = lo; j <= hi; ++j) {
            d = j - lo;
            con_cha[j] = static_cast<uint32_t>(fields - d);
        }
        return d;
    }
    uint32_t code = 1;
    for (int j = 0; j < 32; ++j)
        if ((present >> j) & 1u) {
            con_cha[j] = code;
            code <<= 1;
        }
    return 1;
}

// ---------------------------------------------------------------------------------------
// One character into the rows

// Writes value v into field f counted from (w, b) of a class of the given width.
static void put_field(uint32_t* row, int w, int b, int f, int width, uint32_t v) {
    int pos = b + f * width;
    row[w + pos / 32] |= v << (pos % 32);
}
static void clear_field(uint32_t* row, int w, int b, int f, int width, uint32_t all) {
    int pos = b + f * width;
    row[w + pos / 32] &= ~(all << (pos % 32));
}

static int32_t* sankoff_terminal_row(int t, int idx, int states) {
    int32_t*& r = costmat[t].row[0][idx];
    if (!r) r = ram_low_array<int32_t>(static_cast<uint64_t>(states > 0 ? states : 1));
    return r;
}

// The weighting code of a character under extended implied weighting (0 weighted by its
// own concavity); -1 when extended implied weighting is not in force.
static int32_t extended_weighting_code(int ch) {
    if (!(xdovodu_stat && dovodu)) return -1;
    if (xdovodu_fixwt_user && xdovodu_fixwt_user[ch]) return XIW_CODE_FIXED;
    if (xdovodu_isinset_true && xdovodu_isinset_true[ch] >= 0)
        return XIW_CODE_MEMBER | xdovodu_isinset_true[ch];
    return 0;
}

// Extended implied weighting: the weighting sets matched to the active characters, their
// sizes, ranges and base values, the concavities, and (user weighting function) the sets' own
// fit tables; without it no set is packed.
static void prepare_packed_sets() {
    if (!(xdovodu_stat && dovodu)) {
        xdovodu_numpacksets = 0;
        return;
    }
    {
        // Recomputing the concavities packs the complexes again; the settings must stay those
        // the fields were counted with, uninformative states left out.
        keep_charcodes_scope keep;
        weighting_calls.prepare_weighting_sets(1);
    }
    if (xdovodu_numpacksets > 268435455)
        error_exit("Sorry, cannot run searches with more than", "268435455", "active weight sets");
    if (xdovodu_numpacksets && userdef_weighting_func) weighting_calls.extrapolate_sets();
}

static void pack_terminal_sets(const pack_rec& e, int w, int b, int s) {
    const int k = e.cls, c = e.copies, ch = e.character;
    const int width = arfldsz[k];
    char_code_rec& cc = charcodes[ch];
    const uint32_t present = cc.states_present;
    const int npresent = std::popcount(present);

    // A Sankoff character packed as nonadditive (every change among its present states costs
    // the same, which the classification marks with sankoff 2, a state tree among them), and an
    // additive one whose present states are two adjacent ones, take the nonadditive codes.
    // Under implied weights a state tree marked so but with a cheaper change (no unit cost)
    // stays a state tree with its fields.
    uint8_t keep_add = cc.additive, keep_san = cc.sankoff;
    const int span = npresent ? (31 - std::countl_zero(present)) - std::countr_zero(present) : 0;
    const bool uniform_state_tree = cc.sankoff == 2 && (!dovodu || e.unit_cost);
    bool as_nonadd = (cc.sankoff && k < PC_SAN16 && (!cc.state_tree || uniform_state_tree)) ||
                     (cc.additive && !cc.sankoff && span <= 1);
    // Uninformative states of an additive character move to the nearest present state, also
    // when its two adjacent states take nonadditive codes.
    const bool additive_cells = keep_add && !keep_san;
    if (as_nonadd) cc.additive = cc.sankoff = 0;
    const int B = cstree_codes_all(present, ch, e.fields);
    const bool additive = cc.additive && !cc.sankoff;
    const bool state_tree = cc.sankoff && cc.state_tree && k < PC_SAN16;
    if (as_nonadd) {
        cc.additive = keep_add;
        cc.sankoff = keep_san ? 1 : 0;
    }
    const int nfields = state_tree || additive ? B : 1;
    const int all_fields = c * nfields;

    // Slot records.
    int32_t minsteps = cc.min_steps;
    if (k == PC_2BIT) {
        minsteps = 1;
        if (e.unit_cost) minsteps = cc.min_steps / e.unit_cost;
        if (ss_recurse_level || slave_in_sector()) minsteps = cc.min_steps;
    } else if (k <= PC_8BIT) {
        // A field of an additive character or of a state tree is one branch between states:
        // it changes at least once.
        minsteps = additive || state_tree ? 1 : cc.min_steps;
        if (e.unit_cost) minsteps = cc.min_steps / e.unit_cost;
    }
    const int records = k <= PC_8BIT ? all_fields : 1;
    const int32_t set_code = extended_weighting_code(ch);
    double concavity = 0, ratio = 0;
    if (set_code >= 0 && multik_is_on) {
        concavity = multik_userk && multik_userk[ch] > 0 ? multik_userk[ch] : konk;
        ratio = (concavity + 1) / (konk + 1);
    }
    for (int r = 0; r < records; ++r) {
        indcc_rec& rec = indcc[s + r];
        rec.character = ch;
        rec.base_steps = static_cast<int32_t>(cc.internal_steps);
        rec.weight = k <= PC_8BIT ? e.weight : static_cast<int32_t>(cc.weight);
        rec.min_steps = minsteps;
        rec.set_code = set_code > 0 ? set_code : 0;
        rec.concavity = concavity;
        rec.concavity_ratio = ratio;
        // A character weighted by its own concavity keeps its maximum beside its minimum.
        rec.max_steps = set_code == 0 && multik_is_on ? cc.max_steps : 0;
        if (k >= PC_16BIT) {
            rec.states = static_cast<uint8_t>(cc.num_states);
            if (k >= PC_SAN16) {
                rec.costs = cc.costs;
                rec.cost_stride = maxstate;
                rec.asymmetric = cc.asymmetric;
                rec.ancestral = cc.asymmetric ? cc.ancestral : 0;
                if (cc.asymmetric) have_asymmetric = 1;
                if (set_code <= 0) rec.set_code = static_cast<int32_t>(cc.least_cost);
            }
        }
    }
    // A set member counted in units of a uniform cost adds that many cost units per step to
    // its set's homoplasy, as the unpacked scores count it.
    if (xiw_member(set_code) && e.unit_cost)
        indcc[s].weight = e.unit_cost * static_cast<int32_t>(cc.weight);
    if (k <= PC_8BIT) {
        int last = w + (b + all_fields * width - 1) / 32;
        for (int x = w; x <= last; ++x) globwts[x] = static_cast<uint32_t>(e.weight);
    }

    // The terminals.
    int removed_singletons = 0;
    int removed_steps = 0;  // the steps of removed extreme states of an additive character
    const int idx = num_sankoff_chars;
    // Per field of an additive character or a state tree: the values some taxon is sure to
    // hold (1 the lower, 2 the upper). A field no taxon is sure to hold both values of never
    // changes on any tree (the polymorphic cells take the value of the others).
    std::vector<uint8_t> sure_values(additive || state_tree ? all_fields : 0, 0);
    std::vector<uint8_t> taxon_values(sure_values.size(), 0);
    const int ncodes = k >= PC_16BIT ? static_cast<int>(cc.num_states)
                                     : (present ? 32 - std::countl_zero(present) : 0);
    const uint32_t all = armiss[k];
    for (int t = 0; t < ntax; ++t) {
        uint32_t* row = pembas[t].set[0];
        const int taxon = backfrompack[t];
        uint32_t cell = cell_at(taxon, ch);
        bool missing = cell == MISSING;
        uint32_t u = missing ? 0 : cell & static_cast<uint32_t>(uninf_states[ch]);
        if (u) {
            if (!additive_cells && !state_tree) {
                cell &= ~u;
                if (!cell) {
                    missing = true;
                    step_lag += static_cast<int32_t>(cc.weight);
                    ++removed_singletons;
                }
            } else if (additive_cells) {
                // The states the cell keeps: an additive cell is a range, so one that reaches
                // past the removed extreme also holds the nearest present state, at no extra
                // step, whether or not that state is informative.
                uint32_t i = cell & present;
                int removed = 0;
                if (u >= present) {
                    int h = 31 - std::countl_zero(present);
                    if (!i) removed = std::countr_zero(u) - h;
                    cell = (1u << h) | i;
                } else {
                    int l = std::countr_zero(present);
                    if (!i) removed = l - (31 - std::countl_zero(u));
                    cell = (1u << l) | i;
                }
                step_lag += static_cast<int32_t>(cc.weight) * removed;
                removed_steps += removed;
                if (cell == MISSING) missing = true;
            }
        }
        if (k >= PC_SAN16) {
            int32_t* cr = sankoff_terminal_row(t, idx, ncodes);
            for (int j = 0; j < ncodes; ++j) {
                if (ss_recurse_level || slave_in_sector())
                    cr[j] = static_cast<int32_t>(cost_matrix[ch][taxon * maxstate + j]);
                else
                    cr[j] = missing              ? 0
                            : ((cell >> j) & 1u) ? 0
                                                 : static_cast<int32_t>(impossible_cost);
            }
        }
        if (missing) continue;
        uint32_t held = cell;
        if (ncodes < 32) held &= (1u << ncodes) - 1;
        if (!additive && !state_tree) {
            uint32_t bits = 0;
            for (uint32_t m = held; m; m &= m - 1) bits |= con_cha[std::countr_zero(m)];
            if (!bits) continue;  // nothing the character codes: left as missing
            for (int f = 0; f < c; ++f) {
                clear_field(row, w, b, f, width, all);
                put_field(row, w, b, f, width, bits);
            }
            continue;
        }
        for (int f = 0; f < all_fields; ++f) clear_field(row, w, b, f, width, all);
        std::fill(taxon_values.begin(), taxon_values.end(), 0);
        for (uint32_t m = held; m; m &= m - 1) {
            int j = std::countr_zero(m);
            if (additive) {
                int v = static_cast<int>(con_cha[j]);
                for (int f = 0; f < all_fields; ++f) {
                    const uint32_t x = f < c * v ? 0x1u : 0x2u;
                    put_field(row, w, b, f, width, x);
                    taxon_values[f] |= static_cast<uint8_t>(x);
                }
            } else {
                for (int cp = 0; cp < c; ++cp)
                    for (int t2 = 0; t2 < B; ++t2) {
                        const uint32_t x = ((con_cha[j] >> t2) & 1u) ? 0x2u : 0x1u;
                        put_field(row, w, b, cp * B + t2, width, x);
                        taxon_values[cp * B + t2] |= static_cast<uint8_t>(x);
                    }
            }
        }
        // A field is sure for a taxon when the cell holds one of its two values only.
        for (int f = 0; f < all_fields; ++f)
            if (taxon_values[f] == 0x1u || taxon_values[f] == 0x2u) sure_values[f] |= taxon_values[f];
    }
    if (k >= PC_SAN16) ++num_sankoff_chars;
    if (k == PC_4BIT || k == PC_8BIT || k == PC_16BIT || k == PC_32BIT) {
        // The steps kept apart for removed states are no part of what the fields count.
        const int32_t kept = cc.min_steps - removed_singletons - removed_steps;
        int32_t m = additive || state_tree ? 1 : kept;
        if (e.unit_cost) m = kept / e.unit_cost;
        for (int r = 0; r < records; ++r) indcc[s + r].min_steps = m;
    }
    // A field that never changes has no step to make: its minimum is none, so that the
    // fields' minima add up to the character's (a weighting set sums them, below 0 as well).
    if ((additive || state_tree) && k <= PC_8BIT && !e.unit_cost && !ss_recurse_level &&
        !slave_in_sector())
        for (int r = 0; r < records && r < all_fields; ++r)
            if (sure_values[r] != 0x3u && indcc[s + r].min_steps == 1) indcc[s + r].min_steps = 0;
}

// ---------------------------------------------------------------------------------------
// pack_matrix

static void number_packed_nodes() {
    gotopack = ram_low_array<int>(static_cast<uint64_t>(nodz) + 1);
    backfrompack = ram_low_array<int>(static_cast<uint64_t>(nodz) + 1);
    for (int i = 0; i <= nodz; ++i) gotopack[i] = backfrompack[i] = -1;
    int n = 0;
    gotopack[outgroup] = n;
    backfrompack[n++] = outgroup;
    for (int t = 0; t < nt; ++t) {
        if (t == outgroup || taxact[t] <= 0) continue;
        gotopack[t] = n;
        backfrompack[n++] = t;
    }
    ntax = realntax = n;
    hinod = 2 * ntax - 1;
    for (int i = nt; i <= nodz; ++i) {
        gotopack[i] = ntax + (i - nt);
        if (ntax + (i - nt) <= nodz) backfrompack[ntax + (i - nt)] = i;
    }
}

static void count_slots() {
    alloc_cells = char_cells;
    non_sankoff_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32;
    totnc = non_sankoff_chars + ncsan16 + ncsan16 % 2 + ncsan32;
    alloc_slots = totnc;
    if (mem_slack_for_sectors > 0) {
        int p = mem_slack_for_sectors;
        totnc += totnc * p / 100;
        char_cells = char_cells ? char_cells + char_cells * p / 100 : 1 + p / 100;
    }
}

// Where each entry goes when the classes are laid out one after another.
static void lay_out_by_class(entry_writer write, int show_progress) {
    int first_word[PC_NUM], first_slot[PC_NUM], placed[PC_NUM] = {};
    int word = 0, slot = 0;
    for (int k = 0; k < PC_NUM; ++k) {
        first_word[k] = word;
        first_slot[k] = slot;
        int words = ceil_div(*arpacnc[k], arnumflds[k]);
        word += words;
        slot += words * arnumflds[k];
    }
    int done = 0, total = nform;
    for (pack_rec* e = pack_list; e < pack_list_end; ++e) {
        if (show_progress) report_progress(done++, total, "Packing data");
        int k = e->cls, f = placed[k];
        write(*e, first_word[k] + f / arnumflds[k], (f % arnumflds[k]) * arfldsz[k],
              first_slot[k] + f);
        placed[k] += e->fields * e->copies;
    }
}

// Weight classes: every weight of a packed class starts a fresh word.
static void lay_out_by_weight(entry_writer write, int show_progress) {
    int w = 0, b = 0, s = 0, done = 0, total = nform;
    const int class_words[3] = {nc2cells, nc4cells, nc8cells};
    for (int k = 0; k <= PC_8BIT; ++k) {
        const weight_class_list& l = ar_wtclass[k];
        const int width = arfldsz[k];
        const int first_word = w;
        for (int wi = 0; wi < l.num; ++wi) {
            for (pack_rec* e = pack_list; e < pack_list_end; ++e) {
                if (e->cls != k || e->weight != l.weights[wi]) continue;
                if (show_progress) report_progress(done++, total, "Packing data");
                write(*e, w, b, s);
                int n = e->copies * e->fields;
                s += n;
                b += n * width;
                w += b / 32;
                b %= 32;
            }
            if (b) {
                ++w;
                s += (32 - b) / width;
                b = 0;
            }
        }
        // Pad words close the block when it was padded to whole word groups.
        if (w - first_word < class_words[k]) {
            s += (class_words[k] - (w - first_word)) * arnumflds[k];
            w = first_word + class_words[k];
        }
    }
    for (int k = PC_16BIT; k < PC_NUM; ++k) {
        for (pack_rec* e = pack_list; e < pack_list_end; ++e) {
            if (e->cls != k) continue;
            if (show_progress) report_progress(done++, total, "Packing data");
            write(*e, w, b, s);
            ++s;
            b += arfldsz[k];
            w += b / 32;
            b %= 32;
        }
        if (b) {
            ++w;
            ++s;
            b = 0;
        }
    }
}

void pack_matrix(int show_progress) {
    number_packed_nodes();
    const int stride = row_stride(char_cells);
    pembas = ram_low_array_zero<node_sets_rec>(static_cast<uint64_t>(nodz));
    uint32_t* rows = packed_rows_ff(static_cast<uint64_t>(ntax) * stride);
    for (int t = 0; t < ntax; ++t) pembas[t].set[0] = rows + static_cast<uint64_t>(t) * stride;

    count_slots();
    prepare_packed_sets();
    num_packed_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells;
    belowsan = non_sankoff_chars;

    indcc = ram_low_array_zero<indcc_rec>(static_cast<uint64_t>(totnc));
    for (int s = 0; s < totnc; ++s) indcc[s].character = -1;
    tbrbufsteps = ram_low_array_zero<int32_t>(static_cast<uint64_t>(totnc));
    conttbrbufsteps =
        num_cont ? ram_low_array_zero<int32_t>(static_cast<uint64_t>(num_cont)) : nullptr;
    globwts = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(char_cells));

    costmat = nullptr;
    if (ncsan16 || ncsan32) {
        costmat = ram_low_array_zero<cost_rows_rec>(static_cast<uint64_t>(nodz));
        for (int t = 0; t < ntax; ++t)
            costmat[t].row[0] =
                ram_low_array_zero<int32_t*>(static_cast<uint64_t>(ncsan16 + ncsan32));
    }
    num_sankoff_chars = 0;
    lay_out_entries(pack_terminal_sets, show_progress);
    if (show_progress) clear_progress_line();
}

void lay_out_entries(entry_writer write, int show_progress) {
    if (packing_with_classes)
        lay_out_by_weight(write, show_progress);
    else
        lay_out_by_class(write, show_progress);
}

}  // namespace zem
