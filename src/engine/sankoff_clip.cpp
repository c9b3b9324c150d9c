// Clip costs of Sankoff characters with asymmetric costs: the steps before a clip, and for
// every node of a clipped subtree the steps and fit change of rerooting the subtree there, with
// each node cluster's least values. Called by the swappers only; no allocation, no output.
#include "data/costs.h"
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/unpacked_costs.h"
#include "engine/weighting_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

namespace zem {

using namespace unpacked;

int32_t* numpist = nullptr;

namespace {

// The clipped subtree breadth-first from c into cliclalist; returns its length.
int clipped_list(int c) {
    int n = 0;
    cliclalist[n++] = c;
    for (int i = 0; i < n; ++i) {
        const int u = cliclalist[i];
        if (u >= ntax) {
            cliclalist[n++] = lef[u];
            cliclalist[n++] = rig[u];
        }
    }
    return n;
}

void reset_cluster_counts() {
    // Under implied weighting a complex's cluster value is the greatest length, else the least.
    const int32_t start = dovodu ? INT32_MIN : INT32_MAX;
    if (nucnumpistclust)
        for (int q = 0; q < maxclustnum; ++q)
            std::fill(nucnumpistclust[q], nucnumpistclust[q] + inappnucs, start);
    if (!numpistclust) return;
    for (int q = 0; q < maxclustnum; ++q)
        std::fill(numpistclust[q], numpistclust[q] + num_sankoff_chars, INT32_MAX);
}

// f(k) for every Sankoff character with asymmetric costs (k counted over both blocks).
template <class F> void each_asymmetric(F&& f) {
    for (int i = 0; i < numasym16; ++i) f(asymlist16[i]);
    for (int i = 0; i < numasym32; ++i) f(ncsan16 + asymlist32[i]);
}

void copy_step_counters() {
    if (numpistbas)
        for (int k = 0; k < num_sankoff_chars; ++k) numpistbas[k] = indcc[san_slot(k)].steps;
    if (inappnucs > 0 && nucnumpistbas)
        for (int k = 0; k < inappnucs; ++k)
            nucnumpistbas[k] = static_cast<int32_t>(std::lround(xnuc[k].cur_length));
}

// The implied fit change of an asymmetric slot going from n to s steps.
double slot_fit_change(const indcc_rec& r, int32_t n, int32_t s) {
    if (xdovodu_stat && multik_is_on)
        return r.concavity_ratio * (implied_of(std::max(0, s), least_cost(r), r.concavity) -
                                    implied_of(std::max(0, n), least_cost(r), r.concavity));
    return implied_of(std::max(0, s), least_cost(r), konk) -
           implied_of(std::max(0, n), least_cost(r), konk);
}

// Phase 1, linear weights: the clip's own length change comes off the rerooted costs.
void lower_by_clip_difference(int n) {
    reset_cluster_counts();
    for (int i = 0; i < n; ++i) {
        const int u = cliclalist[i];
        const int q = isinclu[u];
        if (lookup_indcost && numpistclust)
            each_asymmetric([&](int k) {
                int32_t& v = lookup_indcost[u][k];
                v -= onclip_lendiff[san_slot(k)];
                numpistclust[q][k] = std::min(numpistclust[q][k], v);
            });
        if (nuclookup_indcost && nucnumpistclust && nuconclip_lendiff)
            for (int a = 0; a < nucnumasym; ++a) {
                const int k = nucasymlist[a];
                // The clipped node's own rooting starts from its own subtree's steps.
                if (u == cliclalist[0]) nuclookup_indcost[u][k] = nuclookdn_indcost[u][k];
                int32_t& v = nuclookup_indcost[u][k];
                v -= nuconclip_lendiff[k];
                nucnumpistclust[q][k] = std::min(nucnumpistclust[q][k], v);
            }
        if (root_change_cost)
            cluster_root_change_cost[q] =
                std::min(cluster_root_change_cost[q], root_change_cost[u]);
    }
}

// Phase 3: the steps of every asymmetric character with the subtree rerooted at each node.
void rerooted_steps(int c, int n) {
    reset_cluster_counts();
    for (int i = 0; i < n; ++i) {
        const int u = cliclalist[i];
        const int q = isinclu[u];
        if (dovodu) {
            root_change_cost[u] = 0;
            if (xdovodu_stat)
                for (int s = 0; s < xdovodu_numpacksets; ++s) {
                    weight_set_rec& set = xdovodu_setlist[s];
                    set.work_h = set.h;
                    set.work_fit = set.fit;
                }
        }
        if (lookup_indcost && lookdn_indcost && numpistclust)
            each_asymmetric([&](int k) {
                const indcc_rec& r = indcc[san_slot(k)];
                const int32_t steps = r.steps;
                const int32_t s = lookup_indcost[u][k] - lookdn_indcost[c][k] + steps;
                lookup_indcost[u][k] = s;
                numpistclust[q][k] = std::min(numpistclust[q][k], s);
                if (!dovodu) return;
                if (xdovodu_stat && xiw_fixed_sankoff(r.set_code))
                    root_change_cost[u] += r.weight * (s - steps) * xdovodu_factor;
                else if (xdovodu_stat && xiw_member(r.set_code))
                    // A member of a weighting set counts through its set's homoplasy.
                    xdovodu_setlist[xiw_set_of(r.set_code)].work_h += s - steps;
                else
                    root_change_cost[u] += r.weight * slot_fit_change(r, steps, s);
            });
        if (!dovodu && nuclookup_indcost && nuclookdn_indcost && nucnumpistclust)
            // Linear weights: the steps of each directional complex over the two pieces with
            // the subtree re-rooted at u (the clip's own join already taken off above).
            for (int a = 0; a < nucnumasym; ++a) {
                const int k = nucasymlist[a];
                int32_t& v = nuclookup_indcost[u][k];
                v += static_cast<int32_t>(xnuc[k].cur_length) - nuclookdn_indcost[c][k];
                nucnumpistclust[q][k] = std::min(nucnumpistclust[q][k], v);
            }
        if (dovodu && nuclookup_indcost && nuclookdn_indcost)
            for (int a = 0; a < nucnumasym; ++a) {
                const int k = nucasymlist[a];
                const xnuc_rec& x = xnuc[k];
                if (x.total_weight <= 0) continue;
                const double t = x.cur_length;
                // The clipped node in its own rooting changes nothing.
                if (u == c) nuclookup_indcost[c][k] = nuclookdn_indcost[c][k];
                const double s = nuclookup_indcost[u][k] - nuclookdn_indcost[c][k] + t;
                // The join evaluators measure their fit change from this length.
                nuclookup_indcost[u][k] = static_cast<int32_t>(std::lround(s));
                if (nucnumpistclust)
                    nucnumpistclust[q][k] = std::max(nucnumpistclust[q][k], nuclookup_indcost[u][k]);
                if (s == t) continue;
                // Extended implied weighting: through the complex's set, or its own fit.
                if (xdovodu_stat) {
                    const int set = nuc_xiw_set(k);
                    if (set >= 0)
                        xdovodu_setlist[set].work_h += nuc_xiw_set_h(k, s) - nuc_xiw_set_h(k, t);
                    else
                        root_change_cost[u] += nuc_xiw_fit(k, s) - nuc_xiw_fit(k, t);
                    continue;
                }
                const double ratio = (1 / (konk + 1)) / (1 / (x.nuc_concavity + 1));
                root_change_cost[u] += complex_reroot_fit_change(
                    std::max(t, static_cast<double>(x.min_steps)),
                    std::max(s, static_cast<double>(x.min_steps)), x.min_steps, x.total_weight,
                    x.nuc_concavity, ratio);
            }
        if (dovodu && xdovodu_stat)
            for (int s = 0; s < xdovodu_numpacksets; ++s) {
                const weight_set_rec& set = xdovodu_setlist[s];
                if (!set.n) continue;
                const double h = std::max(0.0, set.work_h / set.n);
                const double k = multik_is_on ? set.k : konk;
                const double factor = multik_is_on ? set.kfactor : 1.0;
                root_change_cost[u] += factor * set.n * h / (k + h) - std::max(0.0, set.fit);
            }
        cluster_root_change_cost[q] = std::min(cluster_root_change_cost[q], root_change_cost[u]);
    }
}

}  // namespace

void save_presplit_steps() {
    if (numpistbas)
        for (int k = 0; k < num_sankoff_chars; ++k) {
            numpistbas[k] = indcc[san_slot(k)].steps;
            if (track_asym_indcosts && presplitsteps) presplitsteps[k] = numpistbas[k];
        }
    if (inappnucs > 0 && nucnumpistbas) {
        for (int k = 0; k < inappnucs; ++k) {
            nucnumpistbas[k] = static_cast<int32_t>(std::lround(xnuc[k].cur_length));
            if (track_asym_indcosts && nucpresplitsteps) nucpresplitsteps[k] = nucnumpistbas[k];
        }
        nucnumpist = nucnumpistbas;
    }
    numpist = numpistbas;
}

void clip_cost_sankoff(int clipped) {
    // Without asymmetric costs nothing but the counters has a place to go.
    if (!root_change_cost) {
        copy_step_counters();
        return;
    }
    if (!dovodu && clipped >= ntax) lower_by_clip_difference(clipped_list(clipped));
    copy_step_counters();
    if (clipped < ntax) return;
    rerooted_steps(clipped, clipped_list(clipped));
}

// Both steps counts go through the same real division, so that an unchanged count gives no
// change of fit.
double complex_reroot_fit_change(double t, double s, double base, double w, double k, double f) {
    const double h0 = (t - base) / w, h1 = (s - base) / w;
    return w * (f * h1 / (k + h1) - f * h0 / (k + h0));
}

}  // namespace zem
