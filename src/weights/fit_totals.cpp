// The fit total that "scores *" reports, read off the last full optimization. Reads the
// binary-coded matrix, never rebuilds it; no output.
#include "weights/fit_totals.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/errors.h"
#include "weights/binary_matrix.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"

namespace zem {

double chars_fit_sum() {
    if (xdovodu_stat) error_exit("Sorry, cannot calculate fit with extended implied weighting");
    if (actlandnc) error_exit("Sorry, cannot calculate fit with active landmark characters");
    // Characters scored by their own pass hold their implied cost; the coded ones are summed
    // from their fields below.
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        cc.score = cc.fit_flags[fit_flag_coded] ? 0.0 : 1.0 - cc.score;
    }
    for (int f = bin_nfields - 1; f >= 0; --f) {
        char_code_rec& cc = charcodes[bin_field_char[f]];
        int64_t s = bin_field_steps[f];
        if (f >= 16 * bin_words2) {
            if (f < bin_fields_used)
                cc.score = 1.0 - fit_of(s + cc.internal_steps - cc.min_steps);
        } else if (f < bin_fields2_used) {
            // Every binary component of a character has a minimum of one step.
            cc.score += 1.0 - fit_of(s + cc.internal_steps - 1);
        }
    }
    double total = 0.0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && cc.min_steps != cc.max_steps) total += cc.weight * cc.score;
    }
    return total;
}

}  // namespace zem
