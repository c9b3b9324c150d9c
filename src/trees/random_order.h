// Random orders of 0..n-1 (whole or under a mask of included entries) and the order of a list
// of values. Every draw comes from rand() in a fixed order, so a seed gives the same orders.
// No output; scratch from the arena's low end is given back before returning.
#pragma once
#include <cstdint>

namespace zem {

// 1 while "rseed !" asks for the quick (one draw per position, not uniform) shuffles.
extern int quick_randomizations;

// list: a random order of 0..n-1 (of its own contents when keep is set), first at position 0
// when it is 0 or more. Reseeds from ranseed unless ranseed is -1.
void random_order(int n, int* list, int keep, int first);
// list: the entries of 0..n-1 whose mask byte is 1 in random order (first at position 0 when
// given; it must be included), then the excluded ones. A null mask includes every entry.
void random_order_masked(int n, int* list, int first, const uint8_t* mask);
// index: the positions 0..n-1 ordered by increasing value; ties come out in decreasing
// position within a band. Values of 1e10 or more and values that are no number follow the
// others (those last).
void sort_index_by_value(const double* values, int* index, int n);

}  // namespace zem
