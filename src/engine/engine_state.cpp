// Engine switches, the node-cluster size, the node-cluster records and the fit tables. Full
// optimization lives in fullopt.cpp, the collapse rules in collapse.cpp.
#include "engine/engine.h"
#include "data/data.h"
#include "engine/fit_table_state.h"
#include "engine/node_cluster_state.h"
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

node_cluster_rec* clusmat = nullptr;
int32_t numclusters = 0;
int ands_in_use = 0;
and_ord_bucket* and_ord_list = nullptr;

double* fitf = nullptr;
int globmaxh = 0;
double* search_fitf = nullptr;
double* fitdiff_table = nullptr;
double* xfitf = nullptr;
double* xfitdif = nullptr;
int search_fit_entries = 0;
int steps_offset = 0;

}  // namespace zem
