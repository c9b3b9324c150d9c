// Engine switches and the collapse rule in force. The rules themselves come with full
// optimization.
#include "engine/engine.h"
#include "data/data.h"
#include "interp/errors.h"

namespace zem {

int use_alt_bit_searches = 0;
int autocollapse_searches = 0;
int skip_trian_check = 0;
int pack_for_xlik = 0;
int skip_pack_one = 0;
int is_packed_for_xlik = 0;

int collapse_rule3(int) { return 1; }
collapse_rule_fn mark_supported = collapse_rule3;
void restore_char_weights() {}

int* backfrompack = nullptr;
int32_t* get_current_tree() { return nullptr; }

void prepare_optimization() {
    error_exit("Optimization of trees is not available in this version");
}
void optimize_tree(int32_t*) {
    error_exit("Optimization of trees is not available in this version");
}
void downpass_all_chars(int32_t*) {
    error_exit("Optimization of trees is not available in this version");
}
double full_tree_score(int32_t*) {
    error_exit("Optimization of trees is not available in this version");
}
int must_allocate_linksteps = 0;

int clustersize = 15;
// The pass routines come with full optimization.
void set_char_passes() {}
void set_clustersize_for_nt() { clustersize = nt < 15 ? nt : 15; }
}  // namespace zem
