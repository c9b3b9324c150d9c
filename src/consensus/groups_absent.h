// The groups of one stored tree that another lacks, as a tree of their own, each marked as
// compatible with the other tree or contradicting it: on the group table (with marks) or
// from node sizes and representative taxa alone (without marks). No drawing.
#pragma once
#include "engine/collapse.h"
#include <cstdint>

namespace zem {

// Bit 1: report compatible groups only; bit 2: contradictory groups only; both or none: all.
extern int compcont;

// Marks of the comparison tree's nodes.
constexpr int32_t GROUP_CONTRADICTS = 1;
constexpr int32_t GROUP_COMPATIBLE = 2;

// True when the marked comparison fits in the free arena; sets set_words.
bool enough_ram_for_comparison();
// Reads at most one "[" (compatible only) or "]" (contradictory only) into compcont.
void read_compcont_mark();
// The groups of tree a absent from tree b into out (nodz ints, canonically numbered), each
// node's mark into marks; excl (one byte per taxon, above 0 excluded) receives the unshared
// marks. The caller has set every entry of issupp to 1 and cleared excluding_taxa.
void groups_absent_marked(int a, int b, int32_t* out, int8_t* excl, int32_t* marks);
// The same without marks and without taxon sets ("[" and "]" refused).
void groups_absent_lowmem(int a, int b, int32_t* out, int8_t* excl);

// The comparison's exclusion list lent to the collapse rules that swap (swapcollapse_exlist)
// while it lives: the list is scratch memory of the command, so the loan ends with the
// comparison, also when an error ends it.
struct exclusion_loan {
    explicit exclusion_loan(int8_t* list) {
        swapcollapse_exlist = reinterpret_cast<uint8_t*>(list);
    }
    ~exclusion_loan() { swapcollapse_exlist = nullptr; }
    exclusion_loan(const exclusion_loan&) = delete;
    exclusion_loan& operator=(const exclusion_loan&) = delete;
};

}  // namespace zem
