// "dmerge*": characters of the loaded data set that carry the same name are fused, the later
// one's observations written into the earlier one where that is missing, states matched by
// name. A pair whose settings or observations disagree is reported and left as it was.
#include "data/data.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "dcomp/dcomp.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// The fields of both characters that a trial changes, kept for the undoing of the report pass.
struct pair_state {
    // Index 0 is the earlier character and 1 the later. Only the name pointers are copied; cells
    // and character names need no copy because the report pass returns before it reaches them.
    std::vector<char*> names[2];
    uint32_t present[2], states[2];
    uint8_t active[2], stale[2];
};

bool has_state_names(int c) {
    if (!statenames || !statenames[c]) return false;
    for (int k = 0; k < maxstate; ++k)
        if (statenames[c][k]) return true;
    return false;
}

const char* state_name(int c, int k) {
    return statenames && statenames[c] && k >= 0 && k < maxstate ? statenames[c][k] : nullptr;
}

// A missing name matches nothing, not even another missing one, so unnamed states are never paired
// by name.
bool same_name(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

void save_pair_state(int first, int later, pair_state& s) {
    int c[2] = {first, later};
    for (int i = 0; i < 2; ++i) {
        s.names[i].assign(static_cast<size_t>(maxstate), nullptr);
        if (statenames && statenames[c[i]])
            for (int k = 0; k < maxstate; ++k)
                s.names[i][static_cast<size_t>(k)] = statenames[c[i]][k];
        s.present[i] = charcodes[c[i]].states_present;
        s.states[i] = charcodes[c[i]].num_states;
        s.active[i] = charcodes[c[i]].active;
        s.stale[i] = charcodes[c[i]].stale;
    }
}

void restore_pair_state(int first, int later, const pair_state& s) {
    int c[2] = {first, later};
    for (int i = 0; i < 2; ++i) {
        if (statenames && statenames[c[i]])
            for (int k = 0; k < maxstate; ++k)
                statenames[c[i]][k] = s.names[i][static_cast<size_t>(k)];
        charcodes[c[i]].states_present = s.present[i];
        charcodes[c[i]].num_states = s.states[i];
        charcodes[c[i]].active = s.active[i];
        charcodes[c[i]].stale = s.stale[i];
    }
}

void report_cannot_fuse(int target, int source, const char* reason) {
    std::snprintf(aprinbuf, sizeof aprinbuf, "   Can't fuse %i-%i %s", target, source, reason);
    print_message(aprinbuf);
}

// The source loses its name and state names and is switched off; the target is brought up to
// date later.
void retire_source(int target, int source) {
    // Nameless and inactive, the source is passed over by the pairing loop from now on. Clearing
    // its state names leaves a pointer handed to the target in one of the two tables only.
    charnames[source] = nullptr;
    if (statenames && statenames[source])
        for (int k = 0; k < maxstate; ++k) statenames[source][k] = nullptr;
    charcodes[source].active = 0;
    charcodes[target].stale = 1;
}

int fuse_continuous_pair(int first, int later) {
    if (charcodes[first].weight != charcodes[later].weight) {
        report_cannot_fuse(first, later, "(different settings)");
        return 0;
    }
    if (report_status) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "   Fuse %i-%i (%s) into %i [continuous]", later,
                      first, charnames[first], first);
        print_message(aprinbuf);
    }
    retire_source(first, later);
    return 1;
}

// A cell translated through a table of fused states (-1: the state keeps its number).
uint32_t translate(uint32_t cell, const std::vector<int>& map) {
    // A missing cell must come out unchanged, since the caller tests for MISSING after the
    // translation.
    if (cell == MISSING) return cell;
    uint32_t out = 0;
    for (int k = 0; k < 32; ++k) {
        if (!((cell >> k) & 1u)) continue;
        // With map[0] = 1 and map[2] = 3, a cell holding states 0 and 2 (value 5) becomes states 1
        // and 3 (value 10). Collecting the result in a separate word keeps a moved state from
        // being moved again.
        int to = k < maxstate && map[static_cast<size_t>(k)] >= 0 ? map[static_cast<size_t>(k)] : k;
        out |= 1u << to;
    }
    return out;
}

// Pass 0 works out the fused states, prints them and returns before any cell is touched; pass 1
// repeats the work, then compares and writes the cells. Either pass may rewrite the target's state
// names on the way, so the caller has to restore the pair between them. Returns 1 when the pair
// can be, or has been, fused, and 0 after reporting why not.
int fuse_discrete_pair(int first, int later, int pass) {
    int target = first, source = later;
    bool use_source_names = true;
    // An earlier character without state names goes into the later one, so that names the later
    // one has stay with the survivor. States are then matched by number, because use_source_names
    // keeps named false.
    if (!has_state_names(first)) {
        target = later;
        source = first;
        use_source_names = false;
    }
    const char_code_rec& t = charcodes[target];
    const char_code_rec& s = charcodes[source];
    if (t.additive != s.additive || t.sankoff != s.sankoff || t.weight != s.weight ||
        t.ancestral != s.ancestral) {
        report_cannot_fuse(target, source, "(different settings)");
        return 0;
    }
    if (t.sankoff) {
        bool same = t.num_states == s.num_states;
        // If either cost table is null no entry is compared, and an equal number of states is
        // enough.
        for (int k = 0; same && k < maxstate * maxstate && t.costs && s.costs; ++k)
            same = t.costs[k] == s.costs[k];
        if (!same) {
            report_cannot_fuse(target, source, "(different step-matrices)");
            return 0;
        }
    }
    bool named = use_source_names && has_state_names(target) && has_state_names(source);
    // Fused numbers of the target's and the source's states.
    std::vector<int> tmap(static_cast<size_t>(maxstate), -1),
        smap(static_cast<size_t>(maxstate), -1);
    uint32_t present = t.states_present;
    if (named && t.sankoff) {
        // Step-matrix characters are matched by number and not renumbered, so a state observed in
        // both under two different names stops the fusion. A state unnamed in one of them passes.
        for (int k = 0; k < maxstate; ++k)
            if (((t.states_present & s.states_present) >> k & 1u) && state_name(target, k) &&
                state_name(source, k) && !same_name(state_name(target, k), state_name(source, k))) {
                report_cannot_fuse(target, source, "sankoff characters with different state names");
                return 0;
            }
    } else if (named && !t.additive) {
        // Target states keep their numbers. With red 0 and blue 1 in the target and blue 0 and
        // green 1 in the source, all observed, blue goes to 1 through its name and green to 2, the
        // lowest free number. present grows inside the loop so that the next new state can't be
        // given the same number.
        for (int k = 0; k < maxstate; ++k) {
            if (!((s.states_present >> k) & 1u) && !state_name(source, k)) continue;
            int to = -1;
            for (int j = 0; j < maxstate && to < 0; ++j)
                if (same_name(state_name(target, j), state_name(source, k))) to = j;
            if (to < 0) {
                if (!((s.states_present >> k) & 1u)) continue;
                for (int j = 0; j < maxstate && to < 0; ++j)
                    if (!((present >> j) & 1u)) to = j;
                bool free_left = false;
                // A new state may not take the last free number: at least one other must remain
                // unused.
                for (int j = 0; j < maxstate && to >= 0; ++j)
                    free_left |= j != to && !((present >> j) & 1u);
                if (to < 0 || !free_left) {
                    print_message("Cannot fuse chars.", int_to_str(source), "and",
                                  int_to_str(target), "- too many states result");
                    return 0;
                }
                if (statenames && statenames[target])
                    statenames[target][to] = statenames[source][k];
            }
            smap[static_cast<size_t>(k)] = to;
            present |= 1u << to;
        }
    } else if (named && t.additive) {
        // Spacing between states counts in additive characters, so all shared names must show the
        // same shift. With low and high at 0 and 2 in the target and at 1 and 3 in the source, the
        // offset is 1 and both agree. With high at 4 in the source its shift would be 2, and the
        // message would give 2 steps in the target against 3 in the source.
        int offset = 0, first_t = -1, first_u = -1;
        for (int k = 0; k < maxstate; ++k) {
            int u = -1;
            for (int j = 0; j < maxstate && u < 0; ++j)
                if (same_name(state_name(target, k), state_name(source, j))) u = j;
            if (u < 0) continue;
            if (first_t < 0) {
                first_t = k;
                first_u = u;
                offset = u - k;
            } else if (u - k != offset) {
                char why[256];
                std::snprintf(why, sizeof why, "(%s to %s is %i steps in %i, %i in %i)",
                              state_name(target, k), state_name(target, first_t),
                              std::abs(k - first_t), target, std::abs(u - first_u), source);
                report_cannot_fuse(target, source, why);
                return 0;
            }
        }
        if (first_t < 0) {
            report_cannot_fuse(target, source, "(no state names match)");
            return 0;
        }
        int larger = static_cast<int>(t.num_states > s.num_states ? t.num_states : s.num_states);
        // Keeps the shifted states below maxstate, given that states are numbered below
        // num_states. If maxstate is 32, 28 states with a shift of 3 pass, while 28 with a shift
        // of 4 are refused.
        if (larger + std::abs(offset) >= maxstate) {
            report_cannot_fuse(target, source, "(fusion results in too many states)");
            return 0;
        }
        // The character whose matched state has the lower number moves up by the offset.
        for (int k = 0; k < maxstate; ++k) {
            tmap[static_cast<size_t>(k)] = offset > 0 ? k + offset : k;
            smap[static_cast<size_t>(k)] = offset < 0 ? k - offset : k;
        }
        // Rebuilt from nothing, because the target's own states may have moved as well.
        present = 0;
        for (int k = 0; k < maxstate; ++k) {
            if ((t.states_present >> k) & 1u) present |= 1u << tmap[static_cast<size_t>(k)];
            if ((s.states_present >> k) & 1u) present |= 1u << smap[static_cast<size_t>(k)];
        }
        // Names are gathered in a separate table because shifting them in place would overwrite
        // some that have not been moved yet. A name shifted to maxstate or beyond is dropped.
        std::vector<char*> names(static_cast<size_t>(maxstate), nullptr);
        for (int k = 0; k < maxstate; ++k) {
            int tk = tmap[static_cast<size_t>(k)], sk = smap[static_cast<size_t>(k)];
            if (sk < maxstate && statenames[source][k])
                names[static_cast<size_t>(sk)] = statenames[source][k];
            if (tk < maxstate && statenames[target][k])
                names[static_cast<size_t>(tk)] = statenames[target][k];
        }
        for (int k = 0; k < maxstate; ++k) statenames[target][k] = names[static_cast<size_t>(k)];
    }
    if (!named || t.sankoff) {
        // States keep their numbers on both sides. The entries are written out, although translate
        // would treat -1 the same way, because the report below compares smap directly.
        for (int k = 0; k < maxstate; ++k) smap[static_cast<size_t>(k)] = k;
        present |= s.states_present;
        if (use_source_names && statenames && statenames[target] && statenames[source])
            for (int k = 0; k < static_cast<int>(s.num_states) && k < maxstate; ++k)
                if (!statenames[target][k]) statenames[target][k] = statenames[source][k];
    }
    if (pass == 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "   Fuse %i-%i (%s) into %i: ", source, target,
                      charnames[target], target);
        print_message(aprinbuf);
        // Lists each fused state with its origin. Where target states keep their numbers only the
        // source's state is given, and "none" means it was not observed there; for named additive
        // characters, where either side may have shifted, both origins are shown.
        for (int k = 0; k < maxstate; ++k) {
            if (!((present >> k) & 1u)) continue;
            const char* name = state_name(target, k);
            std::string line = "       " + std::to_string(k) +
                               (name ? " (" + std::string(name) + ")" : " (unnamed)");
            int from_s = -1, from_t = -1;
            for (int j = 0; j < maxstate; ++j) {
                if (((s.states_present >> j) & 1u) && smap[static_cast<size_t>(j)] == k) from_s = j;
                int tj = tmap[static_cast<size_t>(j)] >= 0 ? tmap[static_cast<size_t>(j)] : j;
                if (((t.states_present >> j) & 1u) && tj == k) from_t = j;
            }
            char buf[96];
            if (!t.additive || !named) {
                if (from_s < 0) {
                    line += " = none";
                } else {
                    std::snprintf(buf, sizeof buf, " = %i of %i (", from_s, source);
                    const char* sn = use_source_names ? state_name(source, from_s) : nullptr;
                    line += buf + std::string(sn ? sn : "unnamed") + ")";
                }
            } else {
                line += " = ";
                if (from_t >= 0) {
                    std::snprintf(buf, sizeof buf, "%i of %i ", from_t, target);
                    line += buf;
                    if (from_s >= 0) line += "and ";
                }
                if (from_s >= 0) {
                    std::snprintf(buf, sizeof buf, "%i of %i ", from_s, source);
                    line += buf;
                }
                const char* sn = from_s >= 0 ? state_name(source, from_s) : nullptr;
                const char* tn = from_t >= 0 ? state_name(target, from_t) : nullptr;
                line += sn   ? "(" + std::string(sn) + ")"
                        : tn ? "(" + std::string(tn) + ")"
                             : "(unnamed)";
            }
            print_message(line.c_str());
        }
        charcodes[target].states_present = present;
        return 1;
    }
    // Pass 1: nothing changes unless every taxon scored in both agrees.
    std::vector<uint32_t> fused(static_cast<size_t>(nt));
    bool mismatch = false;
    // Agreement means the same set of states, not an overlap: state 0 against states 0 and 1
    // together is a mismatch. All disagreeing taxa are listed, from the last to the first, before
    // the fusion is given up.
    for (int x = nt - 1; x >= 0; --x) {
        uint32_t sc = translate(cell_at(x, source), smap);
        uint32_t tc = translate(cell_at(x, target), tmap);
        fused[static_cast<size_t>(x)] = tc == MISSING ? sc : tc;
        if (tc == MISSING || sc == MISSING || tc == sc) continue;
        if (!mismatch)
            std::snprintf(aprinbuf, sizeof aprinbuf, "   Can't fuse %i-%i (%s) - ", source, target,
                          charnames[target]);
        else
            std::snprintf(aprinbuf, sizeof aprinbuf, "            ");
        print_strings(aprinbuf, taxname[x], " (", int_to_str(x), "), state mismatch\n");
        mismatch = true;
    }
    if (mismatch) return 0;
    // Written only once all taxa have passed, so a disagreement found late can't leave the column
    // half fused.
    for (int x = 0; x < nt; ++x) set_cell_at(x, target, fused[static_cast<size_t>(x)]);
    // num_states reaches up to the highest state, gaps included: states 1, 2 and 4 give 5.
    int highest = 0;
    for (int k = 0; k < 32; ++k)
        if ((present >> k) & 1u) highest = k;
    charcodes[target].states_present = present;
    charcodes[target].num_states = static_cast<uint32_t>(highest + 1);
    retire_source(target, source);
    return 1;
}

// Puts breakable back however the fusing ends.
struct breakable_off {
    // This initialiser takes the old value before the constructor body clears it.
    int saved = breakable;
    breakable_off() { breakable = 0; }
    ~breakable_off() { breakable = saved; }
};

}  // namespace

void fuse_same_named_chars() {
    require_data("fusing");
    if (!names_defined()) error_exit("Must name characters for fusing");
    if (opttag) ram_unlock_checked(&opttag);
    ram_unlock(&schtag);
    print_message("Merging characters with identical names:");
    calc_minmax_steps();
    breakable_off off;
    int fused = 0;
    for (int i = 0; i < nc; ++i) {
        if (!charnames[i] || !charcodes[i].active) continue;
        // Character i can itself be the source, when it has no state names; it is then inactive
        // and the loop must stop. Of the namesakes 3, 7 and 9, with 3 lacking state names, 3 goes
        // into 7, and 9 is met when i reaches 7. Otherwise i takes in its later namesakes one
        // after another.
        for (int j = i + 1; j < nc && charcodes[i].active; ++j) {
            if (!charnames[j] || !charcodes[j].active || std::strcmp(charnames[i], charnames[j]))
                continue;
            if (charcodes[i].continuous) {
                fused += fuse_continuous_pair(i, j);
                continue;
            }
            pair_state saved;
            save_pair_state(i, j, saved);
            int ok = fuse_discrete_pair(i, j, 0);
            // Needed after a successful report too, since pass 0 may have put shifted names into
            // the target. With an offset of 1, a second run on those names would find an offset of
            // 0 and leave the target's cells unshifted.
            restore_pair_state(i, j, saved);
            if (ok) fused += fuse_discrete_pair(i, j, 1);
        }
    }
    if (fused) {
        ccodetag = 0;
        calc_minmax_steps();
    } else {
        print_message("Matrix unmodified!");
    }
}

}  // namespace zem
