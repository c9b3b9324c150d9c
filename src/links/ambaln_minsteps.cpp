// The minimum steps of the sets of ambiguous homology of a complex: every alignment ("frame")
// of the groups of each later level with base groups is tried; for each, the data of the
// aligned groups are merged into the base characters, the minimum steps of the base
// characters and the costs of the parts changing type are counted, and the smallest values
// over the frames make the bound.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <climits>
#include <vector>

namespace zem {

// Finds the least cost of the sets met in a complex by trying the alignments of their later-level
// groups with the base groups. complex_ambaln_min_cost collects each set once and hands it to
// ambaln_set_min_cost, which prepares a frame_search and starts the recursive frame_search_level;
// a finished frame is scored by frame_cost. Scoring writes merged cells into the shared matrix and
// takes them out again, so nothing else may read the matrix meanwhile. ambaln_fitting_states fills
// charinappinOG and some_IG_is_all_inap, which frame_cost reads, so their values must belong to
// the complex being costed.
std::vector<uint8_t> charinappinOG;
int OG_is_all_inap = 0, some_IG_is_all_inap = 0;
int64_t ambaln_frames_evaluated = 0;

namespace {

// The state of one search over one set. gframe, ispaired and curslev change on the way down the
// recursion and are put back on the way up, so that sibling placements start from the same
// position.
struct frame_search {
    ambaln_set_rec* galn = nullptr;
    std::vector<int8_t> gframe;     // [level][base group]: the group aligned, -1 none
    std::vector<uint8_t> ispaired;  // [level][group]: placed in the frame
    // Per level, bit 1 says that the outgroup is scored in some character of the level, and bit 2
    // that some counted taxon is.
    std::vector<uint8_t> levelinOGIG;
    // Filled when the set has parts_inapp; left empty otherwise, and frame_cost then skips the
    // test.
    std::vector<uint8_t> allinapp_at_base;
    int curslev = 0;
    int64_t thischarmin = 0, thishommin = 0;
    // The two minima are kept apart and may come from different frames: frames costing 5 + 2 and 4
    // + 4 leave 4 and 2, whose sum 6 stays below the best single frame, 7. INT_MAX still in place
    // shows that no frame was completed.
    int64_t globcharmin = INT_MAX, globhommin = INT_MAX;
    const int32_t* gmaco = nullptr;
    int og = 0;
    int G0 = 0;

    int8_t& frame(int l, int b) { return gframe[static_cast<size_t>(l * G0 + b)]; }
    uint8_t& paired(int l, int g) { return ispaired[static_cast<size_t>(l * 32 + g)]; }
};

bool frame_unscored(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

bool frame_taxon_counts(int t) {
    return !(check_only_active_taxa || pack_for_a_search) || taxact[t];
}

int frame_member(const ambaln_set_rec& s, int l, int g, int p) {
    return s.members[l][g * s.group_size + p];
}

// The cost of a missing part: a base character's weight, times its minimum steps when it is
// additive or its member cost when it is Sankoff.
int64_t missing_part_unit(frame_search& f) {
    // The first character of the first base group stands for every missing part, so the charge
    // does not depend on which base group lacks one. Its min_steps comes from the merged cells:
    // weight 3 and 2 additive steps give 6.
    const int c = frame_member(*f.galn, 0, 0, 0);
    const char_code_rec& cc = charcodes[c];
    int64_t unit = cc.weight;
    if (cc.sankoff && f.gmaco && ismembnum && ismembnum[c] >= 0)
        unit *= f.gmaco[ismembnum[c]];
    else if (cc.additive)
        unit *= cc.min_steps;
    return unit;
}

// Scores the frame now in f, leaving the result in thischarmin and thishommin. The merged cells
// have to stay in the matrix until calc_minmax_one has counted their steps; the values saved in
// changed then go back, and the caller finds the matrix as it was.
void frame_cost(frame_search& f) {
    ambaln_set_rec& s = *f.galn;
    const int L = s.levels, size = s.group_size;
    struct change {
        int t, c;
        uint32_t value;
    };
    std::vector<change> changed;
    for (int t = 0; t < nt; ++t) {
        for (int b = 0; b < f.G0; ++b) {
            // A scored first character means that the taxon has base data here already, and
            // merging for this taxon stops rather than overwrite them.
            if (!frame_unscored(cell_at(t, frame_member(s, 0, b, 0)))) break;
            for (int l = 1; l < L; ++l) {
                const int g = f.frame(l, b);
                if (g < 0) continue;
                bool scored = false;
                for (int p = 0; p < size && !scored; ++p)
                    scored = !frame_unscored(cell_at(t, frame_member(s, l, g, p)));
                if (!scored) continue;
                for (int p = 0; p < size; ++p) {
                    const int from = frame_member(s, l, g, p), to = frame_member(s, 0, b, p);
                    if (jaking && !charcodes[from].weight) continue;
                    changed.push_back({t, to, cell_at(t, to)});
                    set_cell_at(t, to, cell_at(t, from));
                }
                // The lowest later level with data in its aligned group supplies the base cells;
                // going on to another level could overwrite what was just copied.
                break;
            }
        }
    }
    f.thischarmin = f.thishommin = 0;
    for (int i = 0; i < f.G0 * size; ++i) {
        const int c = s.members[0][i];
        calc_minmax_one(c);
        f.thischarmin += static_cast<int64_t>(charcodes[c].min_steps) * charcodes[c].weight;
    }
    for (int i = 0; i < f.G0 * size; ++i) {
        const int c = s.members[0][i];
        const char_code_rec& cc = charcodes[c];
        // The value 5 picks a character that is absent in the states fitting the outgroup (bit 1
        // without bit 2) and present in some other taxon (bit 4). It is charged on top of its own
        // steps: with weight 3, an additive character of 2 minimum steps adds 6, and one neither
        // additive nor Sankoff adds 3.
        if (!cc.states_present || charinappinOG.empty() || (charinappinOG[c] & 7) != 5) continue;
        int64_t unit = cc.sankoff && f.gmaco && ismembnum && ismembnum[c] >= 0
                           ? f.gmaco[ismembnum[c]]
                       : cc.additive ? cc.min_steps
                                     : 1;
        f.thischarmin += static_cast<int64_t>(cc.weight) * unit;
    }
    std::vector<uint8_t> arising(static_cast<size_t>(f.G0), 0);
    // With no part in the outgroup there is no level to measure changes from, so each level seen
    // in some counted taxon pays for the parts it has, the base level included.
    if (OG_is_all_inap && s.parts_inapp) {
        for (int b = 0; b < f.G0; ++b)
            for (int l = 0; l < L; ++l) {
                if (!(f.levelinOGIG[static_cast<size_t>(l)] & 2)) continue;
                const int g = l == 0 ? b : f.frame(l, b);
                if (g >= 0) f.thishommin += ambaln_part_change_cost(s, l, g, b);
            }
    } else {
        // The reference is the lowest level at which the outgroup is scored, or the base level
        // when it is scored at none.
        int o = 0;
        for (int l = 0; l < L; ++l)
            if (f.levelinOGIG[static_cast<size_t>(l)] & 1) {
                o = l;
                break;
            }
        for (int b = 0; b < f.G0; ++b) {
            const int at_o = o == 0 ? b : f.frame(o, b);
            bool arising_added = false;
            for (int l = 0; l < L; ++l) {
                if (l == o) continue;
                const int g = l == 0 ? b : f.frame(l, b);
                if (g >= 0) {
                    f.thishommin += ambaln_part_change_cost(s, l, g, b);
                } else if (at_o >= 0 && !arising_added) {
                    // The reference level has this part and level l lacks it. The flag goes up
                    // before the two exemptions below, so the matter is settled once per base
                    // group however many levels lack the part; arising records just the parts
                    // really charged.
                    arising_added = true;
                    if (s.parts_inapp && !f.allinapp_at_base.empty() &&
                        f.allinapp_at_base[static_cast<size_t>(b)])
                        continue;
                    if (some_IG_is_all_inap && s.parts_inapp) continue;
                    f.thishommin += ambaln_part_change_cost(s, 0, b, b);
                    arising[static_cast<size_t>(b)] = 1;
                }
            }
        }
    }
    // A base group without a part at a counted level is charged here only when its part's
    // arising was not: the trees pay that once, and charging both raised the least steps
    // above the length of some trees.
    bool counted = false;
    for (int l = L - 1; l >= 1; --l) {
        if (s.groups[l] >= f.G0) continue;
        const uint8_t in = f.levelinOGIG[static_cast<size_t>(l)];
        // A level scored in the outgroup is counted whatever came before; one scored just in other
        // taxa is counted if no level was counted yet. Running downwards gives the highest levels
        // the first claim.
        if (!(in & 1) && (counted || !(in & 2))) continue;
        counted = true;
        for (int b = 0; b < f.G0; ++b)
            if (f.frame(l, b) < 0 && !arising[static_cast<size_t>(b)])
                f.thischarmin += missing_part_unit(f);
    }
    for (size_t i = changed.size(); i-- > 0;)
        set_cell_at(changed[i].t, changed[i].c, changed[i].value);
}

// Places the groups of level curslev from start on, one per recursive call, then moves to the next
// level. Groups go in by ascending number, so an alignment is reached by one path: two groups over
// three base groups give 3 x 2 = 6 frames, not 12. A path that skips a group ends at the count
// check below.
void frame_search_level(frame_search& f, int start) {
    ambaln_set_rec& s = *f.galn;
    const int l = f.curslev;
    if (l == s.levels) {
        ++ambaln_frames_evaluated;
        frame_cost(f);
        if (f.thischarmin < f.globcharmin) f.globcharmin = f.thischarmin;
        if (f.thishommin < f.globhommin) f.globhommin = f.thishommin;
        return;
    }
    if (start > s.groups[l]) return;
    for (int g = start; g < s.groups[l]; ++g) {
        if (f.paired(l, g)) continue;
        f.paired(l, g) = 1;
        const uint32_t allowed = ambaln_allowed(s, l, g);
        for (int b = 0; b < f.G0; ++b) {
            if (f.frame(l, b) >= 0) continue;
            // Bit b of the mask admits base group b, and all ones means no restriction. Mask 5
            // admits base groups 0 and 2 and keeps the group off 1.
            if (allowed != ~0u && !((allowed >> b) & 1u)) continue;
            f.frame(l, b) = static_cast<int8_t>(g);
            frame_search_level(f, g + 1);
            f.frame(l, b) = -1;
        }
        f.paired(l, g) = 0;
    }
    // Every group of the level placed: the next level (in order, for a non-invertible set).
    int entered = 0;
    for (int b = 0; b < f.G0; ++b)
        if (f.frame(l, b) >= 0) ++entered;
    if (entered != s.groups[l]) return;
    // Unmatched base groups are passed over and the others must carry rising group numbers: 0, -1,
    // 1 is kept, while 1, -1, 0 is dropped.
    if (s.invert != 1) {
        int last = -1;
        for (int b = 0; b < f.G0; ++b) {
            const int g = f.frame(l, b);
            if (g < 0) continue;
            if (g < last) return;
            last = g;
        }
    }
    ++f.curslev;
    frame_search_level(f, 0);
    --f.curslev;
}

}  // namespace

namespace {

// Whether recoded state r of complex k fits taxon t, with homolog codes read through the
// state of the base member they are aligned with.
bool state_fits_taxon(const xnuc_rec& x, int r, int t) {
    // A code of 0 or more is the member's own state, -1 and -2 ask for an unscored cell, and -3 or
    // less names a homolog, character -3 - code: -10 is character 7.
    const int32_t* codes = x.member_states[r];
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        const uint32_t cell = cell_at(t, c);
        int32_t code = codes[m];
        if (code >= -1) {
            bool taken = false;
            for (int n = m + 1; n < x.num_members; ++n)
                if (codes[n] <= -3) {
                    taken = -3 - codes[n] == c;
                    break;
                }
            // A base character named by the next homolog code after it has its data in that later
            // member, so its own cell must be unscored although the complex gives it a state.
            if (taken || code == -1) {
                if (!frame_unscored(cell)) return false;
                continue;
            }
            if (!((cell >> ((code & 0x3FFFFFF) % 32)) & 1u)) return false;
        } else if (code == -2) {
            if (!frame_unscored(cell)) return false;
        } else {
            const int h = -3 - code;
            const int hm = ismembnum && h >= 0 && h < nc ? ismembnum[h] : -1;
            const int32_t st = hm >= 0 ? codes[hm] : -1;
            if (st < 0) {
                if (!frame_unscored(cell)) return false;
            } else if (!((cell >> ((st & 0x3FFFFFF) % 32)) & 1u)) {
                return false;
            }
        }
    }
    return true;
}

// Presence depends on the level: a base member is present when it carries a state, a later member
// when it names a homolog.
bool member_present(int32_t code, int level) { return level == 0 ? code >= 0 : code <= -3; }

}  // namespace

// Lists in fitting the states of complex k that the outgroup can take, and in the same pass
// records presence: bit 2 for present and bit 1 for absent in the outgroup, bit 4 for present
// elsewhere. Bits pile up over the fitting states, so 3 means that the outgroup could go either
// way. An outgroup skipped as inactive leaves fitting empty.
void ambaln_fitting_states(int k, std::vector<int>& fitting) {
    const xnuc_rec& x = xnuc[k];
    const int og = outgroup >= 0 && outgroup < nt ? outgroup : 0;
    charinappinOG.assign(static_cast<size_t>(nc), 0);
    some_IG_is_all_inap = 0;
    fitting.clear();
    for (int t = 0; t < nt; ++t) {
        if (check_only_active_taxa && !taxact[t]) continue;
        bool any = false, some_present = false;
        for (int r = 0; r < x.num_states; ++r) {
            if (!state_fits_taxon(x, r, t)) continue;
            any = true;
            if (t == og) fitting.push_back(r);
            for (int m = 0; m < x.num_members; ++m) {
                const int c = x.member_list[m];
                if (!antiambaln || antiambaln[3 * c] < 0) continue;
                const bool present = member_present(x.member_states[r][m], antiambaln[3 * c + 1]);
                if (present) some_present = true;
                if (t == og)
                    charinappinOG[static_cast<size_t>(c)] |= present ? 2 : 1;
                else if (present)
                    charinappinOG[static_cast<size_t>(c)] |= 4;
            }
        }
        // A taxon that fits no state counts as lacking every part, like one whose fitting states
        // hold none.
        if (t != og && (!any || !some_present)) some_IG_is_all_inap = 1;
    }
}

// Returns the smallest character cost plus the smallest homology cost over the admissible
// alignments of s, or 0 when the constraints let no frame through.
int ambaln_set_min_cost(ambaln_set_rec& s, const std::vector<int>& states, int complex,
                        const int32_t* member_costs) {
    frame_search f;
    f.galn = &s;
    f.gmaco = member_costs;
    f.G0 = s.groups[0];
    f.og = outgroup >= 0 && outgroup < nt ? outgroup : 0;
    f.gframe.assign(static_cast<size_t>(s.levels * f.G0), -1);
    f.ispaired.assign(static_cast<size_t>(s.levels * 32), 0);
    f.levelinOGIG.assign(static_cast<size_t>(s.levels), 0);
    if (s.parts_inapp) {
        f.allinapp_at_base.assign(static_cast<size_t>(f.G0), 1);
        for (int b = 0; b < f.G0; ++b)
            for (int p = 0; p < s.group_size; ++p)
                if (charcodes[frame_member(s, 0, b, p)].states_present)
                    f.allinapp_at_base[static_cast<size_t>(b)] = 0;
    }
    // Stays 1 unless one of the listed states gives some ambiguous character a state or a homolog;
    // a negative complex or an empty list therefore leaves it at 1.
    OG_is_all_inap = 1;
    if (complex >= 0) {
        const xnuc_rec& x = xnuc[complex];
        for (int r : states)
            for (int m = 0; m < x.num_members && OG_is_all_inap; ++m) {
                const int c = x.member_list[m];
                if (!ambaln_set_of(c)) continue;
                const int32_t code = x.member_states[r][m];
                if (code >= 0 || code <= -3) OG_is_all_inap = 0;
            }
    }
    for (int l = 0; l < s.levels; ++l)
        for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
            const int c = s.members[l][i];
            if (!frame_unscored(cell_at(f.og, c))) f.levelinOGIG[static_cast<size_t>(l)] |= 1;
            for (int t = 0; t < nt && !(f.levelinOGIG[static_cast<size_t>(l)] & 2); ++t)
                if (frame_taxon_counts(t) && !frame_unscored(cell_at(t, c)))
                    f.levelinOGIG[static_cast<size_t>(l)] |= 2;
        }
    for (int b = 0; b < f.G0; ++b) f.frame(0, b) = static_cast<int8_t>(b);
    f.curslev = 1;
    frame_search_level(f, 0);
    // The steps of the base characters as the matrix has them, not as the last frame merged.
    for (int i = 0; i < f.G0 * s.group_size; ++i) calc_minmax_one(s.members[0][i]);
    if (f.globcharmin == INT_MAX || f.globhommin == INT_MAX) return 0;
    return static_cast<int>(f.globcharmin + f.globhommin);
}

// Adds up the bounds of the sets found among the members of complex k. State 2 marks a set already
// collected, so one with six characters in the complex is costed once.
int complex_ambaln_min_cost(int k, const int32_t* member_costs, const std::vector<int>& states) {
    xnuc_rec& x = xnuc[k];
    x.root_flag = 3;
    ambaln_clear_written_marks();
    std::vector<ambaln_set_rec*> sets;
    for (int m = 0; m < x.num_members; ++m) {
        ambaln_set_rec* s = ambaln_set_of(x.member_list[m]);
        if (s && s->state == 1) {
            s->state = 2;
            sets.push_back(s);
        }
    }
    ambaln_clear_written_marks();
    for (ambaln_set_rec* s : sets)
        for (int t = 0; t < nt; ++t)
            for (int i = 0; i < s->groups[0] * s->group_size; ++i) {
                // A taxon scored in a base character and in a later character at the same position
                // would give one cell two sources. The whole complex then gets the bound 0, which
                // cannot be too high.
                if (frame_unscored(cell_at(t, s->members[0][i]))) continue;
                const int p = i % s->group_size;
                for (int l = 1; l < s->levels; ++l)
                    for (int g = 0; g < s->groups[l]; ++g)
                        if (!frame_unscored(cell_at(t, frame_member(*s, l, g, p)))) return 0;
            }
    int sum = 0;
    for (ambaln_set_rec* s : sets) sum += ambaln_set_min_cost(*s, states, k, member_costs);
    return sum;
}

}  // namespace zem
