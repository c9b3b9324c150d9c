// No links exist yet: the entries other subsystems call do nothing but note the call.
#include "links/links.h"

namespace zem {

int32_t iternucrecstag = 0;
int32_t inappnucs = 0;
int32_t* isinnuc = nullptr;
links_call_record links_calls;

void links_rebuild() { ++links_calls.rebuilds; }
void scan_link_types() { ++links_calls.scans; }
void restore_link_codes() {}

void links_option_guard(const char*) {}

int have_ambaln = 0;
int32_t* antiambaln = nullptr;
int nuc_xmatrix_setup(int, int, int) { return 0; }
void reset_all_nuc_values(const int32_t*) {}

link_list_rec* LinkList = nullptr;
int32_t xlinks_allowed = 0;
int have_xlinks = 0;
int n_comp_defd = 0;
// Links are off until the links code exists: no tables to make, nothing to un-link.
link_list_rec* alloc_link_tables(int) { return nullptr; }
void links_unlink(int) {
    ++links_calls.unlinks;
    links_calls.conditions.clear();
}
void reset_link_condition(int superordinate, int subordinate) {
    links_calls.conditions.emplace_back(superordinate, subordinate);
}
void pack_complexes() { ++links_calls.packs; }
}  // namespace zem
