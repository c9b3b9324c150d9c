// The optimization engine as the interpreter sees it.
#pragma once

namespace zem {

extern int use_alt_bit_searches;
extern int autocollapse_searches;
extern int skip_trian_check;
extern int pack_for_xlik;
extern int skip_pack_one;

using collapse_rule_fn = int (*)(int node);
extern collapse_rule_fn mark_supported;
int collapse_rule3(int node);
void restore_char_weights();

}  // namespace zem
