// The outgroup setting and re-rooting of stored trees and of the tag tree: the commands
// "outgroup" and "reroot". The outgroup itself (outgroup, taxonomic_outgroup,
// automate_taxonomic_rooting) is declared with the tree buffer.
#pragma once
#include <cstdint>

namespace zem {

// Re-roots the stored trees whose flag is above 0 (all of them for null) so that the
// taxonomic outgroup stands apart, and reports. The taxonomy is not part of this version, so
// this refuses.
void reroot_on_taxonomic_outgroup(const int8_t* flags);

// outgroup [N | ] | [ [!] [category] ] ;
void cmd_outgroup();
// reroot [= P] [!] [[] [*] [trees] ;
void cmd_reroot();

}  // namespace zem
