// The outgroup setting and re-rooting of stored trees and of the tag tree: the commands
// "outgroup" and "reroot". The outgroup itself (outgroup, taxonomic_outgroup,
// automate_taxonomic_rooting) is declared with the tree buffer.
#pragma once
#include <cstdint>

namespace zem {

// Re-roots the stored trees whose flag is above 0 (all of them for null) so that the
// taxonomic outgroup stands apart, and reports (it lives with the taxonomy).
void reroot_on_taxonomic_outgroup(const int8_t* flags);
// The taxonomy node "outgroup [;" takes: the smallest named child of the taxonomy's root.
int guess_taxonomic_outgroup();

// outgroup [N | ] | [ [!] [category] ] ;
void cmd_outgroup();
// reroot [= P] [!] [[] [*] [trees] ;
void cmd_reroot();

}  // namespace zem
