// Temporary collapsing for consensus: refusals of rules that cannot serve, the note on the
// rule in force, and turning the switch off. Never collapses a stored tree.
#include "consensus/temp_collapse.h"
#include "consensus/consensus.h"
#include "data/costs.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "search/collapse_cmd.h"
#include "search/schsup/search_frame.h"

namespace zem {

// Before a consensus-type computation, settles whether the collapsing rule in force can be applied
// to its trees and readies the engine that the rule needs. note_temp_collapse filters out the
// cases with nothing to do and hands the rest to prepare_temp_collapse. cancel_temp_collapse
// clears the shared switch collapse_consensuses instead, after which note_temp_collapse returns at
// once. The scan for asymmetric Sankoff characters only decides here whether a warning is added.
bool active_asymmetric_sankoff() {
    if (!charcodes) return false;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && cc.sankoff && cc.asymmetric) return true;
    }
    return false;
}

void prepare_temp_collapse(int allow_swap, const char* what) {
    int rule = get_collapse_rule();
    // Tested before anything is printed or prepared, so a refused rule 4 leaves no note behind.
    if (rule == 4)
        error_printf("Error (%s): cannot use rule 4 to collapse during consensus calculation",
                     current_command ? current_command : "");
    if (!jaking) {
        print_newline();
        print_strings("Note: for consensus calculation, trees will be \ntemporarily collapsed ");
        show_collapse_rule();
        if (active_asymmetric_sankoff() && !track_asym_indcosts && rule == 6 && suboptimal > 0 &&
            relative_suboptimal > 0)
            print_strings("\n\nNote: with asymmetric Sankoff characters, relative fit "
                          "differences\nwith rearranged tree calculated only approximately "
                          "during TBR",
                          "\nUse \"cost &;\" command to calculate exactly (more memory/time)\n");
        print_newline();
    }
    // Rules below 4 need the optimization alone; with 4 refused above, only higher rules reach the
    // swapping test and the search state.
    if (rule < 4) {
        prepare_optimization();
        return;
    }
    if (!allow_swap)
        error_printf("Error (%s): can't collapse with SPR or TBR for %s",
                     current_command ? current_command : "", what);
    // Without data there is nothing to pack (and no tree to collapse).
    if (datatag) init_search_state();
}

// Passing 1 for allow_swap rules out the swapping refusal, the one place that prints the name, so
// an empty name is enough.
void note_temp_collapse() {
    if (!collapse_consensuses || get_collapse_rule() == 0) return;
    prepare_temp_collapse(1, "");
}

void cancel_temp_collapse(const char* leadin) {
    if (!collapse_consensuses) return;
    warn_user(leadin, "temporary collapsing will be deactivated");
    collapse_consensuses = 0;
}

}  // namespace zem
