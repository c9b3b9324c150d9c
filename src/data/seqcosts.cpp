// Edit distances of nucleotide sequences (gaps and missing cells left out) and "rcompl", which
// sorts the taxa of each block into two orientations. Only DNA blocks are examined; no cell
// is changed.
#include "data/seqcosts.h"
#include "data/data.h"
#include "data/groups.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include <algorithm>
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

std::vector<uint32_t> build_sequence(int t, int from, int to) {
    std::vector<uint32_t> s;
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

// Unit-cost edit distance (substitution, opening and extension all 1: every gap costs one).
int64_t unit_distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<int64_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int64_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int64_t>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            int64_t diag = prev[j - 1] + ((a[i - 1] & b[j - 1]) ? 0 : 1);
            cur[j] = std::min({diag, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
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

}  // namespace

int64_t range_edit_distance(int t1, int t2, int from, int to) {
    std::vector<uint32_t> a = build_sequence(t1, from, to);
    if (a.empty()) return -1;
    std::vector<uint32_t> b = build_sequence(t2, from, to);
    if (b.empty()) return -2;
    int64_t diff = static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
    return unit_distance(a, b) - (diff < 0 ? -diff : diff);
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
        std::fill(mark.begin(), mark.end(), nodz);
        int same = 0, reversed = 0;
        for (int i = 0; i < nt; ++i) {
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
