// Edit costs of aligned sequences read as strings (gaps left out), the unit-cost distances of
// "rcompl", and "rcompl", which sorts the taxa of each block into two orientations. Only DNA
// blocks are examined by "rcompl"; no cell is changed here.
#include "data/seqcosts.h"
#include "data/data.h"
#include "data/groups.h"
#include "data/taxa.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zem {

namespace {

constexpr uint32_t GAP_BIT = 16;

// The complement of a nucleotide set: A<->T, G<->C; values beyond the table give 0.
uint32_t complement(uint32_t v) {
    if (v >= 16) return 0;
    uint32_t r = 0;
    if (v & 1) r |= 8;
    if (v & 2) r |= 4;
    if (v & 4) r |= 2;
    if (v & 8) r |= 1;
    return r;
}

// The sequence of taxon t (or the reverse complement of taxon -t) over characters from ..
// to - 1 behind the sentinel, gaps and missing cells left out.
std::vector<uint32_t> build_sequence(int t, int from, int to) {
    std::vector<uint32_t> s{1};
    if (t >= 0) {
        for (int c = from; c < to; ++c) {
            uint32_t v = cell_at(t, c);
            if (v == MISSING || (v & GAP_BIT)) continue;
            s.push_back(v & 0xFF);
        }
    } else {
        for (int c = to - 1; c >= from; --c) {
            uint32_t v = cell_at(-t, c);
            if (v == MISSING || (v & GAP_BIT)) continue;
            s.push_back(complement(v));
        }
    }
    return s;
}

constexpr int64_t NONE = INT64_MAX / 4;  // no value: far above any sum of costs

struct edit_cell {
    int64_t left, diag, up, least;
};

// Which steps reach a cell at its least cost, for the traceback.
constexpr uint8_t STEP_LEFT = 1, STEP_DIAG = 2, STEP_UP = 4;

// Fills the edit costs of a into b (position 0 of both is the empty prefix) row by row and
// returns the least cost of the whole strings. A gap step costs gapextcost when the
// neighbour's least came by a step of the same direction (ties count as extensions), else
// gapcost; a diagonal step costs suscost unless the cells share a state. With steps, records
// for every cell the steps that reach its least.
int64_t fill_edit_costs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                        uint8_t* steps) {
    size_t la = a.size(), lb = b.size();
    std::vector<edit_cell> prev(lb), cur(lb);
    for (size_t i = 0; i < la; ++i) {
        for (size_t j = 0; j < lb; ++j) {
            edit_cell& here = cur[j];
            if (i == 0 && j == 0) {
                here = {NONE, 0, NONE, 0};
            } else {
                here.left = NONE;
                if (j > 0) {
                    const edit_cell& l = cur[j - 1];
                    here.left = l.least + (l.least == l.left ? gapextcost : gapcost);
                }
                here.up = NONE;
                if (i > 0) {
                    const edit_cell& u = prev[j];
                    here.up = u.least + (u.least == u.up ? gapextcost : gapcost);
                }
                here.diag = NONE;
                if (i > 0 && j > 0) here.diag = prev[j - 1].least + ((a[i] & b[j]) ? 0 : suscost);
                here.least = std::min({here.left, here.diag, here.up});
            }
            if (steps)
                steps[i * lb + j] = static_cast<uint8_t>((here.left == here.least ? STEP_LEFT : 0) |
                                                         (here.diag == here.least ? STEP_DIAG : 0) |
                                                         (here.up == here.least ? STEP_UP : 0));
        }
        std::swap(prev, cur);
    }
    return prev[lb - 1].least;
}

// The gap positions of one optimal alignment, traced back from the last cell: a gap step is
// preferred to a tied diagonal one, and a step from above to a tied one from the left.
int64_t count_alignment_gaps(const uint8_t* steps, size_t la, size_t lb) {
    int64_t gaps = 0;
    int64_t i = static_cast<int64_t>(la) - 1, j = static_cast<int64_t>(lb) - 1;
    while (i >= 0 && j >= 0) {
        uint8_t s = steps[static_cast<size_t>(i) * lb + static_cast<size_t>(j)];
        if (s & STEP_UP) {
            ++gaps;
            --i;
        } else if (s & STEP_LEFT) {
            ++gaps;
            --j;
        } else {
            --i;
            --j;
        }
    }
    return gaps;
}

// The sequence of a taxon over all active characters, behind the sentinel: cells equal to
// the gap are left out, all others (missing and polymorphic ones too) taken whole.
std::vector<uint32_t> active_sequence(int t, uint32_t gap) {
    std::vector<uint32_t> s{1};
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        uint32_t v = cell_at(t, c);
        if (v != gap) s.push_back(v);
    }
    return s;
}

bool block_is_dna(int from, int to) {
    for (int c = from; c < to; ++c)
        if (charcodes[c].type != 2) return false;
    return true;
}

// The range of block b: the whole matrix for block 0, else the first run of its characters.
void block_range(int b, int& from, int& to) {
    if (b == 0) {
        from = 0;
        to = nc;
        return;
    }
    from = 0;
    while (from < nc && charcodes[from].block != static_cast<uint32_t>(b)) ++from;
    to = from;
    while (to < nc && charcodes[to].block == static_cast<uint32_t>(b)) ++to;
}

// Once a second: results saved when due, the time-out and interruption polled; then the
// progress line, unless resampling runs. A time-out only skips that report.
void rcompl_progress(int done, const char* label) {
    if ((breakable == 1 || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        if (autosave_results) autosave_trees();
        bool timed_out = mytimeout && search_timed_out();
        if (!timed_out) check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
        if (timed_out) return;
    }
    if (!jaking) report_progress_nobreak(done, nt, label);
}

}  // namespace

int64_t sequence_edit_cost(int a, int b, int gaps_only, int32_t sub, int32_t open, int32_t ext) {
    int first = -1;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        if (charcodes[c].type != 2 && charcodes[c].type != 4)
            error_exit("Edit cost is valid only for DNA/PROT data");
        if (first < 0) first = c;
    }
    uint32_t gap = first >= 0 && charcodes[first].type == 2 ? GAP_BIT : 1u << 21;
    std::vector<uint32_t> sa = active_sequence(a, gap), sb = active_sequence(b, gap);
    suscost = sub;
    gapcost = open;
    gapextcost = ext;
    if (!gaps_only) return fill_edit_costs(sa, sb, nullptr);
    char* mark = ram_low_mark();
    auto* steps =
        static_cast<uint8_t*>(ram_alloc_low(static_cast<uint64_t>(sa.size()) * sb.size()));
    fill_edit_costs(sa, sb, steps);
    int64_t gaps = count_alignment_gaps(steps, sa.size(), sb.size());
    ram_release_low(mark);
    return gaps / 2;
}

int64_t range_edit_distance(int t1, int t2, int from, int to) {
    std::vector<uint32_t> a = build_sequence(t1, from, to);
    if (a.size() == 1) return -1;
    std::vector<uint32_t> b = build_sequence(t2, from, to);
    if (b.size() == 1) return -2;
    suscost = gapcost = gapextcost = 1;
    int64_t diff = static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
    return fill_edit_costs(a, b, nullptr) - (diff < 0 ? -diff : diff);
}

int64_t reverse_match_distance(int t1, int t2, int from, int to, int check) {
    if (check && t1 >= 0 && to > from) {
        int differ = 0;
        for (int c = from; c < to; ++c) {
            uint32_t x = cell_at(t1, c), y = cell_at(t2, c);
            if ((x & GAP_BIT) || (y & GAP_BIT) || !(x & y)) ++differ;
        }
        if (static_cast<double>(differ) / (to - from) < 0.333) return -3;
    }
    return range_edit_distance(t1, t2, from, to);
}

void cmd_rcompl() {
    require_data("checking reverse complements");
    std::vector<uint8_t> marks(static_cast<size_t>(nblocks + 1), 0);
    parse_scope_list(marks.data(), 0, nblocks + 1, "block", have_block_names ? blockname : nullptr);
    bool upper = false;
    for (int b = 1; b <= nblocks; ++b)
        if (marks[b] == SCOPE_LISTED) upper = true;
    if (upper) marks[0] = 0;
    int group = -1;
    if (peek_nonblank() == '>') {
        read_nonblank();
        group = read_int_arg();
        if (group > 31) error_exit("Indicate taxon-group, 0-31");
        if (group >= 0) taxgroupdef |= 1u << group;
    }
    for (int b = 0; b <= nblocks; ++b) {
        if (marks[b] != SCOPE_LISTED) continue;
        int from, to;
        block_range(b, from, to);
        if (!block_is_dna(from, to))
            error_printf("Block %i does not hold DNA data; cannot check reverse complements", b);
    }
    std::vector<int32_t> mark(static_cast<size_t>(nt));
    for (int b = 0; b <= nblocks; ++b) {
        if (marks[b] != SCOPE_LISTED) continue;
        int from, to;
        block_range(b, from, to);
        print_formatted("Checking reverse complement for block %i (chars. %i-%i)...\n", b, from,
                        to - 1);
        char label[48];
        std::snprintf(label, sizeof label, "Checking block %i", b);
        std::fill(mark.begin(), mark.end(), nodz);
        int same = 0, reversed = 0;
        for (int i = 0; i < nt; ++i) {
            rcompl_progress(i, label);
            if (mark[i] != nodz && mark[i] != i) continue;
            for (int j = i + 1; j < nt; ++j) {
                if (mark[j] != nodz) continue;
                int64_t r = reverse_match_distance(i, j, from, to, 1);
                if (r == -1) break;
                if (r == -2) continue;
                auto place_i = [&]() {
                    if (mark[i] == nodz) {
                        mark[i] = i;
                        ++same;
                    }
                };
                if (r == -3) {
                    place_i();
                    mark[j] = i;
                    ++same;
                    continue;
                }
                int64_t r2 = i == 0 ? range_edit_distance(0, -j, from, to)
                                    : range_edit_distance(-i, j, from, to);
                if (r2 == -1 || r2 == -2) continue;
                if (r == 0 || r2 == 0) ++r, ++r2;
                if (r < r2 && static_cast<double>(r2 - r) / r >= 0.2) {
                    place_i();
                    mark[j] = i;
                    ++same;
                } else if (r2 < r && static_cast<double>(r - r2) / r2 >= 0.2) {
                    place_i();
                    mark[j] = nodz + i + 1;
                    ++reversed;
                }
            }
        }
        if (!iamslave && report_status && !jaking) clear_progress_line();
        if (!reversed) {
            print_formatted("No taxon seems to be reverse-complemented");
        } else {
            bool list_same = reversed > same;
            print_formatted("\nThe following %i taxa seem reverse-complemented:\n    ",
                            list_same ? same : reversed);
            for (int t = 0; t < nt; ++t) {
                bool listed = list_same ? mark[t] < nt : mark[t] > nodz;
                if (!listed) continue;
                print_formatted("   %i %s\n    ", t, taxon_name_out(t));
                if (group >= 0) taxgroup[t] |= 1u << group;
            }
        }
        print_formatted(" \n");
    }
}

}  // namespace zem
