// Engine switches and the node-cluster size. Full optimization lives in fullopt.cpp, the
// collapse rules in collapse.cpp.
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

int* backfrompack = nullptr;

int clustersize = 15;
void set_clustersize_for_nt() { clustersize = nt < 15 ? nt : 15; }
}  // namespace zem
