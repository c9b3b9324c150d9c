// Consensus stabilization over the tasks of a job: each task sends task 0 the strict consensus
// of its new trees after a hit, and task 0 counts those that reach the target as hits of the
// whole job. Task 0 judges the stability itself (the xmult driver).
#include "consensus/consensus.h"
#include "consensus/search_consensus.h"
#include "data/data.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "landmarks/landmarks.h"
#include "parallel/msg.h"
#include "parallel/parallel.h"
#include "parallel/sister.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "search/xmult_settings.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include "weights/weights.h"
#include <algorithm>
#include <vector>

namespace zem {

namespace {

// A stored tree without its collapse marks, nodz entries.
std::vector<int32_t> unmarked(int slot) {
    // The mask clears the top bit of each entry, where the collapse mark sits. Entries from hinod
    // up to nodz stay zero.
    std::vector<int32_t> t(static_cast<size_t>(nodz), 0);
    const int32_t* s = mem_tree[slot];
    for (int v = 0; v < hinod && v < nodz; ++v) t[static_cast<size_t>(v)] = s[v] & 0x7fffffff;
    return t;
}

// Scores a copy because tree_score takes a writable pointer, so the caller's tree stays as it was.
double stored_score(const std::vector<int32_t>& t) {
    std::vector<int32_t> copy(t);
    return tree_score(copy.data(), 1);
}

int next_sister = 1;  // where task 0 goes on visiting the other tasks

}  // namespace

void send_consensus_trees(int first, int filter, int send, double target) {
    if (trees_in_vault >= max_vault_trees) {
        if (myslavenum == 0) {
            userstop = 2;
            error_exit("Sorry, filled tree-vault while stabilizing consensus... can't continue\n");
        }
        // A task other than 0 starts over at the first slot and overwrites its earlier consensus
        // trees.
        trees_in_vault = 0;
    }
    // With dovodu or actlandnc set, a score up to 1e-9 above the target still counts as reaching
    // it; otherwise the comparison is exact.
    const double margin = dovodu || actlandnc ? 1e-9 : 0;
    std::vector<std::vector<int32_t>> chosen;
    for (int s = std::max(first, 0); s < trees_in_mem; ++s) {
        std::vector<int32_t> t = unmarked(s);
        if (filter && stored_score(t) - margin > target) continue;
        chosen.push_back(std::move(t));
    }
    int32_t* slot = vault_tree[trees_in_vault];
    if (chosen.empty()) {
        // With nothing new chosen, the first older tree that reaches the target fills the slot as
        // it is. If there is none, the return leaves the vault unchanged and sends task 0 nothing.
        int older = -1;
        for (int s = 0; s < std::min(first, trees_in_mem) && older < 0; ++s)
            if (stored_score(unmarked(s)) - margin <= target) older = s;
        if (older < 0) return;
        const std::vector<int32_t> t = unmarked(older);
        std::copy(t.begin(), t.end(), slot);
    } else {
        // These pointers lead into the vectors of chosen, which must not change until the
        // consensus is made.
        std::vector<int32_t*> list;
        for (std::vector<int32_t>& t : chosen) list.push_back(t.data());
        const unsigned char kept_silent = silent;
        silent = 7;
        search_consensus_packed(slot, list.data(), static_cast<int>(list.size()),
                                reinterpret_cast<int8_t*>(contaxex));
        silent = kept_silent;
    }
    ++trees_in_vault;
    if (!send) return;
    sister_msg_begin(8);
    // The receiver reads a tree only after a score that is not negative, so this value and the
    // sending of the tree below must agree.
    msg_put_double(chosen.empty() ? -1.0 : target);
    sister_msg_send(psister_ids, 0, TAG_SISTER_CONSCORE);
    if (!chosen.empty()) send_trees_to_fuser(slot, psister_ids, 0);
}

int receive_consensus_trees(int have, int want, double* target) {
    // With have 3 and want 5, two hits are needed; with have 6 none are, and the loop does not
    // run.
    const int needed = std::max(0, want - have);
    int hits = 0;
    if (num_psisters < 2) return 0;
    if (next_sister < 1 || next_sister >= num_psisters) next_sister = 1;
    for (int visited = 0; visited < num_psisters - 1 && hits < needed && !userstop; ++visited) {
        const int s = next_sister;
        // Advanced before any continue or return, so the next visit goes to another task: with
        // four tasks the order is 1, 2, 3, 1.
        next_sister = s + 1 < num_psisters ? s + 1 : 1;
        if (!sister_msg_receive(psister_ids, s, TAG_SISTER_CONSCORE)) continue;
        const double x = msg_get_double();
        msg_done();
        // A negative score is a hit without a tree, so the vault is left alone.
        if (x < 0) {
            ++hits;
            continue;
        }
        // Waits, since the tree follows its score, and must be taken even when the score turns out
        // too high.
        receive_trees_into_vault(psister_ids, s, 0, 1);
        if (slave_poll_parent()) {
            userstop = 1;
            return -1;
        }
        if (userstop) return -1;
        if (x < *target - 1e-9) {
            *target = x;
            return -1;
        }
        if (x > *target + 1e-9) {
            // Frees the slot just filled: with target 100, a tree of bound 101 is dropped and is
            // no hit.
            --trees_in_vault;
            continue;
        }
        ++hits;
    }
    return hits;
}

}  // namespace zem
