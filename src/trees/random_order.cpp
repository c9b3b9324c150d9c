// Random orders and the index sort: the proper shuffle (one draw per step, the last included),
// the quick approximation of "rseed !", and the band sort of values. No output, no command
// input; the draw order is part of the contract, since seeds must reproduce orders.
#include "trees/random_order.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zem {

int quick_randomizations = 0;

static void exchange(int* list, int a, int b) {
    int k = list[a];
    list[a] = list[b];
    list[b] = k;
}

// Positions s..e-1: for k from m down to 1, one draw j = rand() % k, then the exchange of
// s+k-1 and s+j.
static void proper_shuffle(int* list, int s, int e) {
    for (int k = e - s; k >= 1; --k) {
        int j = std::rand() % k;
        exchange(list, s + k - 1, s + j);
    }
}

void random_order(int n, int* list, int keep, int first) {
    if (ranseed != -1) seed_random();
    if (!keep)
        for (int i = 0; i < n; ++i) list[i] = i;
    if (first >= 0) {
        list[first] = list[0];
        list[0] = first;
        proper_shuffle(list, 1, n);
    } else {
        proper_shuffle(list, 0, n);
    }
}

static void quick_order(int n, int* list, int first, const uint8_t* mask) {
    if (ranseed != -1) seed_random();
    int c = n;
    if (mask) {
        int front = 0, back = n - 1;
        for (int i = 0; i < n; ++i) {
            if (mask[i])
                list[front++] = i;
            else
                list[back--] = i;
        }
        c = front;
    } else {
        for (int i = 0; i < n; ++i) list[i] = i;
    }
    if (first >= 0) {
        for (int p = 0; p < c; ++p)
            if (list[p] == first) {
                exchange(list, 0, p);
                break;
            }
        if (c >= 2)
            for (int p = 1; p < c; ++p) exchange(list, p, 1 + std::rand() % (c - 1));
        return;
    }
    for (int p = 0; p < c; ++p) exchange(list, p, std::rand() % c);
}

void random_order_masked(int n, int* list, int first, const uint8_t* mask) {
    if (quick_randomizations) {
        quick_order(n, list, first, mask);
        return;
    }
    bool excluded = false;
    if (mask)
        for (int i = 0; i < n && !excluded; ++i) excluded = mask[i] == 0;
    if (!excluded) {
        random_order(n, list, 0, first);
        return;
    }
    char* mark = ram_low_mark();
    int* s = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    int c = 0, back = n - 1;
    if (first >= 0) s[c++] = first;
    for (int i = n - 1; i >= 0; --i) {
        if (!mask[i])
            list[back--] = i;
        else if (i != first)
            s[c++] = i;
    }
    if (ranseed != -1) seed_random();
    for (int p = 0; p < c; ++p) list[p] = p;
    proper_shuffle(list, first >= 0 ? 1 : 0, c);
    for (int p = 0; p < c; ++p) list[p] = s[list[p]];
    ram_release_low(mark);
}

void sort_index_by_value(const double* values, int* index, int n) {
    constexpr double TAKEN = 1e10;
    double largest = 0.0, smallest = TAKEN;
    for (int i = 0; i < n; ++i) {
        if (values[i] > largest) largest = values[i];
        if (values[i] < smallest) smallest = values[i];
    }
    if (largest == smallest) {
        for (int i = 0; i < n; ++i) index[i] = i;
        return;
    }
    char* mark = ram_low_mark();
    int* pos = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    double* val = ram_low_array<double>(static_cast<uint64_t>(n) + 1);
    int bands = n / 10000;
    if (bands < 2) bands = 2;
    if (bands > 100) bands = 100;
    double width = (largest - smallest) / bands;
    int done = 0;
    for (int b = 0;; ++b) {
        double lo = smallest + width * b;
        if (largest < lo) break;
        // The last band takes the top value itself, which the rounding of lo + width may miss;
        // a band ends where the next one starts, so no value falls between two or into both.
        double hi = b == bands - 1 ? TAKEN : smallest + width * (b + 1);
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (values[i] >= lo && values[i] < hi && values[i] < TAKEN) {
                pos[m] = i;
                val[m++] = values[i];
            }
        double target = lo;
        for (;;) {
            double next = TAKEN;
            for (int k = m - 1; k >= 0; --k) {
                if (val[k] == target) {
                    index[done++] = pos[k];
                    val[k] = TAKEN;
                } else if (val[k] < next) {
                    next = val[k];
                }
            }
            if (next >= TAKEN) break;
            target = next;
        }
        if (b == bands - 1) break;
    }
    if (done < n) {
        // Values that the bands cannot hold (1e10 or more, infinities, values that are no
        // number) come after the others, in increasing order, ties in decreasing position,
        // the values that are no number last: every position is placed once.
        uint8_t* placed = ram_low_array<uint8_t>(static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i) placed[i] = 0;
        for (int k = 0; k < done; ++k) placed[index[k]] = 1;
        int first_left = done;
        for (int i = n - 1; i >= 0; --i)
            if (!placed[i]) index[done++] = i;
        std::stable_sort(index + first_left, index + n, [values](int a, int b) {
            bool na = std::isnan(values[a]), nb = std::isnan(values[b]);
            if (na || nb) return !na && nb;
            return values[a] < values[b];
        });
    }
    ram_release_low(mark);
}

}  // namespace zem
