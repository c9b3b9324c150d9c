// What every Mk-type likelihood computation does before it computes: the packing of the
// matrix under the optimisation lock, the links brought up to date, the state frequencies and
// the checks on the state space and on the character types.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "likelihood/likelihood.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "macro/macro_switches_state.h"
#include <cstdio>

namespace zem {

namespace {

// Readies the packed matrix, the size of the state space and the state frequencies that a
// likelihood reads. prepare_lik_packing is the way in: it keeps what opttag has locked when that
// still serves, and otherwise has prepare_optimization pack anew, after which unequal priors can
// lead on to compute_empirical_freqs. The frequencies then lie in the low end of the arena, above
// that packing. The flags below hold each warning to a single showing.
int lik_warned_unobserved = 0;
int lik_warned_continuous = 0;
int lik_warned_additive = 0;

uint32_t lik_cell(int t, int c) {
    if (celldim == 4) return matrix4[t][c];
    if (celldim == 2) return matrix[t][c];
    return matrix1[t][c];
}

bool lik_is_discrete(const char_code_rec& cc) { return !cc.continuous && cc.type != 16; }

void lik_check_morphospace_size() {
    if (global_morphospace >= 2 && gtotsmax > global_morphospace) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Sorry, user-defined morphospace must be greater\nthan or equal to maximum "
                      "matrix state (%.0f)",
                      gtotsmax);
        error_exit(aprinbuf);
    }
}

// Warns once when some character has states below its largest that no taxon holds.
void lik_check_unobserved_states() {
    if (lik_warned_unobserved || global_morphospace) return;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!lik_is_discrete(cc)) continue;
        if (inappnucs > 0 && isinnuc && isinnuc[c] >= 0) continue;
        uint32_t k = cc.num_states;
        // A shift by 32 is undefined in C++, so 32 or more states take the full mask outright.
        // With 3 states the mask is 7; a character that shows only states 0 and 2 has 5 and sets
        // off the warning.
        uint32_t all = k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
        if (cc.states_present == all) continue;
        lik_warned_unobserved = 1;
        warn_user("To calculate likelihoods without links (\"xlinks\" command)\nstates smaller "
                  "than the observed maximum but not present in any\nterminal will be "
                  "considered.\n   If you want to remove unobserved states from the "
                  "calculations\n(so as to produce likelihood values identical to those with "
                  "links)\nyou can use the \"nstates min;\" option to compress the states\nand "
                  "reduce the numerical state codes.");
        return;
    }
}

}  // namespace

void check_user_morphospace() {
    if (global_morphospace < 2) return;
    lik_check_morphospace_size();
    gtotsmax = global_morphospace;
}

// Fills empifreq in mode 1 and the rows of ind_empifreq in modes 2 and 3. gtotsmax is first raised
// to the largest num_states, inactive characters included, since it sets the width of the arrays
// made here.
void compute_empirical_freqs() {
    if (global_morphospace >= 2) {
        lik_check_morphospace_size();
        gtotsmax = global_morphospace;
    }
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].num_states > gtotsmax) gtotsmax = charcodes[c].num_states;
    int g = static_cast<int>(gtotsmax);
    if (g < 1) g = 1;
    empifreq = ram_low_array_zero<double>(static_cast<uint64_t>(g));
    mkef_lptrx = ram_rows_of<double>(g, g, true);
    mkef_rptrx = ram_rows_of<double>(g, g, true);
    mkef_mptrx = ram_rows_of<double>(g, g, true);
    ind_empifreq = nullptr;
    if (use_empifreq >= 2) ind_empifreq = ram_rows_of<double>(nc + 1, g, true);
    double count = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        if (!lik_is_discrete(cc))
            error_exit("Likelihood (Mk model) can't be done on continuous/landmark chars.");
        int k = static_cast<int>(cc.num_states);
        if (use_empifreq == 3) {
            const int32_t* prior = oldccodes ? oldccodes[c].costs : nullptr;
            // A stored 2500 gives 0.25. A first value of 0 means the character has no priors, and
            // it gets equal ones, such as 0.25 for each of 4 states.
            for (int s = 0; s < k && s < g; ++s)
                ind_empifreq[c][s] = prior && prior[0] ? prior[s] / 10000.0 : 1.0 / k;
            continue;
        }
        if (use_empifreq == 2) {
            for (int s = 0; s < g; ++s) empifreq[s] = 0;
            count = 0;
        }
        for (int t = 0; t < nt; ++t) {
            if (taxact && !taxact[t]) continue;
            uint32_t cell = lik_cell(t, c);
            if (cell == MISSING) continue;
            // Missing cells stay out of the divisor. In mode 2, cells 0, 0, 1 and one missing give
            // 2/3 and 1/3; in mode 1 the tally runs on over the active characters and is divided
            // once at the end.
            count += 1;
            if (!use_empifreq) continue;
            for (int s = 0; s < g && s < 32; ++s)
                if (cell & (1u << s)) empifreq[s] += 1.0;
        }
        if (use_empifreq == 2 && count != 0)
            for (int s = 0; s < g; ++s) ind_empifreq[c][s] = empifreq[s] / count;
    }
    if (use_empifreq == 1 && count != 0)
        for (int s = 0; s < g; ++s) empifreq[s] /= count;
}

void refuse_lik_in_complex_walk() {
    if (!now_doing_iternucrecs) return;
    // Cleared before the error is raised, so the flag does not stay set once the walk is broken
    // off.
    now_doing_iternucrecs = 0;
    error_exit("When iterating complex reconstructions, you cannot optimize a complex");
}

void prepare_lik_packing(int force) {
    (void)force;
    refuse_lik_in_complex_walk();
    // With equal priors the flag is used up by the one call that leaves the packing as it is.
    // Other priors need their frequencies made again, so they drop the lock.
    if (no_lik_repacking) {
        if (!use_empifreq) {
            no_lik_repacking = 0;
            return;
        }
        ram_unlock(&opttag);
    } else if (use_empifreq)
        ram_unlock(&opttag);
    // A lock still held means the packing can be reused: as it stands when links are not allowed,
    // or with its links renewed if it was made for them. Otherwise control falls through to a new
    // packing.
    if (opttag && ram_tag_holds_lock(&opttag)) {
        if (!xlinks_allowed) return;
        if (is_packed_for_xlik) {
            links_rebuild();
            check_repeated_in_logic();
            lik_check_unobserved_states();
            return;
        }
    }
    ram_unlock(&opttag);
    // Up only while prepare_optimization runs, so that later packings do not inherit it.
    pack_for_xlik = 1;
    is_packed_for_xlik = 0;
    prepare_optimization();
    pack_for_xlik = 0;
    if (xlinks_allowed && !lik_warned_unobserved) {
        links_rebuild();
        lik_check_unobserved_states();
    }
    if (inappnucs > 0) {
        check_repeated_in_logic();
        is_packed_for_xlik = 1;
        // the lock must also cover what the packing of the complexes took since
        char* noted = ram_low_mark();
        ram_unlock_checked(&opttag);
        char* now = ram_low_mark();
        // If the mark stood at 1000 and unlocking drops it to 600, 400 bytes are taken again, so
        // the new lock reaches as far as the memory in use did.
        if (noted > now) ram_alloc_low(static_cast<uint64_t>(noted - now));
        ram_lock(&opttag);
        return;
    }
    if (use_empifreq) compute_empirical_freqs();
}

void warn_lik_not_discrete() {
    if (lik_warned_continuous) return;
    lik_warned_continuous = 1;
    warn_user("Likelihood calculations apply ony to discrete characters.\n"
              "Continuous/landmark characters will be ignored.");
}

void check_lik_char_types() {
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        if (!lik_is_discrete(cc)) {
            warn_lik_not_discrete();
        } else if ((cc.additive || cc.sankoff) && !lik_warned_additive) {
            lik_warned_additive = 1;
            warn_user("Likelihood calculations apply ony to nonadditive characters.\n"
                      "Additive/Sankoff characters will be considered as non-additive.");
        }
    }
}

}  // namespace zem
