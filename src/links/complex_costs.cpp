// The cost matrix of a complex: member costs, user costs, penalties of broken rules, serial
// homolog discounts and dynamic links for every pair of recoded states, then the triangle
// check that repairs dynamic-link penalties; and the minimum steps of a complex.
#include "data/costs.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "links/xlik_tables.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Member values (the enumeration's encoding) of every recoded state, and the two rows of the
// transformation being examined: the ancestor's and the descendant's.
std::vector<int32_t> state_values;
// Both pointers lead into state_values, so a resize of that vector leaves them stale until
// set_transformation_values runs for the next pair. dynamic_link_holds reads them through
// anc_value and desc_value and takes no row arguments, so the pair must be set before it is
// called.
const int32_t* anc_values = nullptr;
const int32_t* desc_values = nullptr;
// A side result of nonadditive_discount and serial_rate, which can only raise it.
// build_complex_costs puts it back to 0 before each serial link of a pair and reads it straight
// after; without that reset one link's count would leak into the next.
int xserial_multiplier = 0;
bool warned_costs_below_one = false;
bool warned_outgroup_applicability = false;
bool warned_mixed_asymmetric = false;

// Per member of the complex being costed.
struct member_info {
    int c;
    int32_t w;
    // Stays 0 for characters without Sankoff costs and for later-level members of sets.
    int32_t max_cost;  // largest Sankoff cost
};
std::vector<member_info> members;
// Sized to nc and refilled for each complex by ambaln_member_steps_prepare, so it answers for one
// complex at a time.
std::vector<int> member_pos;  // per character its position in the member list, -1 none

// Sets of ambiguous homology of the complex being costed, and each member's place in them.
struct set_part {
    int pos, level, group;  // a later-level group's first character
};
struct set_view {
    ambaln_set_rec* s;
    std::vector<int> base;            // member positions of the base characters
    std::vector<int> later;           // member positions of the later-level characters
    std::vector<set_part> firsts;     // first characters of the later-level groups
};
struct set_role {
    // An index into set_views; the two vectors are rebuilt together.
    int view = -1;  // -1: the member is in no set
    int level = 0, group = 0;
    bool first = false;  // first character of its group
};
std::vector<set_view> set_views;
std::vector<set_role> roles;

bool later_level_member(int p) {
    return roles[static_cast<size_t>(p)].view >= 0 && roles[static_cast<size_t>(p)].level > 0;
}

// The charge depends on direction: a change into a negative code (the member vanishes) is free,
// while arising from one costs the most a Sankoff character can charge, min_steps (at least 1) for
// an additive one, or a single step. For an additive character of weight 10, state 1 to 4 costs
// 30; arising with min_steps 3 also costs 30.
int32_t member_cost(const member_info& mi, int32_t a, int32_t b) {
    if (a == b || b < 0) return 0;
    const char_code_rec& cc = charcodes[mi.c];
    // The states present as the packing sees them: a search's packing has set the uninformative
    // ones aside, and a member they make variable is not invariant.
    if (ignore_invariant_chars && !have_ambaln && std::popcount(member_present_states(mi.c)) < 2)
        return 0;
    // An invented state has no place in the cost matrix or on the additive scale, so a change that
    // touches one is charged like an arising instead of being looked up or subtracted.
    const bool fresh = (a >= 0 && (a & NEW_STATE_BIT)) || (b & NEW_STATE_BIT);
    if (cc.sankoff) {
        if (a < 0 || fresh) return mi.w * mi.max_cost;
        return mi.w * cost_of(mi.c, a, b);
    }
    if (cc.additive) {
        if (a < 0 || fresh) return mi.w * (cc.min_steps ? cc.min_steps : 1);
        return mi.w * std::abs(b - a);
    }
    return mi.w;
}

// Marks which user cost definitions can be used for complex k, and user_cost_of trusts those
// marks. A definition needs at least two entries, no more entries than the complex has members,
// and every character in it must belong to k; that last test is what lets user_cost_of index rows
// by member_pos without a check for -1.
bool complex_user_costs_apply(int k) {
    bool any = false;
    const xnuc_rec& x = xnuc[k];
    for (const member_info& mi : members)
        for (int r = 0; r < numuscosdefs[mi.c]; ++r) {
            user_cost_rec& uc = nucusercosts[mi.c][r];
            uc.applies = 0;
            if (uc.n_entries < 2 || uc.n_entries > x.num_members) continue;
            bool ok = true;
            for (int e = 0; e < uc.n_entries; ++e) {
                int ch = uc.entries[e].ch;
                if (ch < 0 || ch >= nc || isinnuc[ch] != k) ok = false;
            }
            if (ok) any = true, uc.applies = 1;
        }
    return any;
}

// The code is a byte and the row value is signed. The signed reading lets byte 255 match -1, the
// row code of an inapplicable member; the unsigned comparison covers codes from 128 up, which the
// cast would turn negative, but leaves out UCOST_INAPP so that it cannot match a real state.
bool ucode_matches(uint8_t code, int32_t value) {
    return code == UCOST_ANY || static_cast<int8_t>(code) == value ||
           (code != UCOST_INAPP && value >= 0 && code == value);
}

// 0 none; 1 an adjustment in *u; 2 an absolute cost in *u.
int user_cost_of(const int32_t* a, const int32_t* b, int32_t* u) {
    // Definitions are tried member by member. An absolute cost ends the search at once, while an
    // adjustment is remembered and the search goes on, so that a second match can be detected: it
    // stops the run, or is passed over when jaking is set.
    int taken = 0;
    for (size_t q = 0; q < members.size(); ++q) {
        const member_info& mi = members[q];
        if (have_ambaln && later_level_member(static_cast<int>(q))) continue;
        for (int r = 0; r < numuscosdefs[mi.c]; ++r) {
            const user_cost_rec& uc = nucusercosts[mi.c][r];
            if (!uc.applies) continue;
            bool match = true;
            for (int e = 0; e < uc.n_entries && match; ++e) {
                int p = member_pos[static_cast<size_t>(uc.entries[e].ch)];
                // With sets of ambiguous homology, an entry whose member has a negative code at
                // either end puts no demand on the match, so the definition is decided by its
                // remaining entries.
                if (have_ambaln && (a[p] < 0 || b[p] < 0)) continue;
                match = ucode_matches(uc.entries[e].to, b[p]) &&
                        ucode_matches(uc.entries[e].from, a[p]);
            }
            if (!match) continue;
            // An absolute cost replaces the whole transformation cost, so it is accepted only when
            // its entries are as many as the members of the complex.
            if (uc.cost_kind == 0 && uc.n_entries != static_cast<int>(members.size())) continue;
            if (taken) {
                if (jaking) continue;
                error_exit("Cannot specify multiple sets of costs for the same transformation!");
            }
            if (uc.cost_kind == 0) {
                *u = uc.cost;
                return 2;
            }
            *u = uc.cost_kind > 0 ? uc.cost : -uc.cost;
            taken = 1;
        }
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Sets of ambiguous homology

void build_set_views(const xnuc_rec& x) {
    // The roles are sized before the early return because later_level_member and members_cost
    // index them for every member, also in a complex without sets. There each role keeps view -1
    // and the member is costed on its own.
    set_views.clear();
    roles.assign(static_cast<size_t>(x.num_members), set_role{});
    if (!have_ambaln || !antiambaln) return;
    for (int p = 0; p < x.num_members; ++p) {
        const int c = x.member_list[p];
        // antiambaln holds three numbers per character: the index of its set in ambalnbase
        // (negative for none), its level and its group.
        const int r = antiambaln[3 * c];
        if (r < 0) continue;
        ambaln_set_rec* s = &ambalnbase[r];
        size_t v = 0;
        while (v < set_views.size() && set_views[v].s != s) ++v;
        if (v == set_views.size()) set_views.push_back(set_view{s, {}, {}, {}});
        set_role& role = roles[static_cast<size_t>(p)];
        role.view = static_cast<int>(v);
        role.level = antiambaln[3 * c + 1];
        role.group = antiambaln[3 * c + 2];
        role.first = s->members[role.level][role.group * s->group_size] == c;
        if (role.level == 0) {
            set_views[v].base.push_back(p);
        } else {
            set_views[v].later.push_back(p);
            if (role.first) set_views[v].firsts.push_back(set_part{p, role.level, role.group});
        }
    }
}

// The later-level part aligned with base character c in a row, or none.
const set_part* part_aligned_with(const set_view& v, int c, const int32_t* row) {
    // A later-level character aligned with base character c is coded -3 - c in the row, so base
    // character 7 appears as -10. The code -2 means not aligned and can match no character number.
    for (const set_part& part : v.firsts)
        if (row[part.pos] == -3 - c) return &part;
    return nullptr;
}

bool some_part_aligned(const set_view& v, const int32_t* row) {
    for (const set_part& part : v.firsts)
        if (row[part.pos] <= -3) return true;
    return false;
}

bool all_base_inapplicable(const set_view& v, const int32_t* row) {
    for (int p : v.base)
        if (row[p] >= 0) return false;
    return true;
}

// Every base character inapplicable and no later-level character aligned.
bool set_wholly_absent(const set_view& v, const int32_t* row) {
    if (!all_base_inapplicable(v, row)) return false;
    for (int p : v.later)
        if (row[p] <= -3) return false;
    return true;
}

// The part term of the first character p of a base group between rows a (ancestor) and b
// (descendant): its part arising or vanishing (charged to p), or a later part homologized with
// it (charged to that part's first character, in *to).
int32_t set_part_term(int p, const int32_t* ra, const int32_t* rb, int* to) {
    const set_role& role = roles[static_cast<size_t>(p)];
    const member_info& mi = members[static_cast<size_t>(p)];
    const set_view& v = set_views[static_cast<size_t>(role.view)];
    ambaln_set_rec& s = *v.s;
    const int g = role.group;
    // The cost of base group g's part arising; the same amount is charged below when the part
    // vanishes or gives way to a later-level part.
    const int32_t arising = ambaln_part_change_cost(s, 0, g, g);
    // F and G tell whether some later-level part is aligned in the ancestor and in the descendant;
    // xa and xb are the parts aligned with this very base character. The cases below are told
    // apart by these four values.
    const bool F = some_part_aligned(v, ra), G = some_part_aligned(v, rb);
    const set_part* xa = part_aligned_with(v, mi.c, ra);
    const set_part* xb = part_aligned_with(v, mi.c, rb);
    *to = p;
    auto homologized = [&](const set_part* x) {
        *to = x->pos;
        return ambaln_part_change_cost(s, x->level, x->group, g);
    };
    // The base character appears where it was inapplicable. If the whole base was absent, its part
    // arises. If another character of the same group was already present, the part existed and
    // nothing is due. Otherwise it is free in one case: an alignment begins in the descendant but
    // leaves this base character without a partner.
    if (s.parts_inapp && ra[p] < 0 && rb[p] >= 0) {
        if (all_base_inapplicable(v, ra)) return arising;
        for (int q : v.base)
            if (roles[static_cast<size_t>(q)].group == g && ra[q] >= 0) return 0;
        if (!G || (xb && !xa) || F) return arising;
        return 0;
    }
    if (!F && !G) return 0;
    // Alignment begins on this branch. A base part that receives a partner pays for the homology,
    // charged to the partner; one left without a partner pays as for a part that vanishes, unless
    // it was already inapplicable in the ancestor.
    if (G && !F) {
        if (xb) return homologized(xb);
        return ra[p] < 0 && s.parts_inapp ? 0 : arising;
    }
    // The mirror case, where alignment ends. Nothing is charged for losing a partner when the
    // whole set is absent in the descendant, since the set then disappears as a unit.
    if (F && !G) {
        const bool absent = s.parts_inapp && set_wholly_absent(v, rb);
        if (xa) return absent ? 0 : homologized(xa);
        return absent && rb[p] < 0 ? 0 : arising;
    }
    // From here both rows have some alignment. Equal pointers mean the same partner at both ends,
    // or none at either, and so no change of homology.
    if (xa == xb) return 0;
    if (!xa || !xb) return arising;
    if (allow_ustranscosts && s.part_costs) {
        // The user's table prices the direct change from one later part to another; a negative
        // entry there counts as a cost of 1.
        const int32_t u = *ambaln_part_cost(s, xa->level, xa->group, xb->level, xb->group);
        *to = xb->pos;
        return u < 0 ? 1 : u;
    }
    return homologized(xb);
}

// The cost of member p of a set between rows a (ancestor) and b (descendant): later-level
// members add nothing; base members their member cost; the first character of each base group
// also the arising, vanishing or change of homology of its part. (Where a base group's part
// vanishes its member cost is 0: the character is inapplicable in row b.)
int32_t set_member_cost(int p, const int32_t* ra, const int32_t* rb) {
    const set_role& role = roles[static_cast<size_t>(p)];
    if (role.level > 0) return 0;
    const int32_t mc = member_cost(members[static_cast<size_t>(p)], ra[p], rb[p]);
    if (!role.first) return mc;
    int to;
    return mc + set_part_term(p, ra, rb, &to);
}

// Sums the members' own costs, without penalties, links or user adjustments. build_complex_costs
// keeps this sum apart as M so that it can correct the remainder when a total falls below 1.
int32_t members_cost(const int32_t* ra, const int32_t* rb) {
    int32_t M = 0;
    for (size_t p = 0; p < members.size(); ++p)
        M += roles[p].view >= 0 ? set_member_cost(static_cast<int>(p), ra, rb)
                                : member_cost(members[p], ra[p], rb[p]);
    return M;
}

// ---------------------------------------------------------------------------------------------
// Serial homologs

struct serial_view {
    // pos leaves out homologs that do not count in the rules or lie outside the complex. additive
    // is read from the first listed homolog and w is the largest weight among those kept, so both
    // rely on prepare_serial_sets having refused mixed sets.
    std::vector<int> pos;  // member positions of the homologs that count
    bool additive;
    int32_t w;
};

serial_view serial_homologs(const link_def_rec& ld) {
    serial_view v{{}, false, 0};
    for (int h = 0; h < ld.n_sup; ++h) {
        int c = ld.sup[h];
        if (!char_counts_in_rules(c) || member_pos[static_cast<size_t>(c)] < 0) continue;
        v.pos.push_back(member_pos[static_cast<size_t>(c)]);
        v.w = std::max(v.w, static_cast<int32_t>(charcodes[c].weight));
    }
    v.additive = ld.n_sup > 0 && charcodes[ld.sup[0]].additive;
    return v;
}

// Increases and decreases are totalled apart, and each total above V is cut down to V, though
// never below its largest single change. With w 1 and three homologs each rising by 2, the sum is
// 6: V 3 gives a discount of 3, and V 1 gives 4, because one homolog alone already costs 2.
int32_t additive_discount(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int32_t w,
                          int32_t V) {
    int32_t si = 0, mi = 0, sd = 0, md = 0;
    for (size_t h = 0; h < a.size(); ++h) {
        // A homolog that arises, vanishes or stays the same has no part in a joint change.
        if (a[h] < 0 || b[h] < 0 || a[h] == b[h]) continue;
        int32_t d = w * ((b[h] & 0x3FFFFFF) - (a[h] & 0x3FFFFFF));
        if (d > 0) {
            si += d;
            mi = std::max(mi, d);
        } else {
            sd -= d;
            md = std::max(md, -d);
        }
    }
    int32_t disc = 0;
    if (si > V) disc += si - std::max(V, mi);
    if (sd > V) disc += sd - std::max(V, md);
    return disc;
}

// Groups the changes by the state they lead to and caps the cost of each group at V. With w 10,
// three homologs changing into state 2 cost 30, so V 12 gives a discount of 18. chars must run
// parallel to a and b when min_steps_test is set; an empty chars also leaves xserial_multiplier
// untouched.
int32_t nonadditive_discount(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                             const std::vector<int>& chars, int32_t w, int32_t V,
                             bool min_steps_test) {
    int32_t disc = 0;
    uint32_t met = 0;
    for (size_t h = 0; h < a.size(); ++h) {
        if (a[h] < 0 || b[h] < 0 || a[h] == b[h]) continue;
        int s = b[h] & 0x3FFFFFF;
        // met records the target states already totalled. Without it, the second homolog changing
        // into a state would start its own group and the same change would be discounted twice.
        if (s < 32 && ((met >> s) & 1u)) continue;
        if (s < 32) met |= 1u << s;
        int32_t J = w;
        for (size_t g = h + 1; g < a.size(); ++g) {
            if (a[g] < 0 || b[g] < 0 || a[g] == b[g] || (b[g] & 0x3FFFFFF) != s) continue;
            if (min_steps_test && !charcodes[chars[g]].min_steps) continue;
            J += w;
        }
        if (J > V) disc += J - V;
        if (!chars.empty()) {
            // Counts the homologs whose range includes the target state. One less than that count
            // becomes the multiplier by which build_complex_costs scales the largest discount the
            // complex could show.
            int enclose = 0;
            for (int c : chars)
                if (charcodes[c].cont_min <= s && charcodes[c].cont_max >= s) ++enclose;
            xserial_multiplier = std::max(xserial_multiplier, enclose - 1);
        }
    }
    return disc;
}

// Returns zero or a negative amount, ready to be added to the pair's cost. A negative penalty
// marks a threshold that was set automatically and its size is the threshold, hence the abs.
int32_t serial_discount(const int32_t* ra, const int32_t* rb, const link_def_rec& ld) {
    serial_view v = serial_homologs(ld);
    const int32_t V = std::abs(ld.penalty);
    if (v.w <= 1 && ld.penalty < 0)
        error_exit("Down-weighting joint changes of serial homologs when letting\nZEM set the step "
                   "limit to begin penalizing requires\nthat the character weights be set to 2 or "
                   "more...\nN.B. this is so because preventing illogical state assignments\n     "
                   "under MP requires that the step discount is less than a full\n     weighted "
                   "step. E.g. giving all characters a weight=10, you\n     can set the "
                   "down-weighting up to 9 (i.e. 0.90 of a weighted\n     step).");
    std::vector<int32_t> a, b;
    std::vector<int> chars;
    for (int p : v.pos) {
        a.push_back(ra[p]);
        b.push_back(rb[p]);
        chars.push_back(members[static_cast<size_t>(p)].c);
    }
    if (v.additive) return -additive_discount(a, b, v.w, V);
    return -nonadditive_discount(a, b, chars, v.w, V, true);
}

// The likelihood counterpart of serial_discount: the rate of a joint change of serial
// homologs, the smallest rate among the homologs that change over the threshold (1 when it is
// set automatically); 0 when additive homologs change both ways, or when nonadditive ones
// change into different states. A pair in which fewer than two homologs change is no joint
// change of either kind: it gets 0 too, where the smallest rate over no homologs (10000) or
// over one would otherwise stand as the rate of a transition the homologs take no part in.
// A threshold of 0 counts as 1, as an automatic one does, rather than dividing by 0.
double serial_rate(const int32_t* ra, const int32_t* rb, const link_def_rec& ld) {
    if (!(ld.kind & LINK_SERIAL)) return 0;
    const serial_view v = serial_homologs(ld);
    const double V = ld.penalty > 0 ? ld.penalty : 1;
    double r = 10000.0;
    int changing = 0, into = -1;
    bool up = false, down = false, several_states = false;
    for (int p : v.pos) {
        const int32_t a = ra[p], b = rb[p];
        if (a < 0 || b < 0 || a == b) continue;
        const int c = members[static_cast<size_t>(p)].c;
        // The remainder keeps the state usable as a bit position within 32 states. Nonadditive
        // homologs are compared by this number to see whether they all change into one state.
        const int s = (b & 0x3FFFFFF) % 32;
        ++changing;
        (b > a ? up : down) = true;
        if (into >= 0 && into != s) several_states = true;
        into = s;
        r = std::min(r, member_state_rate(c, charcodes[c].states_present, s, 1));
    }
    if (changing < 2) return 0;
    if (v.additive) return up && down ? 0 : r / V;
    if (several_states) return 0;
    // Reached only for nonadditive homologs that all change into the same state. The enclosing
    // count has the same meaning as in nonadditive_discount, and build_complex_costs picks it up
    // there too.
    if (changing > V) {
        int enclose = 0;
        for (int p : v.pos) {
            const int c = members[static_cast<size_t>(p)].c;
            if (charcodes[c].cont_min <= into && charcodes[c].cont_max >= into) ++enclose;
        }
        xserial_multiplier = std::max(xserial_multiplier, enclose - 1);
    }
    return r / V;
}

// Tries thresholds from 3 upward on a made-up triple of assignments X, Y and Z, and returns the
// first at which the two routes being compared stop costing the same in the wanted direction. The
// result is negated so that the link stays recognizable as automatic. When no threshold is found,
// or nothing varies, minus the first homolog's weight is returned.
int32_t automatic_serial_threshold(const link_def_rec& ld) {
    std::vector<int> hs;
    int32_t w = 0;
    for (int h = 0; h < ld.n_sup; ++h) {
        int c = ld.sup[h];
        if (!w && charcodes[c].weight) w = static_cast<int32_t>(charcodes[c].weight);
        hs.push_back(c);
    }
    const int32_t first_weight = -static_cast<int32_t>(charcodes[ld.sup[0]].weight);
    if (charcodes[ld.sup[0]].additive) {
        std::vector<int32_t> X, Y, Z;
        int narrow = -1, narrow_range = 0;
        for (size_t h = 0; h < hs.size(); ++h) {
            int lo = static_cast<int>(charcodes[hs[h]].cont_min);
            int hi = static_cast<int>(charcodes[hs[h]].cont_max);
            X.push_back(lo);
            Z.push_back(hi);
            // Y is to differ from Z by one step in a single homolog, and the one with the
            // narrowest nonzero range is taken. Homologs without a range are passed over, since
            // stepping one down would leave its range.
            if (hi - lo > 0 && (narrow < 0 || hi - lo < narrow_range)) {
                narrow = static_cast<int>(h);
                narrow_range = hi - lo;
            }
        }
        Y = Z;
        if (narrow >= 0) --Y[static_cast<size_t>(narrow)];
        auto cost = [&](const std::vector<int32_t>& p, const std::vector<int32_t>& q) {
            int32_t s = 0;
            for (size_t h = 0; h < p.size(); ++h) s += w * std::abs(q[h] - p[h]);
            return s;
        };
        if (!cost(X, Y) || !cost(X, Z)) return first_weight;
        // Two homologs of weight 10 with states 0 to 1 give X 0,0, Y 0,1 and Z 1,1. The left side
        // is 20 throughout. On the right X to Z costs 20 less a discount of 10 up to V 10, plus
        // 10, which is again 20; at V 11 the discount is 9, the right side is 21, and -11 is
        // returned.
        for (int32_t V = 3; V < MAX_LINK_COST * 4; ++V) {
            int32_t lhs = cost(X, Y) - additive_discount(X, Y, w, V) + cost(Y, Z);
            int32_t rhs = cost(X, Z) - additive_discount(X, Z, w, V) + cost(Z, Y);
            if (lhs < rhs) return -V;
        }
        return first_weight;
    }
    std::vector<int> part;
    for (int c : hs) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && cc.weight && static_cast<int>(cc.cont_max) > static_cast<int>(cc.cont_min))
            part.push_back(c);
    }
    if (part.empty()) return first_weight;
    std::vector<uint8_t> covered(part.size(), 0);
    std::vector<int> chunk_states;
    std::vector<std::vector<size_t>> chunk_members;
    uint32_t chosen = 0;
    // Splits the homologs greedily into chunks: each round takes the state that lies in the range
    // of the most homologs not yet covered, the lowest such state on a tie, and covers them. It
    // ends when no remaining homolog contains an unchosen state.
    for (;;) {
        int best = -1, best_n = 0;
        for (int s = 0; s < 32; ++s) {
            if ((chosen >> s) & 1u) continue;
            int n = 0;
            for (size_t h = 0; h < part.size(); ++h)
                if (!covered[h] && charcodes[part[h]].cont_min <= s &&
                    charcodes[part[h]].cont_max >= s)
                    ++n;
            if (n > best_n) best = s, best_n = n;
        }
        if (best < 0) break;
        // Each chunk needs its own state and later a spare one as well, so sixteen chunks use up
        // all 32 bits of given. A seventeenth would leave no free bit to find.
        if (chunk_states.size() == 16)
            error_exit("Too many chunks of nonadditive chars.... can't handle");
        chosen |= 1u << best;
        chunk_states.push_back(best);
        chunk_members.emplace_back();
        for (size_t h = 0; h < part.size(); ++h)
            if (!covered[h] && charcodes[part[h]].cont_min <= best &&
                charcodes[part[h]].cont_max >= best) {
                covered[h] = 1;
                chunk_members.back().push_back(h);
            }
    }
    std::vector<int32_t> X, Y, Z;
    uint32_t given = chosen;
    // In X each chunk sits in its own state, and in Y all of it has moved to a spare state that no
    // other chunk uses. Z equals Y except that the very first homolog has stayed behind, so X to Z
    // is the same joint change short of one homolog.
    for (size_t ch = 0; ch < chunk_states.size(); ++ch) {
        int d = std::countr_zero(~given);
        given |= 1u << d;
        for (size_t m = 0; m < chunk_members[ch].size(); ++m) {
            X.push_back(chunk_states[ch]);
            Y.push_back(d);
            Z.push_back(X.size() == 1 ? chunk_states[0] : d);
        }
    }
    auto cost = [&](const std::vector<int32_t>& p, const std::vector<int32_t>& q) {
        int32_t s = 0;
        for (size_t h = 0; h < p.size(); ++h) s += p[h] != q[h] ? w : 0;
        return s;
    };
    const std::vector<int> none;
    // Two homologs of weight 10 in one chunk: up to V 10 both sides are equal, for example 13 and
    // 13 at V 3. At V 11 the left side is 30 less 9, or 21, against 20 on the right, so -11 is
    // returned.
    for (int32_t V = 3; V < MAX_LINK_COST * 4; ++V) {
        int32_t lhs = cost(X, Y) + cost(Y, Z) - nonadditive_discount(X, Y, none, w, V, false);
        int32_t rhs = cost(X, Z) + cost(Z, Y) - nonadditive_discount(X, Z, none, w, V, false);
        if (lhs > rhs) return -V;
    }
    return first_weight;
}

// Must run before costs are computed, because serial_discount takes the penalty as its threshold.
// Homologs that are inactive or weightless are left out of the agreement test. Running it again on
// a rebuild does no harm: an automatic threshold is negative, so it is recomputed, and the
// computation does not read the old value.
void prepare_serial_sets() {
    for (const member_info& mi : members)
        for (int d = 0; d < LinkList[mi.c].count; ++d) {
            link_def_rec& ld = LinkList[mi.c].defs[d];
            if (!(ld.kind & LINK_SERIAL)) continue;
            int32_t w = -1;
            int additive = -1;
            bool bad = false;
            for (int h = 0; h < ld.n_sup; ++h) {
                const char_code_rec& cc = charcodes[ld.sup[h]];
                if (!cc.active || !cc.weight) continue;
                if (cc.sankoff) bad = true;
                if (w >= 0 && static_cast<int32_t>(cc.weight) != w) bad = true;
                if (additive >= 0 && cc.additive != additive) bad = true;
                w = static_cast<int32_t>(cc.weight);
                additive = cc.additive;
            }
            if (bad) {
                std::string text = "Nucleus " + std::to_string(now_handling_nuc) +
                                   " contains characters linked serially\n(";
                for (int h = 0; h < ld.n_sup; ++h)
                    text += (h ? ", " : "") + std::to_string(ld.sup[h]);
                text += "), of which some are additive\nand some nonadditive, or have different "
                        "weights, or are Sankoff\nThey all must be additive or nonadditive, and "
                        "have the same weight.";
                error_exit(text);
            }
            if (ld.penalty < 0) ld.penalty = automatic_serial_threshold(ld);
        }
}

// ---------------------------------------------------------------------------------------------
// Dynamic links

bool value_matches_set(int32_t v, uint32_t set) { return value_in_set(v, set); }

// A value of one end of the transformation; a later-level character of a set has its code
// there and takes the value of the base character it is aligned with (none: inapplicable).
int32_t raw_end_value(const int32_t* values, int c) {
    // A character outside the complex reads as 0, the value of an inapplicable one.
    int p = member_pos[static_cast<size_t>(c)];
    return p < 0 ? 0 : values[p];
}
int32_t end_value(const int32_t* values, int c) {
    // Follows the alignment: a later-level character coded -10 takes the value of base character
    // 7. An unaligned one, coded -2, reads as 0.
    int32_t v = raw_end_value(values, c);
    if (v <= -3) return raw_end_value(values, -3 - v);
    return v < 0 ? 0 : v;
}
int32_t anc_value(int c) { return end_value(anc_values, c); }
int32_t desc_value(int c) { return end_value(desc_values, c); }

// Rewrites the link's condition as a string of truth digits, in the manner of condition_string,
// but with values from both ends of the transformation, and hands it to evaluate_condition. A
// number in the condition is a position in the link's sup list, so it must stay below n_sup.
bool dynamic_link_holds(const link_def_rec& ld) {
    if (ld.kind & LINK_SERIAL) return false;
    const bool compares = std::strpbrk(ld.cond, "!=@") != nullptr;
    std::string out = "(";
    bool any_true = false;
    for (const char* p = ld.cond; *p;) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            if (*p != ' ') out.push_back(*p);
            ++p;
            continue;
        }
        int n = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
        if (n >= ld.n_sup) error_exit("Sorry, condition for links seems to be in error");
        bool t;
        if (*p == '@') {
            ++p;
            const bool negated = *p == '!';
            if (negated) ++p;
            int h = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) h = h * 10 + (*p++ - '0');
            if (h != n + 1 || h >= ld.n_sup)
                error_exit("Sorry, subordinate condition seems to be in error");
            const int32_t v = raw_end_value(desc_values, ld.sup[n]);
            // A later-level character aligned with some base is tested against the named one.
            // Unaligned satisfies only the negated form, and a plain state or an inapplicable one
            // satisfies neither form.
            t = v <= -3 ? (-3 - v == ld.sup[h]) != negated : v == -2 && negated;
        } else if (*p == '=' || *p == '!') {
            // A chain such as 0=1=2 tests each neighbouring pair and yields one digit for the
            // whole chain. A pair in which a character does not count in the rules is passed over
            // and cannot make it false.
            t = true;
            int last = n;
            while (*p == '=' || *p == '!') {
                char op = *p++;
                int m = 0;
                while (std::isdigit(static_cast<unsigned char>(*p))) m = m * 10 + (*p++ - '0');
                if (m != last + 1 || m >= ld.n_sup)
                    error_exit("Sorry, subordinate condition seems to be in error");
                int a = ld.sup[last], b = ld.sup[m];
                if (char_counts_in_rules(a) && char_counts_in_rules(b) &&
                    ((desc_value(a) == desc_value(b)) != (op == '=')))
                    t = false;
                last = m;
            }
        } else {
            int c = ld.sup[n];
            uint32_t set = link_set_get(ld.sup_sets[n]);
            if (!char_counts_in_rules(c)) {
                t = false;
            } else if ((ld.kind & 4) && ((ld.change_mask >> n) & 1u)) {
                // For a term flagged in change_mask, the character itself must change on this
                // branch, from a value in the from set to one in the target set. Being in the
                // target set at both ends is not enough.
                uint32_t from = link_set_get(ld.sup_from_sets[n]);
                t = anc_value(c) != desc_value(c) && value_matches_set(anc_value(c), from) &&
                    value_matches_set(desc_value(c), set);
            } else {
                t = value_matches_set(desc_value(c), set);
                // With kind exactly 2 the character must match the set at both ends; the other
                // kinds look at the descendant alone.
                if (ld.kind == 2) t = t && value_matches_set(anc_value(c), set);
            }
        }
        any_true |= t;
        out.push_back(t ? '1' : '0');
    }
    // A condition built from plain terms needs at least one true term to hold, whatever its
    // operators give. Conditions with comparisons are exempt and go straight to the evaluation.
    if (!compares && !any_true) return false;
    out.push_back(')');
    const char* pt = out.c_str();
    return evaluate_condition(pt) != 0;
}

// An empty set stands for inapplicable here, so a negative code matches that and nothing else.
// States from 32 up have no bit in a set and match none.
bool code_in(int32_t code, uint32_t set) {
    if (code < 0) return set == 0;
    int s = code & 0x3FFFFFF;
    return s < 32 && ((set >> s) & 1u);
}

// Whether dynamic link ld of member p applies to the change from code a to code b. A link
// about homologies of a later-level character compares the base characters it is aligned
// with at the two ends.
bool dynamic_applies(const link_def_rec& ld, int p, int32_t a, int32_t b) {
    // Here from_set and to_set hold character numbers, not state sets. Bits 2 and 4 of mode invert
    // the test at the ancestor and at the descendant: code -10 gives character 7, which matches a
    // from_set of 7 when bit 2 is clear and fails when it is set.
    if (allow_ambaln && ld.mode && later_level_member(p)) {
        const int32_t A = -3 - a, B = -3 - b;
        const bool from = (A == static_cast<int32_t>(ld.from_set)) != ((ld.mode & 2) != 0);
        const bool to = (B == static_cast<int32_t>(ld.to_set)) != ((ld.mode & 4) != 0);
        return from && to;
    }
    return code_in(a, ld.from_set) && code_in(b, ld.to_set);
}

void set_transformation_values(int i, int j) {
    const size_t n = members.size();
    anc_values = &state_values[static_cast<size_t>(i) * n];
    desc_values = &state_values[static_cast<size_t>(j) * n];
}

// The first dynamic link that applies to the transformation, or none.
link_def_rec* find_dynamic_cause(const xnuc_rec& x, int i, int j, int* sign) {
    // Goes through members and links in the same order and with the same tests as the summing loop
    // in build_complex_costs, but stops at the first link that applies. The pointer is not const
    // because repair_triangle changes the penalty of the link it gets.
    const int32_t* ra = x.member_states[i];
    const int32_t* rb = x.member_states[j];
    set_transformation_values(i, j);
    for (size_t p = 0; p < members.size(); ++p) {
        if (ra[p] == rb[p]) continue;
        int c = members[p].c;
        for (int d = 0; d < LinkList[c].count; ++d) {
            link_def_rec& ld = LinkList[c].defs[d];
            if (!ld.kind || (ld.kind & LINK_SERIAL)) continue;
            if (!dynamic_applies(ld, static_cast<int>(p), ra[p], rb[p])) continue;
            if (!dynamic_link_holds(ld)) continue;
            *sign = ld.penalty > 0 ? 1 : -1;
            return &ld;
        }
    }
    *sign = 0;
    return nullptr;
}

void repair_triangle(int k, int a, int b, int c) {
    xnuc_rec& x = xnuc[k];
    int sac, sab, sbc;
    link_def_rec* dac = find_dynamic_cause(x, a, c, &sac);
    link_def_rec* dab = find_dynamic_cause(x, a, b, &sab);
    link_def_rec* dbc = find_dynamic_cause(x, b, c, &sbc);
    // A route through b can be cheaper than the direct change because a positive penalty raises a
    // to c, or because a negative one lowers a to b or b to c. If none of these is present, the
    // excess does not come from a dynamic link and the run stops.
    const bool direct_pos = dac && sac > 0;
    const bool ab_neg = dab && sab < 0, bc_neg = dbc && sbc < 0;
    if (!direct_pos && !ab_neg && !bc_neg)
        error_exit("\nFor complex", int_to_str(k), "transformation cost from recoded states",
                   int_to_str(a), "to", int_to_str(c), "\nviolates the triangle inequality with",
                   int_to_str(b),
                   have_ambaln
                       ? "as third (middle) state\nThis is probably the result of defining very "
                         "different costs for gain/loss\nand transformations between parts in "
                         "groups of characters of ambiguous homology\nYou need to fix these "
                         "costs (e.g. make them more even) to continue...\n"
                       : "as third (middle) state\nThis is probably the result of user-defined "
                         "costs\nYou need to fix these costs to continue...\n");
    if (!warnd_trianineq)
        warn_user("For complex", int_to_str(k),
                  " dynamic links result in penalty for cost\nof transformation from recoded "
                  "states",
                  int_to_str(a), "to", int_to_str(c),
                  "leading to a\nviolation of triangle "
                  "inequality with",
                  int_to_str(b),
                  "as third (middle) state\nTo continue, ZEM will fix these penalties to avoid "
                  "this");
    warnd_trianineq = 1;
    // Only penalties are changed below, so the cost table no longer agrees with them. This flag
    // makes build_complex_costs hold back the minimum steps and signals that the costs have to be
    // built again.
    must_chk_triang = 1;
    // The excess E is shared among the links at fault, and the remainder R goes to the direct one.
    // With E 7, one negative leg and a positive direct link, the leg's penalty rises by 3 and the
    // direct one falls by 4; with both legs negative, each rises by 2 and the direct one falls by
    // 3.
    const int32_t E = x.cost_rows[a][c] - (x.cost_rows[a][b] + x.cost_rows[b][c]);
    const int p = direct_pos ? 1 : 0;
    int32_t R;
    if (bc_neg && !ab_neg) {
        dbc->penalty += E / (1 + p);
        R = E - E / (1 + p);
    } else if (ab_neg && !bc_neg) {
        dab->penalty += E / (1 + p);
        R = E - E / (1 + p);
    } else if (ab_neg && bc_neg) {
        dab->penalty += E / (2 + p);
        dbc->penalty += E / (2 + p);
        R = E - 2 * (E / (2 + p));
    } else {
        R = E;
    }
    if (p) dac->penalty -= R;
}

// The triangle scan runs on 16-bit copies of the rows, eight costs a step, when every cost
// fits; the rows are padded with zeros to a multiple of eight.
typedef int16_t tri_lanes __attribute__((vector_size(16)));
constexpr int TRI_LANES = 8;

// A quick filter that tells whether ra[c] - rb[c] exceeds d for some c, that is, whether going
// through b might be cheaper. It also looks at c equal to a or b and at the padding, so a true
// answer only sends the caller to the exact scan. A comparison sets a lane to all ones or to 0.
bool row_may_break(const int16_t* ra, const int16_t* rb, int padded, int16_t d) {
    tri_lanes dv = {d, d, d, d, d, d, d, d};
    tri_lanes any = {}, more = {};
    int c = 0;
    // Takes two blocks a step, and the loop after it takes the odd block. With 20 states the rows
    // are padded to 24: one step covers 16 entries and the tail covers the last 8.
    for (; c + 2 * TRI_LANES <= padded; c += 2 * TRI_LANES) {
        tri_lanes x, y, u, v;
        std::memcpy(&x, ra + c, sizeof x);
        std::memcpy(&y, rb + c, sizeof y);
        std::memcpy(&u, ra + c + TRI_LANES, sizeof u);
        std::memcpy(&v, rb + c + TRI_LANES, sizeof v);
        any |= (x - y) > dv;
        more |= (u - v) > dv;
    }
    for (; c < padded; c += TRI_LANES) {
        tri_lanes x, y;
        std::memcpy(&x, ra + c, sizeof x);
        std::memcpy(&y, rb + c, sizeof y);
        any |= (x - y) > dv;
    }
    any |= more;
    int16_t hit = 0;
    for (int l = 0; l < TRI_LANES; ++l) hit |= any[l];
    return hit != 0;
}

// Also settles the low bit of root_flag, which is set when some cost differs from its reverse. The
// scan ends at the first violation, because the repair changes penalties and leaves the rest of
// the table out of date.
void check_cost_triangles(int k) {
    xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    must_chk_triang = 0;
    x.root_flag = 0;
    if (S > 150) clear_progress_line();
    int32_t top = 0, low = 0;
    for (int a = 0; a < S; ++a)
        for (int b = 0; b < S; ++b) {
            top = std::max(top, x.cost_rows[a][b]);
            low = std::min(low, x.cost_rows[a][b]);
        }
    // With all costs strictly between -16000 and 16000, the difference of two stays within 32000
    // either way, which a 16-bit lane holds. Larger costs take the plain 32-bit scan.
    const bool narrow = top < 16000 && low > -16000;
    const int padded = (S + TRI_LANES - 1) / TRI_LANES * TRI_LANES;
    std::vector<int16_t> rows;
    if (narrow) {
        rows.assign(static_cast<size_t>(S) * static_cast<size_t>(padded), 0);
        for (int a = 0; a < S; ++a)
            for (int b = 0; b < S; ++b)
                rows[static_cast<size_t>(a) * padded + b] = static_cast<int16_t>(x.cost_rows[a][b]);
    }
    for (int a = 0; a < S; ++a) {
        if (S > 150) report_progress(a, S, "Checking triangle inequality");
        const int32_t* ra = x.cost_rows[a];
        for (int b = 0; b < S; ++b) {
            if (b == a) continue;
            if (ra[b] != x.cost_rows[b][a]) x.root_flag = 1;
            const int32_t d = ra[b];
            const int32_t* rb = x.cost_rows[b];
            if (narrow) {
                if (!row_may_break(&rows[static_cast<size_t>(a) * padded],
                                   &rows[static_cast<size_t>(b) * padded], padded,
                                   static_cast<int16_t>(d)))
                    continue;
            } else {
                int bad = 0;
                // Collects the result over the whole row without branching. As in the 16-bit
                // filter, c equal to a or b is included here and sorted out by the exact loop
                // below.
                for (int c = 0; c < S; ++c) bad |= d + rb[c] < ra[c];
                if (!bad) continue;
            }
            for (int c = 0; c < S; ++c) {
                if (c == a || c == b || d + rb[c] >= ra[c]) continue;
                repair_triangle(k, a, b, c);
                if (S > 150) clear_progress_line();
                return;
            }
        }
    }
    if (S > 150) clear_progress_line();
}

bool cost_table_asymmetric(const xnuc_rec& x) {
    for (int a = 0; a < x.num_states; ++a)
        for (int b = a + 1; b < x.num_states; ++b)
            if (x.cost_rows[a][b] != x.cost_rows[b][a]) return true;
    return false;
}

// Charges for the penalized cases broken in one state but not in the other; a case broken in both
// costs nothing, and the term is the same in both directions. Case r is bit r % 8 of byte r / 8,
// the layout set_penalty_bit writes. If cases worth 3 and 5 differ, the result is 8, or 5 when
// penalty_handling is 2.
int32_t penalty_term(int i, int j) {
    if (!penalties_in_comb || !num_penalized_cases) return 0;
    int32_t sum = 0, largest = 0;
    for (int r = 0; r < num_penalized_cases; ++r) {
        bool bi = (penalties_in_comb[i][r / 8] >> (r % 8)) & 1u;
        bool bj = (penalties_in_comb[j][r / 8] >> (r % 8)) & 1u;
        if (bi == bj) continue;
        sum += case_penalty[static_cast<size_t>(r)];
        largest = std::max(largest, case_penalty[static_cast<size_t>(r)]);
    }
    return penalty_handling == 2 ? largest : sum;
}

void warn_cost_below_one(int32_t T, int i, int j, int k, bool dynamic) {
    if (warned_costs_below_one) return;
    warned_costs_below_one = true;
    std::string text = "Total transformation costs below 1 are not allowed.\nSome ";
    if (dynamic) text += "dynamic links (with negative penalty) ";
    if (allow_ustranscosts && have_ambaln) {
        if (dynamic) text += "and/or\n";
        text += "transformation costs between parts of ambiguous homology\n";
    }
    std::snprintf(junkstr, sizeof junkstr,
                  "%sproduce a cost of %i (e.g. from recoded state %i -> %i)\nin character "
                  "complex number %i. This wil be changed \nto 1 (if you up-weight all other "
                  "costs, you may \nachieve the effect of lowering %i -> %i).",
                  text.c_str(), T, i, j, k, i, j);
    warn_user(junkstr);
}

}  // namespace

void build_transition_classes(int k) { build_complex_rate_matrix(k); }

// The member table of complex k (weights, largest Sankoff costs, positions, set views): the
// cost builder and the member steps of sets both start from it.
void ambaln_member_steps_prepare(int k) {
    const xnuc_rec& x = xnuc[k];
    members.clear();
    member_pos.assign(static_cast<size_t>(nc), -1);
    // The roles have to exist before the loop below, since later_level_member reads them to leave
    // later-level members without a largest cost.
    build_set_views(x);
    for (int p = 0; p < x.num_members; ++p) {
        const int c = x.member_list[p];
        member_info mi{c, static_cast<int32_t>(charcodes[c].weight), 0};
        if (charcodes[c].sankoff && !later_level_member(p))
            for (int a = 0; a < maxstate; ++a)
                for (int b = 0; b < maxstate; ++b)
                    mi.max_cost = std::max(mi.max_cost, cost_of(c, a, b));
        members.push_back(mi);
        member_pos[static_cast<size_t>(c)] = p;
    }
}

// Adds to what steps already holds, one counter per member position, and leaves alone the members
// that are in no set. The member table must have been prepared for the same complex k.
void ambaln_branch_member_steps(int k, int ra, int rb, int64_t* steps) {
    const xnuc_rec& x = xnuc[k];
    const int32_t* a = x.member_states[ra];
    const int32_t* b = x.member_states[rb];
    for (size_t p = 0; p < members.size(); ++p) {
        const set_role& role = roles[p];
        if (role.view < 0 || role.level > 0) continue;
        const member_info& mi = members[p];
        // Dividing by the weight turns a cost back into steps: a change of 3 in an additive
        // character of weight 10 costs 30 and counts 3. The guard keeps weightless members from
        // dividing by 0.
        if (mi.w > 0) steps[p] += member_cost(mi, a[p], b[p]) / mi.w;
        if (!role.first) continue;
        int to;
        const int32_t t = set_part_term(static_cast<int>(p), a, b, &to);
        // A part's term may belong to the later-level part rather than to the base character, so
        // it goes to the member that set_part_term names.
        steps[to] += t;
    }
}

// Costs every ordered pair of recoded states, since arising and vanishing make the two directions
// differ. The member table, the decoded values and the serial thresholds are prepared first,
// because the pair loop reads all three; the triangle check and the minimum steps follow once the
// table is complete.
void build_complex_costs(int k) {
    xnuc_rec& x = xnuc[k];
    const int S = x.num_states, n = x.num_members;
    if (first_alloc_pass || !x.cost_rows) x.cost_rows = ram_rows_of<int32_t>(S, S);
    ambaln_member_steps_prepare(k);
    x.total_weight = 0;
    x.max_discount = 0;
    // The union of the link kinds in the complex; the loop stops once all four bits are set. With
    // K at 0 the link work is skipped for every pair.
    uint32_t K = 0;
    for (int p = 0; p < n; ++p) {
        const int c = x.member_list[p];
        if (!later_level_member(p)) x.total_weight += members[static_cast<size_t>(p)].w;
        for (int d = 0; d < LinkList[c].count && K != 15; ++d) K |= LinkList[c].defs[d].kind;
    }
    // Row r starts at r * n, the layout set_transformation_values relies on. Codes are turned back
    // into the enumeration's values, except for later-level members, whose alignment codes
    // end_value has to see unchanged.
    state_values.resize(static_cast<size_t>(S) * static_cast<size_t>(n));
    for (int r = 0; r < S; ++r)
        for (int p = 0; p < n; ++p)
            state_values[static_cast<size_t>(r) * n + p] =
                later_level_member(p) ? x.member_states[r][p]
                                      : code_to_value(x.member_states[r][p]);
    if (K & LINK_SERIAL) prepare_serial_sets();
    const bool user = complex_user_costs_apply(k);
    // the side tables of likelihood, on the first build of the complex
    const bool for_xlik = pack_for_xlik == 1 && first_alloc_pass && xusptab && xusptab[k];
    for (int i = 0; i < S; ++i) {
        const int32_t* ra = x.member_states[i];
        for (int j = 0; j < S; ++j) {
            if (i == j) {
                x.cost_rows[i][j] = 0;
                continue;
            }
            const int32_t* rb = x.member_states[j];
            int32_t U = 0;
            if (user) {
                int got = user_cost_of(ra, rb, &U);
                // An absolute user cost is the whole answer for the pair: member costs, penalties
                // and links are not added to it, and the floor of 1 is not applied.
                if (got == 2) {
                    x.cost_rows[i][j] = U;
                    if (for_xlik) {
                        xusptab[k][i][j].user = 1;
                        xusptab[k][i][j].cost = U;
                        xlispenal[k] = 1;
                    }
                    continue;
                }
            }
            // P gathers everything other than the members' own costs, so that its most negative
            // value can serve as a bound on how much a complex may save.
            int32_t P = U + penalty_term(i, j);
            const int32_t M = members_cost(ra, rb);
            if (K) {
                for (const member_info& mi : members)
                    for (int d = 0; d < LinkList[mi.c].count; ++d) {
                        const link_def_rec& ld = LinkList[mi.c].defs[d];
                        if (!(ld.kind & LINK_SERIAL)) continue;
                        xserial_multiplier = 0;
                        if (for_xlik) {
                            // Under likelihood the link supplies a rate instead of a discount. P
                            // is replaced by -1 rather than added to, which also makes the test
                            // after the links mark the complex as having special costs.
                            xusptab[k][i][j].value = serial_rate(ra, rb, ld);
                            xusptab[k][i][j].cost = -1;
                            P = -1;
                        } else {
                            P += serial_discount(ra, rb, ld);
                        }
                        // max_discount holds the lowest value met and starts at 0. With a
                        // multiplier of 3 and P at -8 it drops to -16; complex_min_steps later
                        // adds it to the summed minimum steps.
                        x.max_discount = std::min(x.max_discount, (xserial_multiplier - 1) * P);
                    }
                // Unlike the triangle repair, which looks for one cause, this adds up the
                // penalties of all dynamic links that apply, but only for members whose code
                // changes between the two rows.
                set_transformation_values(i, j);
                for (int p = 0; p < n; ++p) {
                    if (ra[p] == rb[p]) continue;
                    int c = members[static_cast<size_t>(p)].c;
                    for (int d = 0; d < LinkList[c].count; ++d) {
                        const link_def_rec& ld = LinkList[c].defs[d];
                        if (!ld.kind || (ld.kind & LINK_SERIAL)) continue;
                        if (!dynamic_applies(ld, p, ra[p], rb[p])) continue;
                        if (dynamic_link_holds(ld)) P += ld.penalty;
                    }
                }
            }
            int32_t T = P + M;
            // Outside likelihood, a total that links or part costs have pushed to 0 or below is
            // raised to 1. P is set to match, so that max_discount records the saving really
            // granted: with M 5 and P -7, P becomes -4.
            if (T <= 0 && !pack_for_xlik && (K || (allow_ustranscosts && have_ambaln))) {
                warn_cost_below_one(T, i, j, k, K != 0);
                P = 1 - M;
                T = 1;
            }
            x.max_discount = std::min(x.max_discount, P);
            x.cost_rows[i][j] = T;
            if (for_xlik && P) {
                xlispenal[k] = 1;
                xusptab[k][i][j].cost = P;
            }
        }
    }
    // With sets of ambiguous homology the triangles are checked whatever the other switches say.
    // Without them the check runs only if must_chk_triang is set and skip_trian_check is not. On
    // the remaining paths the low bit of root_flag is still set from the table.
    if (skip_trian_check && have_ambaln) {
        must_chk_triang = 0;
        check_cost_triangles(k);
    } else if (skip_trian_check) {
        must_chk_triang = 0;
        x.root_flag = cost_table_asymmetric(x) ? 1 : 0;
    } else if (must_chk_triang || have_ambaln) {
        check_cost_triangles(k);
    } else {
        x.root_flag = cost_table_asymmetric(x) ? 1 : 0;
    }
    // When a repair has just been made the table is out of date, so these results wait for the
    // next build. They also have to come after the triangle step, which assigns root_flag afresh,
    // whereas complex_min_steps adds bit 2 to it.
    if (!must_chk_triang) {
        std::vector<int32_t> maxima(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p)
            maxima[static_cast<size_t>(p)] = members[static_cast<size_t>(p)].max_cost;
        x.min_steps = complex_min_steps(k, maxima.data());
        if (pack_for_xlik == 1 && xlqmat && xlqmat[k]) build_transition_classes(k);
    }
    // Later builds reuse the cost rows and leave the likelihood side tables as they are.
    first_alloc_pass = 0;
}

// Gives a lower bound on the cost of the complex on a tree: the members' own minimum steps, plus
// what must arise inside the tree, less the largest discount. member_costs holds the largest
// Sankoff cost by member position, as build_complex_costs collects it. An outgroup number out of
// range falls back to taxon 0.
int complex_min_steps(int k, const int32_t* member_costs) {
    xnuc_rec& x = xnuc[k];
    const int og = outgroup >= 0 && outgroup < nt ? outgroup : 0;
    auto unscored = [](uint32_t cell) { return (cell & INAPPSET) == INAPPSET; };
    std::vector<int> fitting;
    for (int r = 0; r < x.num_states && !have_ambaln; ++r) {
        bool fits = true;
        for (int m = 0; m < x.num_members && fits; ++m) {
            int32_t code = x.member_states[r][m];
            uint32_t cell = cell_at(og, x.member_list[m]);
            // A recoded state fits the outgroup when each member agrees with the outgroup's cell:
            // an inapplicable or invented state requires an unscored cell, and an ordinary one
            // requires its bit to be set there.
            if (code < 0 || (code & NEW_STATE_BIT))
                fits = unscored(cell);
            else
                fits = (cell >> (code % 32)) & 1u;
        }
        if (fits) fitting.push_back(r);
    }
    if (have_ambaln) ambaln_fitting_states(k, fitting);
    bool some_set_member = false;
    x.new_state_steps = 0;
    // Steps every tree must have: new_state_steps, the changes into the invented states of
    // unobserved applicables (not real changes: the length leaves them out), and the arising
    // of members the outgroup lacks (real changes, which the length counts).
    int32_t must_arise = 0;
    int32_t total = 0;
    bool ancestral_asym = false, outgroup_asym = false;
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        const char_code_rec& cc = charcodes[c];
        if (cc.sankoff && cc.asymmetric) {
            if (cc.ancestral)
                ancestral_asym = true;
            else {
                outgroup_asym = true;
                x.root_flag |= 2;
            }
        }
        const bool in_set = have_ambaln && antiambaln && antiambaln[3 * c] >= 0;
        const bool later_level = ambaln_later_level(c);
        // Members of sets are left out of this sum; complex_ambaln_min_cost accounts for them at
        // the end.
        if (!in_set) total += cc.min_steps * static_cast<int32_t>(cc.weight);
        // u counts the fitting states in which this member is inapplicable. Above 0 it may call
        // for the warning below; equal to their number, it means the outgroup lacks the member
        // under every reading.
        int u = 0;
        for (int r : fitting)
            if (x.member_states[r][m] < 0 && !later_level) ++u;
        if (!fitting.empty() && u > 0 && !warned_outgroup_applicability) {
            for (int d = 0; d < LinkList[c].count && !warned_outgroup_applicability; ++d) {
                const link_def_rec& ld = LinkList[c].defs[d];
                if (ld.allowed) continue;
                for (int s = 0; s < ld.n_sup && !warned_outgroup_applicability; ++s) {
                    int xs = ld.sup[s];
                    if (xs < 0 || xs >= nc || !charcodes[xs].active) continue;
                    // The states present before a search sets the uninformative ones aside:
                    // an outgroup scored in one state is not ambiguous because the others left.
                    uint32_t cell = cell_at(og, xs), present = member_present_states(xs);
                    const bool ambiguous = cell == present && std::popcount(present) > 1;
                    if (!present || !(unscored(cell) || ambiguous)) continue;
                    // Tries the outgroup as if it were scored in the lowest state present, to see
                    // whether the complex would then fit. The cell belongs to the real data, so it
                    // is put back on both paths, and before warn_user is called.
                    set_cell_at(og, xs, 1u << std::countr_zero(present));
                    if (taxon_fits_complex(k, og, c)) {
                        warned_outgroup_applicability = true;
                        std::snprintf(aprinbuf, sizeof aprinbuf,
                                      "Some characters (e.g. %i, determining applicability of "
                                      "%i)\nare missing or ambiguous in outgroup taxon (%i). This "
                                      "can make\nevaluations of homoplasy imprecise! If possible, "
                                      "score outgroup \nunambiguously. N.B.: If you have not "
                                      "defined any asymmetric\ntransformation costs, you can "
                                      "select a different taxon as outgroup\nwithout changing "
                                      "costs.",
                                      xs, c, og);
                        set_cell_at(og, xs, cell);
                        warn_user(aprinbuf);
                    }
                    set_cell_at(og, xs, cell);
                }
            }
        }
        if (in_set) {
            some_set_member = true;
            continue;
        }
        // The price of one change before weighting: the largest cost for a Sankoff member,
        // min_steps for an additive one, and 1 otherwise.
        const int32_t unit = cc.sankoff ? member_costs[m] : cc.additive ? cc.min_steps : 1;
        if (auto_correct_unobs_applics && sumunobsapps && sumunobsapps[c]) {
            // With a count of 4 in sumunobsapps, 3 states, weight 10 and a unit of 1, this adds (4
            // + 1 - 3) * 10, or 20.
            int32_t e = (sumunobsapps[c] + 1 - static_cast<int32_t>(cc.num_states)) *
                        static_cast<int32_t>(cc.weight) * unit;
            total += e;
            x.new_state_steps += e;
            must_arise += e;
        }
        // Also met when no state fits the outgroup, as both sides are then 0. The arising is
        // charged only if some other taxon is scored for the character, and taxa that are not
        // active are ignored when check_only_active_taxa is set.
        if (u == static_cast<int>(fitting.size())) {
            bool scored = false;
            for (int t = 0; t < nt && !scored; ++t) {
                if (t == og || (check_only_active_taxa && !taxact[t])) continue;
                scored = !unscored(cell_at(t, c));
            }
            if (scored) {
                int32_t e = static_cast<int32_t>(cc.weight) * (cc.sankoff ? member_costs[m]
                                                               : (cc.additive && cc.min_steps)
                                                                   ? cc.min_steps
                                                                   : 1);
                // The root takes the outgroup's states, so the member arises inside the tree.
                total += e;
                must_arise += e;
                x.root_flag |= 2;
            }
        }
    }
    if (ancestral_asym && outgroup_asym && !warned_mixed_asymmetric) {
        warned_mixed_asymmetric = true;
        warn_user("Some complexes of dependent characters conformed by Sankof\nasymmetric "
                  "characters include some characters defined as ancestral,\nand some defined as "
                  "outgroup. This can produce inconsistent results\nin some cases. For "
                  "consistency in calculations, it is advisable\nto include only ancestral "
                  "asymmetric characters, or only outgroup,\nin any given group of dependent "
                  "characters.");
    }
    // max_discount is 0 or negative, so adding it lowers the sum; the bound is kept from going
    // below 0.
    int32_t r = std::max(total + x.max_discount, 0);
    if (some_set_member) {
        r += complex_ambaln_min_cost(k, member_costs, fitting);
        // The steps for invented states gathered above are dropped for a complex with sets, and
        // must_arise is not used as a floor there.
        x.new_state_steps = 0;
        return r;
    }
    // Discounts cannot remove changes that every tree must have. With a total of 30, a discount of
    // -25 and 10 that must arise, the result is 10 rather than 5.
    return std::max(r, must_arise);
}

}  // namespace zem
