// The group characters of a tree, and scores on them: the field block of full optimization is
// swapped for the group set for the time of one score, with implied weighting, complexes and
// continuous characters off, and put back afterwards (also when an error ends the score).
#include "engine/complex_state.h"
#include "engine/group_scores.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/weight_fields_state.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "trees/treebuf_state.h"
#include <algorithm>

namespace zem {

int isteomax = 0;
uint32_t** group_rows = nullptr;
uint32_t** group_node_rows = nullptr;
uint32_t* group_node_ints = nullptr;
int32_t* group_field_steps = nullptr;
int32_t* group_field_char = nullptr;
int group_nchars = 0;
int group_words = 0;
int group_maxsteps = 0;
char_code_rec* dummy_charcodes = nullptr;

namespace {

// The group set in place of the data's field block and characters while it lives.
class group_set_swap {
public:
    group_set_swap()
        : rows_(bin_rows), node_rows_(bin_node_rows), levels_(fullopt_levels),
          field_char_(bin_field_char), field_steps_(bin_field_steps), codes_(charcodes),
          words2_(bin_words2), words4_(bin_words4), nfields_(bin_nfields),
          fields2_(bin_fields2_used), fields_used_(bin_fields_used), nc_(nc),
          continuous_(num_continuous_chars), landmarks_(actlandnc), complexes_(inappnucs),
          vodu_(dovodu) {
        bin_rows = group_rows;
        bin_node_rows = group_node_rows;
        fullopt_levels = group_node_ints;
        bin_field_char = group_field_char;
        bin_field_steps = group_field_steps;
        charcodes = dummy_charcodes;
        bin_words2 = group_words;
        bin_words4 = 0;
        // Only the group characters' own fields count: padding would score one step each.
        bin_nfields = group_nchars;
        bin_fields2_used = group_nchars;
        bin_fields_used = 16 * group_words;
        nc = group_nchars;
        num_continuous_chars = 0;
        // The group characters are discrete: no landmark check of the tree's taxa either.
        actlandnc = 0;
        inappnucs = 0;
        dovodu = 0;
    }
    ~group_set_swap() {
        bin_rows = rows_;
        bin_node_rows = node_rows_;
        fullopt_levels = levels_;
        bin_field_char = field_char_;
        bin_field_steps = field_steps_;
        charcodes = codes_;
        bin_words2 = words2_;
        bin_words4 = words4_;
        bin_nfields = nfields_;
        bin_fields2_used = fields2_;
        bin_fields_used = fields_used_;
        nc = nc_;
        num_continuous_chars = continuous_;
        actlandnc = landmarks_;
        inappnucs = complexes_;
        dovodu = vodu_;
    }
    group_set_swap(const group_set_swap&) = delete;
    group_set_swap& operator=(const group_set_swap&) = delete;

private:
    uint32_t** rows_;
    uint32_t** node_rows_;
    uint32_t* levels_;
    int32_t* field_char_;
    int32_t* field_steps_;
    char_code_rec* codes_;
    int words2_, words4_, nfields_, fields2_, fields_used_, nc_, continuous_, landmarks_;
    int32_t complexes_;
    unsigned char vodu_;
};

void put_group_value(int t, int g, uint32_t value) {
    uint32_t& word = group_rows[t][g / 16];
    int shift = 2 * (g % 16);
    word = (word & ~(3u << shift)) | (value << shift);
}

// The largest length of a pectinate tree of n taxa on its own groups.
double pectinate_group_maximum(int n) { return n <= 3 ? 3.0 : static_cast<double>(n * n / 4 + 1); }

}  // namespace

void tree_groups_as_chars(anc_vector_rec tree, const uint8_t* exclude) {
    int nodes = tree[nt];
    int bound = std::max(0, nodes - nt - 1);
    int bound_words = (bound + 15) / 16;
    group_rows = ram_rows_of<uint32_t>(2 * nt, bound_words);
    for (int t = 0; t < nt; ++t) std::fill_n(group_rows[t], bound_words, 0xFFFFFFFFu);
    dummy_charcodes = ram_low_array_zero<char_code_rec>(static_cast<uint64_t>(bound) + 1);

    // ladd[v]: the present, counted taxa below v.
    auto counted = [&](int t) { return tree[t] != 0 && !(exclude && exclude[t]); };
    for (int v = nt; v < nodes; ++v) ladd[v] = 0;
    for (int t = 0; t < nt; ++t) {
        if (!counted(t)) continue;
        for (int a = tree[t];; a = tree[a]) {
            ++ladd[a];
            if (a == nt) break;
        }
    }

    int made = 0, maxsteps = 0;
    int all = ladd[nt];
    for (int v = nt + 1; v < nodes; ++v) {
        int inside = ladd[v];
        // A node that adds no taxon to its ancestor's group makes no character; nor does one
        // with fewer than two taxa not left out, which would be no group at all.
        if (inside == ladd[tree[v]] || inside < 2) continue;
        for (int t = 0; t < nt; ++t) {
            if (!counted(t)) continue;
            int a = tree[t];
            while (a != v && a != nt && ladd[a] <= inside) a = tree[a];
            put_group_value(t, made, a == v ? 2u : 1u);
        }
        int steps = std::min(all - inside + 1, inside);
        maxsteps += steps;
        char_code_rec& cc = dummy_charcodes[made];
        cc.weight = 1;
        cc.type = 1;
        cc.active = 1;
        cc.two_state = 1;
        cc.states_present = 3;
        cc.num_states = cc.state_span = 2;
        cc.min_steps = 1;
        cc.max_steps = steps;
        cc.variable = steps > 1;
        cc.fit_flags[fit_flag_coded] = 1;
        ++made;
    }
    group_nchars = made;
    group_words = (made + 15) / 16;
    group_maxsteps = maxsteps;
    int fields = 16 * group_words;
    group_field_steps = ram_low_array_zero<int32_t>(static_cast<uint64_t>(fields) + 1);
    group_field_char = ram_low_array_zero<int32_t>(static_cast<uint64_t>(fields) + 1);
    for (int f = 0; f < made; ++f) group_field_char[f] = f;
    group_node_ints = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nt) + 2);
    group_node_rows = ram_low_array_zero<uint32_t*>(2 * static_cast<uint64_t>(nt));
    uint32_t** unions = ram_rows_of<uint32_t>(nt, group_words, true);
    for (int n = 0; n < nt; ++n) group_node_rows[nt + n] = unions[n];
}

double group_char_score_one(int32_t* tree) {
    group_set_swap swap;
    full_tree_score(tree);
    // The root correction and the sum, a field without steps counting one.
    return binary_fields_length();
}

double score_group_chars(int32_t* tree) {
    double s = group_char_score_one(tree);
    double g = group_maxsteps, m = group_nchars;
    if (g == m) return -1.0;  // no group can take more than its one step: no value
    return (g - s) / (g - m);
}

double tree_pair_group_score(int32_t* a, int32_t* b, const uint8_t* excluded) {
    char* mark = ram_low_mark();
    tree_groups_as_chars(a, excluded);
    double m_a = group_nchars, g_a = group_maxsteps;
    double s_ab = group_char_score_one(b);
    tree_groups_as_chars(b, excluded);
    double m_b = group_nchars, g_b = group_maxsteps;
    double total = g_a + g_b;
    if (isteomax) {
        // A pectinate tree of the taxa a's characters were built on: left-out taxa are none.
        int n = 0;
        for (int t = 0; t < nt; ++t) n += a[t] > 0 && !(excluded && excluded[t]);
        total = 2 * pectinate_group_maximum(n);
    }
    double s_ba = group_char_score_one(a);
    ram_release_low(mark);
    double den = total - (m_a + m_b);
    if (den == 0) return -1.0;
    return (total - (s_ab + s_ba)) / den;
}

}  // namespace zem
