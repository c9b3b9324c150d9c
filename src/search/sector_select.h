// The selections of constrained sectors (groups of the tree constraint) and of the diameter
// sector (nodes within a distance of a center node), each ending in setup_sector.
#pragma once
#include <cstdint>

namespace zem {

// Per constraint node: its constrained terminals and its highest-numbered one; the candidate
// groups; per working-tree node its (constrained) terminals. Arena arrays of one constrained
// search; null outside it.
extern int32_t *constsectsize, *constsectlast, *constsectlist, *realtreesize;
// The group's working-tree node while a constrained sector under asymmetric costs is in force.
extern int sankoff_asymmetric_entry_point;

// realtreesize from the constrained terminals below each node (lef/rig and nodlist built).
void css_candidate_nodes();
// The group of constraint node group, each sub-group one border node, set up: 1 to analyse.
int select_css_sector(int group);
// The sector around dss_center within dss_diameter nodes (lowered until it holds at most half
// the taxa), set up; dss_sizewas its terminals. A center missing from the tree is refused.
int select_dss_sector();

}  // namespace zem
