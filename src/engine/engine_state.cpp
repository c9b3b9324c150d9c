// Engine switches and the collapse rule in force. The rules themselves come with full
// optimization.
#include "engine/engine.h"

namespace zem {

int use_alt_bit_searches = 0;
int autocollapse_searches = 0;
int skip_trian_check = 0;
int pack_for_xlik = 0;
int skip_pack_one = 0;

int collapse_rule3(int) { return 1; }
collapse_rule_fn mark_supported = collapse_rule3;
void restore_char_weights() {}

}  // namespace zem
