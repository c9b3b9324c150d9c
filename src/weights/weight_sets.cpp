// Weighting sets and constant-weight characters: renumbering and matching of the user's sets,
// the sets written back as commands, the missing-entry concavities, the set preparation of a
// full optimization and the set fit. No command parsing; output only for warnings and "*".
#include "weights/weight_sets.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "likelihood/interpolate.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "parallel/parallel.h"
#include "search/sectors.h"
#include "weights/binary_matrix.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zem {

namespace {

constexpr int LANDMARK_TYPE = 16;

// Per defined set its packed number: kept outside the arena, so that it outlives every lock.
std::vector<int32_t> matchsets_store;
// Each character's part of its set's homoplasy on the last tree scored.
std::vector<double> set_part;
// The number of entries of each character's own fit table (several concavities).
std::vector<int32_t> own_table_size;
// Stays true once set, so the warning in split_mixed_sets appears only at the first mixed set met.
bool mixed_sets_warned = false;

// When this holds, set numbers pass through unchanged: match_weighting_sets maps each set to
// itself and fill_membership copies the user's numbers.
bool in_sector() { return ss_recurse_level || (iamslave && slave_running_a_sector); }
bool is_landmark(int c) { return charcodes[c].type == LANDMARK_TYPE; }
bool have_landmarks() { return landnc > 0; }
bool is_member(int c, int s) { return xdovodu_isinset_user[c] == s; }

// Records of the set list that may be addressed: defined and packed sets together.
int set_records() { return std::max(xdovodu_numsets, xdovodu_numpacksets); }

// A concavity of none (negative) means the reference concavity.
double effective_k(double k) { return k > 0 ? k : konk; }

// Renumbers the sets through the map (old number to new, -1 dropped).
void apply_set_map(const std::vector<int>& map, int count) {
    // Negative memberships are left as they are. A number beyond the end of the map becomes -1, so
    // its character ends up in no set.
    for (int c = 0; c < nc; ++c) {
        int s = xdovodu_isinset_user[c];
        if (s >= 0) xdovodu_isinset_user[c] = s < static_cast<int>(map.size()) ? map[s] : -1;
    }
    xdovodu_numsets = count;
}

// Returns one past the highest number, for sizing arrays indexed by set. It looks at the members
// too, as a character may carry a number the counter does not cover: with 3 sets defined and a
// character in set 5 the result is 6.
int highest_set_used() {
    int top = xdovodu_numsets;
    for (int c = 0; c < nc; ++c) top = std::max(top, xdovodu_isinset_user[c] + 1);
    return top;
}

// The entries of a character with a missing entry: the observed ones among the active taxa.
bool entry_missing(int t, int c) {
    // The landmark test has to come first: those characters are judged by their points, and
    // cell_at is not called for them.
    const char_code_rec& cc = charcodes[c];
    if (cc.type == LANDMARK_TYPE) return !lm_taxon_has_points(t, c);
    uint32_t cell = cell_at(t, c);
    if (cc.continuous) return cell == 0xFFFF0000u;
    return cell == MISSING;
}

int active_taxa() {
    int na = 0;
    for (int t = 0; t < nt; ++t)
        if (taxact[t] > 0) ++na;
    return na;
}

// The share r of a character's (or set's) homoplasy that its observed entries show, capped.
double observed_share(double obs, double pos) {
    // p is the homoplasy expected with the missing entries counted at multik_missfactor. With obs
    // 40, pos 50 and a factor of 0.5, p is 45 and the share 0.889. A character with nothing
    // observed gets the floor, 1 / multik_maxprop, instead of a share of zero; with no possible
    // entries at all the share is 1.
    double p = obs + multik_missfactor * (pos - obs);
    if (p <= 0) return 1.0;
    return std::max(1.0 / multik_maxprop, obs / p);
}

double concavity_for_share(double r) {
    // With konk 10 and a share of 0.8 the plain rule gives 8. Under multik_equalize the share
    // becomes a step-axis scale of 1.25, for which a matching concavity is searched.
    return multik_equalize ? concavity_for_weight_ratio(konk, 1.0 / r) : r * konk;
}

// xdovodu_isinset_true from the user's sets: the packed set of every active member.
void fill_membership(int32_t* out) {
    // Relies on match_weighting_sets having run, as it reads the map made there. Outside sectors,
    // inactive characters and members of sets without a packed number get -1.
    for (int c = 0; c < nc; ++c) {
        int s = xdovodu_isinset_user[c];
        if (in_sector())
            out[c] = s;
        else
            out[c] = s >= 0 && charcodes[c].active && s < static_cast<int>(matchsets_store.size())
                         ? xdovodu_matchsets[s]
                         : -1;
    }
}

// Set while prepare_weighting_sets runs: the membership array then is the preparation's own.
bool preparing_sets = false;

void print_numbers(const std::vector<int>& numbers, const char* indent) {
    int on_line = 0;
    for (int c : numbers) {
        // The break comes before the eleventh number, not after the tenth, so a list of exactly
        // ten leaves no empty line before the semicolon.
        if (on_line == 10) {
            print_newline();
            print_strings(indent);
            on_line = 0;
        }
        print_formatted("%6i ", c);
        ++on_line;
    }
    print_strings(";");
    print_newline();
}

}  // namespace

// ---- Definitions -----------------------------------------------------------------------------

void split_mixed_sets() {
    // New sets are appended above the starting number, so this downward walk never visits them.
    // Discrete members keep the old set number and landmark members move.
    for (int s = xdovodu_numsets - 1; s >= 0; --s) {
        bool discrete = false, landmark = false;
        for (int c = 0; c < nc; ++c) {
            if (!is_member(c, s)) continue;
            (is_landmark(c) ? landmark : discrete) = true;
        }
        if (!discrete || !landmark) continue;
        if (!mixed_sets_warned) {
            mixed_sets_warned = true;
            warn_user("Weighting sets can't contain both landmark and non-landmark "
                      "characters\nMixed weighting sets will be split in two");
        }
        for (int c = 0; c < nc; ++c)
            if (is_member(c, s) && is_landmark(c)) xdovodu_isinset_user[c] = xdovodu_numsets;
        // Raised only after the loop, so that all landmark members leaving one set share the same
        // new number.
        ++xdovodu_numsets;
    }
}

// Splitting comes before highest_set_used because it can add sets. The first map then closes the
// gaps: used numbers 0, 2 and 5 become 0, 1 and 2.
void renumber_weighting_sets() {
    if (have_landmarks()) split_mixed_sets();
    int top = highest_set_used();
    std::vector<char> used(static_cast<size_t>(top), 0);
    for (int c = 0; c < nc; ++c)
        if (xdovodu_isinset_user[c] >= 0) used[xdovodu_isinset_user[c]] = 1;
    std::vector<int> map(static_cast<size_t>(top), -1);
    int count = 0;
    for (int s = 0; s < top; ++s)
        if (used[s]) map[s] = count++;
    apply_set_map(map, count);
    if (!have_landmarks()) return;
    // Sets of discrete characters first, in the order of their first members, then the
    // landmark sets.
    std::fill(map.begin(), map.end(), -1);
    // The map now starts from the compacted numbers. If set 0 holds landmark character 7, set 1
    // characters 4 and 5, and set 2 character 1, the first pass gives set 2 number 0 and set 1
    // number 1, and the second gives set 0 number 2. No set is mixed by now, so its first member
    // decides its pass.
    int next = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < nc; ++c) {
            int s = xdovodu_isinset_user[c];
            if (s < 0 || map[s] >= 0 || is_landmark(c) != (pass == 1)) continue;
            map[s] = next++;
        }
    apply_set_map(map, count);
}

void renumber_sets_when_allowed() {
    if (userdef_fitf && !ss_recurse_level) renumber_weighting_sets();
}

void match_weighting_sets() {
    int defined = std::max(xdovodu_numsets, 1);
    // The assignment may move the storage, so the shared pointer is set again at every call and
    // older copies of it must not be kept.
    matchsets_store.assign(static_cast<size_t>(defined), -1);
    xdovodu_matchsets = matchsets_store.data();
    if (in_sector()) {
        for (int s = 0; s < xdovodu_numsets; ++s) xdovodu_matchsets[s] = s;
        return;
    }
    // Per set: 1 when it has an active discrete member of non-zero weight, 2 a landmark one.
    std::vector<int> kinds(static_cast<size_t>(defined), 0);
    for (int c = 0; c < nc; ++c) {
        int s = xdovodu_isinset_user[c];
        const char_code_rec& cc = charcodes[c];
        if (s < 0 || s >= xdovodu_numsets || !cc.active || !cc.weight) continue;
        // The values are bits, so a set with members of both kinds holds 3. It is then numbered
        // among the discrete sets, and the landmark pass skips it because it already has a number.
        kinds[s] |= have_landmarks() && is_landmark(c) ? 2 : 1;
    }
    int next = 0;
    if (!have_landmarks()) {
        for (int s = 0; s < xdovodu_numsets; ++s)
            if (kinds[s]) xdovodu_matchsets[s] = next++;
        xdovodu_numpacksets = next;
        return;
    }
    for (int s = 0; s < xdovodu_numsets; ++s)
        if (kinds[s] & 1) xdovodu_matchsets[s] = next++;
    // Discrete sets take the packed numbers below this value and the landmark sets follow. With
    // kinds 2, 1, 0, 1 the sets map to 2, 0, -1, 1; this becomes 2 and the total 3.
    xdovodu_non_landsets = next;
    for (int s = 0; s < xdovodu_numsets; ++s)
        if ((kinds[s] & 2) && xdovodu_matchsets[s] < 0) xdovodu_matchsets[s] = next++;
    xdovodu_numpacksets = xdovodu_num_landsets = next;
}

// Works from the user's memberships and not the packed ones, so inactive characters and sets
// without a packed number are written as well.
void write_weighting_sets() {
    std::vector<int> fixed;
    for (int c = 0; c < nc; ++c)
        if (xdovodu_fixwt_user[c]) fixed.push_back(c);
    if (!fixed.empty()) {
        print_formatted("xvodu /%fx%f ", xdovodu_eqsteps, xdovodu_user_factor);
        print_newline();
        print_strings("   ");
        print_numbers(fixed, "   ");
    }
    for (int s = 0; s < xdovodu_numsets; ++s) {
        std::vector<int> members;
        for (int c = 0; c < nc; ++c)
            if (is_member(c, s)) members.push_back(c);
        if (members.empty()) continue;
        print_strings("xvodu [ ");
        print_numbers(members, "        ");
    }
}

// ---- Concavities -----------------------------------------------------------------------------

double weight_ratio_mismatch(double k_try, double k, double s) {
    // Under a fit of h / (h + k), a step added after x extra steps costs k(k + 1) / ((k + x)(k + x
    // + 1)) relative to the first. For k 10, s 1 and k_try 5, the term for m = 1 compares 0.833
    // with 0.714, a mismatch of 14.3 per cent. The mean keeps its sign: positive says that k_try
    // is too low.
    double sum = 0;
    for (int m = 1; m <= 15; ++m) {
        double ms = m * s;
        double a = k * (k + 1) / ((k + ms) * (k + ms + 1));
        double b = k_try * (k_try + 1) / ((k_try + m) * (k_try + m + 1));
        sum += 100 * (a - b) / a;
    }
    return sum / 15;
}

double concavity_for_weight_ratio(double k, double s) {
    if (s > 0.99999 && s < 1.00001) return k;
    if (userdef_weighting_func && userdef_fitf) return k / s;
    // The search starts below k / s and moves in proportion to the trial value, which keeps a
    // positive trial positive. The best trial is kept apart because the last one tried need not be
    // the closest.
    double kt = 0.75 * k / s, step = 0.1;
    double best_k = kt, best = std::fabs(weight_ratio_mismatch(kt, k, s));
    int last_sign = 0;
    // The step halves at every change of sign; 2,000 rounds are far more than it needs.
    for (int round = 0; round < 2000; ++round) {
        double d = weight_ratio_mismatch(kt, k, s);
        if (std::fabs(d) < best) {
            best = std::fabs(d);
            best_k = kt;
        }
        int sign = d >= 0 ? 1 : -1;
        if (last_sign && sign != last_sign) {
            step /= 2;
            // Ten changes of sign end the search, as 0.1 halved ten times is about 0.000098.
            if (step < 0.0001) break;
        }
        last_sign = sign;
        kt += d >= 0 ? kt * step : -kt * step;
    }
    return best_k;
}

void set_extended_iw_concavities() {
    if (multik_missfactor == 0) return;
    if (xlinks_allowed) {
        ram_unlock(&opttag);
        ram_unlock(&schtag);
    }
    // Membership and starting concavities are rebuilt only when neither lock is held; otherwise
    // the existing membership array is used. Releasing both locks above forces the rebuild when
    // xlinks_allowed is set.
    if (!ram_tag_holds_lock(&opttag) && !ram_tag_holds_lock(&schtag)) {
        match_weighting_sets();
        for (int c = 0; c < nc; ++c)
            multik_userk[c] = charcodes[c].active && charcodes[c].weight ? konk : -1.0;
        // Outside a preparation the arrays of the last one are gone with its lock.
        if (!preparing_sets || !xdovodu_isinset_true)
            xdovodu_isinset_true = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nc) + 1);
        fill_membership(xdovodu_isinset_true);
    }
    double na = active_taxa();
    int records = set_records();
    // The two fit fields serve here as counters: fit sums the observed entries of a set's members
    // and work_fit the possible ones.
    for (int s = 0; s < records; ++s) xdovodu_setlist[s].fit = xdovodu_setlist[s].work_fit = 0;
    if (xlinks_allowed) {
        pack_complexes();
        if (inappnucs && xnuc) nuc_vodu_weights();
    }
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) {
            multik_userk[c] = -1.0;
            continue;
        }
        // This loop leaves the concavity of such a character alone and adds none of its entries to
        // the totals of its set.
        if (inappnucs && isinnuc && isinnuc[c] >= 0) continue;
        double obs = 0;
        for (int t = 0; t < nt; ++t)
            if (taxact[t] > 0 && !entry_missing(t, c)) ++obs;
        if (xdovodu_fixwt_user[c]) {
            multik_userk[c] = -1.0;
            continue;
        }
        int s = xdovodu_isinset_true[c];
        if (s < 0 || s >= records) {
            multik_userk[c] = concavity_for_share(observed_share(obs, na));
            continue;
        }
        // Members are pooled, so the set gets one share. With 25 active taxa and two members
        // observed in 20 and 10, the totals are 30 and 50; a factor of 1 gives 0.6, within the
        // cap, and konk 10 then gives a plain concavity of 6.
        xdovodu_setlist[s].fit += obs;
        xdovodu_setlist[s].work_fit += na;
    }
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        double k = concavity_for_share(observed_share(set.fit, set.work_fit));
        set.k = k;
        // The factor makes the first step cost the same under any concavity: (k + 1) / (konk + 1)
        // times 1 / (k + 1) is 1 / (konk + 1).
        set.kfactor = (k + 1) / (konk + 1);
        for (int c = 0; c < nc; ++c)
            if (xdovodu_isinset_true[c] == s) multik_userk[c] = k;
    }
}

void check_set_concavity() {
    if (!xdovodu_numpacksets || ss_recurse_level) return;
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        double k = 0;
        int first = -1;
        for (int c = 0; c < nc; ++c) {
            if (xdovodu_isinset_true[c] != s) continue;
            // The comparison is exact, without tolerance. A negative concavity is first replaced
            // by konk, so it agrees with a member whose concavity is konk itself.
            double kc = effective_k(multik_userk[c]);
            if (first < 0) {
                first = c;
                k = kc;
            } else if (kc != k) {
                std::snprintf(junkstr, sizeof junkstr,
                              "Every character in a weighting set must have the same "
                              "concavity!\nChar. %i (set %i) doesn't have the same k as "
                              "preceding chars. in the set...",
                              c, s);
                error_exit(junkstr);
            }
        }
        // A packed set without members falls back to the reference concavity, which makes its
        // factor 1.
        if (first < 0) k = konk;
        xdovodu_setlist[s].k = k;
        xdovodu_setlist[s].kfactor = (k + 1) / (konk + 1);
    }
}

void extrapolate_sets() {
    if (!xdovodu_stat || !dovodu || !userdef_weighting_func || !userdef_fitf) return;
    bool show = !ss_recurse_level;
    if (show) clear_progress_line();
    // The user function over the entries it defines; past them it keeps its last value.
    int defined = std::max(2, userdef_fit_size);
    auto user_at = [&](int j) { return userdef_fitf[std::min(j, defined - 1)]; };
    char label[64];
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        if (show) {
            std::snprintf(label, sizeof label, "Extrapolating set %i of %i", s + 1,
                          xdovodu_numpacksets);
            report_progress_nobreak(s, xdovodu_numpacksets, label);
        }
        double n = std::max<uint32_t>(set.n, 1);
        int m = static_cast<int>(set.m);
        // Cleared before the search below. The sets before this one already have their pointers
        // from this run, so a table of an earlier run is not shared.
        set.fit_table = nullptr;
        double v = 1.0;
        if (multik_is_on) {
            v = konk / effective_k(set.k);
        } else {
            // With one common concavity a table depends only on n and its length, so an earlier
            // set of equal n and no smaller m can lend its own. With several concavities v differs
            // between sets and each builds its table.
            for (int e = 0; e < s; ++e) {
                const weight_set_rec& earlier = xdovodu_setlist[e];
                if (earlier.fit_table && earlier.n == set.n && earlier.m >= set.m) {
                    set.fit_table = earlier.fit_table;
                    break;
                }
            }
            if (set.fit_table) continue;
        }
        // Table entries go by summed homoplasy, base entries by homoplasy per unit of weight. With
        // n 4, m 10 and v 1, q is 2: the base covers 0 to 3 and the table 0 to 11, whose last
        // entry reads the base at 2.75.
        int q = static_cast<int>(m / n * v);
        // The base function over entries 0 .. q + 1: the user's own, or stretched by v.
        std::vector<double> base(static_cast<size_t>(q) + 2);
        if (!multik_is_on) {
            for (int j = 0; j <= q + 1; ++j) base[j] = user_at(j);
        } else {
            int reach = static_cast<int>(q * v) + 3;
            std::vector<double> incr(static_cast<size_t>(std::max(reach, 2)));
            for (int j = 0; j < static_cast<int>(incr.size()); ++j)
                incr[j] = user_at(j + 1) - user_at(j);
            // The first step costs 1 and each later one the user's increment at a position
            // stretched by v. With konk 10 and a set concavity of 5, v is 2, so the second step
            // takes the increment at 2 and the third that at 4.
            base[0] = 0;
            base[1] = 1;
            for (int j = 1; j <= q; ++j)
                base[j + 1] =
                    base[j] + interpolate_at(incr.data(), static_cast<int>(incr.size()), j * v);
        }
        double* table = ram_low_array<double>(static_cast<uint64_t>(m) + 2);
        table[0] = 0;
        for (int i = 1; i <= m + 1; ++i)
            table[i] = n * interpolate_at(base.data(), q + 2, i * v / n);
        set.fit_table = table;
    }
    if (show) clear_progress_line();
}

void check_constant_weight() {
    if (!dovodu || !xdovodu_stat || ss_recurse_level) return;
    bool any_active = false;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        // The first active character of variable weight ends the check, so the warnings below are
        // reached only when there is none.
        if (!xdovodu_fixwt_user[c]) return;
        any_active = true;
    }
    if (any_active)
        warn_user("All active characters are of constant weight.\nThis is an inefficient way to "
                  "find trees\nof minimum-length under equal weights");
    else
        warn_user("No characters are active.  Sure you want to calculate \"scores\"?");
}

// ---- Preparation of a full optimization ------------------------------------------------------

void prepare_weighting_sets(int for_search) {
    bool sector = in_sector();
    xdovodu_isinset_true = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nc) + 1);
    // Inside a sector the sums and base values found for the whole data are kept, and only the
    // membership array is filled.
    if (!sector)
        for (int s = 0; s < xdovodu_numsets; ++s) {
            xdovodu_setlist[s].m = 0;
            xdovodu_setlist[s].base_whole = 0;
        }
    check_constant_weight();
    match_weighting_sets();
    if (!sector) {
        // Has to follow the matching, which sets the number of packed sets.
        for (int s = 0; s < xdovodu_numpacksets; ++s) xdovodu_setlist[s].n = 0;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            int s = xdovodu_isinset_user[c];
            if (s < 0 || s >= xdovodu_numsets || !cc.active) continue;
            int packed = xdovodu_matchsets[s];
            if (packed < 0) continue;
            weight_set_rec& set = xdovodu_setlist[packed];
            set.n += cc.weight;
            // Clamped at zero because the sum is unsigned and a negative span would wrap around. A
            // character of weight 3 with 2 to 7 steps adds 3 to n and 15 to m.
            int64_t span = std::max<int64_t>(0, int64_t{cc.max_steps} - cc.min_steps);
            set.m += static_cast<uint32_t>(span * cc.weight);
            xdovodu_isinset_true[c] = packed;
            // A constant discrete character is not packed: the steps it carries from outside
            // the data stay in its set's base value.
            if (for_search && !cc.continuous && cc.min_steps == cc.max_steps)
                set.base_whole += static_cast<double>(cc.internal_steps) * cc.weight;
        }
    } else {
        fill_membership(xdovodu_isinset_true);
    }
    // Both branches below read the membership filled above, so the concavities must come last.
    if (!multik_is_on) return;
    if (multik_missfactor == 0) {
        check_set_concavity();
    } else {
        // Makes the call refill the membership array allocated above instead of taking a second
        // one from the arena.
        preparing_sets = true;
        set_extended_iw_concavities();
        preparing_sets = false;
    }
}

void prepare_weighting_fields() {
    uint64_t fields = static_cast<uint64_t>(bin_nfields) + 1;
    xdovodu_fixwt_pack = ram_low_array_zero<uint8_t>(fields);
    multik_packdfitf = ram_low_array_zero<double*>(fields);
    multik_fitf = ram_low_array_zero<double*>(static_cast<uint64_t>(nc) + 1);
    multik_eqfact = ram_low_array<double>(static_cast<uint64_t>(nc) + 1);
    own_table_size.assign(static_cast<size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) multik_eqfact[c] = 1.0;
    // Fields in use form two ranges with a possible gap between them. With bin_words2 2 and
    // bin_fields2_used 20, fields 20 to 31 are unused and the second range starts at 32.
    // bin_field_char is read only for fields in use.
    auto in_use = [](int f) {
        return f < bin_fields2_used || (f >= 16 * bin_words2 && f < bin_fields_used);
    };
    for (int f = 0; f < bin_nfields; ++f) {
        // Every field starts with the shared zero table, so one that gets no table of its own
        // still has a pointer.
        multik_packdfitf[f] = multik_zero_fits;
        if (in_use(f)) xdovodu_fixwt_pack[f] = xdovodu_fixwt_user[bin_field_char[f]];
    }
    if (!multik_is_on) return;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (multik_userk[c] > 0) multik_eqfact[c] = (multik_userk[c] + 1) / (konk + 1);
        // The kinds skipped here keep a table size of 0, so own_table_fit computes their fit from
        // the formula.
        if (cc.continuous || cc.type == LANDMARK_TYPE || (cc.sankoff && !cc.state_tree)) continue;
        double* table = nullptr;
        own_table_size[c] = char_fit_tables(&table, c, nullptr);
        if (!table) own_table_size[c] = 0;
        // A coded character may occupy several fields, and all of them point to the same table;
        // any other character has its table under its own number.
        if (!cc.fit_flags[fit_flag_coded])
            multik_fitf[c] = table;
        else
            for (int f = 0; f < bin_nfields; ++f)
                if (in_use(f) && bin_field_char[f] == c) multik_packdfitf[f] = table;
    }
}

double own_table_fit(int c, const double* table, int64_t h) {
    if (h <= 0) return 0.0;
    int size = c < static_cast<int>(own_table_size.size()) ? own_table_size[c] : 0;
    if (table && h < size) return table[h];
    // A user function stays at its last value past the table's end; without one the formula takes
    // over. For konk 10 and a concavity of 4 the factor is 5/11, so 6 extra steps give 5/11 *
    // 6/10, about 0.273.
    if (table && size > 0 && userdef_weighting_func) return table[size - 1];
    double k = effective_k(multik_userk[c]);
    double x = static_cast<double>(h);
    return multik_eqfact[c] * x / (x + k);
}

// ---- Scoring ---------------------------------------------------------------------------------

void xvodu_select_set_values() {
    if (!xdovodu_stat || !dovodu) return;
    bool whole = ntax == realntax && !ss_recurse_level && !(iamslave && slave_running_a_sector);
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        set.h = whole ? set.base_whole : set.base_sector;
    }
    // The parts start at zero even where the set starts from a base value, so a set's homoplasy
    // can exceed the sum of its members' parts. This call must come before add_set_homoplasy,
    // which needs the array at its full size.
    set_part.assign(static_cast<size_t>(nc), 0.0);
}

void add_set_homoplasy(int c, int s, double amount) {
    if (s < 0 || s >= xdovodu_numpacksets) return;
    xdovodu_setlist[s].h += amount;
    // With a character number out of range the amount still counts for the set, but no member is
    // credited with it.
    if (c >= 0 && c < static_cast<int>(set_part.size())) set_part[c] += amount;
}

double set_fit_value(double n, double h, double k, double kfactor, bool own_concavity) {
    if (h <= 0 || n <= 0) return 0.0;
    // The concavity acts on homoplasy per unit of weight, and the result is scaled back by n. With
    // n 4, h 8 and konk 10, a is 2 and the fit 4 * 2 / 12, about 0.667.
    double a = h / n;
    if (own_concavity) return n * kfactor * a / (effective_k(k) + a);
    return n * a / (konk + a);
}

double packed_sets_fit() { return xiw_sets_fit_sum(); }

double xvodu_sets_fit() {
    // Must run before the loop, which divides up the set fits stored by this call.
    const double total = packed_sets_fit();
    for (int c = 0; c < nc; ++c) {
        int s = xdovodu_isinset_true[c];
        if (s < 0 || s >= xdovodu_numpacksets || !charcodes[c].active) continue;
        const weight_set_rec& set = xdovodu_setlist[s];
        double part = c < static_cast<int>(set_part.size()) ? std::max(0.0, set_part[c]) : 0.0;
        // With a set fit of 2 over a homoplasy of 10, a part of 3 scores 0.6. The share belonging
        // to the base value goes to no member, so the scores can add up to less than the returned
        // total.
        charcodes[c].score = set.h <= 0 ? 0.0 : set.fit * part / set.h;
    }
    return total;
}

}  // namespace zem
