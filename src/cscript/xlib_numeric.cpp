// The script library's numeric and utility functions: angles, the minimum, maximum, mean, sum
// and standard deviation of a double array, sorted indices, interpolation, multidimensional
// scaling, random lists from the macro generator, bit counts, string similarity and substrings,
// a directory listing, and the hosts of the parallel machine. They share the routines of the
// macro language's expressions and "set" forms, so that scripts and macros give the same numbers.
#include "cscript/cs_lib_x.h"
#include "cscript/cscript.h"
#include "consensus/group_compat.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/names.h"
#include "interp/startup.h"
#include "likelihood/interpolate.h"
#include "likelihood/numeric/mds.h"
#include "macro/macro_state.h"
#include "macro/named/numeric_helpers.h"
#include "parallel/parallel.h"
#include "trees/random_order.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>

namespace zem {

namespace {

inline double xnum_double(const cs_value* a, const uint8_t* cls, int i) {
    return cls[i] == ClsD ? a[i].d : static_cast<double>(a[i].i);
}
template <class T> T* xnum_ptr(const cs_value* a, int i) { return reinterpret_cast<T*>(a[i].i); }

// The array argument i, refused when null.
const double* xnum_values(cs_node* call, const cs_value* a, int i) {
    const double* v = xnum_ptr<const double>(a, i);
    if (cs_null_address(v)) cs_fail_node(call, "NULL pointer dereference");
    return v;
}

const char* xnum_text(cs_node* call, const cs_value* a, int i) {
    const char* s = xnum_ptr<const char>(a, i);
    if (cs_null_address(s)) cs_fail_node(call, "NULL pointer dereference");
    return s;
}

}  // namespace

// ---- angles ----

CS_XLIB(degtorad) {
    (void)call, (void)nargs;
    r->d = (3.141592653589793 * xnum_double(a, cls, 0)) / 180.0;
}

CS_XLIB(radtodeg) {
    (void)call, (void)nargs;
    r->d = (180.0 * xnum_double(a, cls, 0)) / 3.141592653589793;
}

// ---- statistics of a double array ----

CS_XLIB(minval) {
    (void)cls, (void)nargs;
    const double* v = xnum_values(call, a, 0);
    const int n = xlib_int(a, 1);
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] < m) m = v[i];
    r->d = m;
}

CS_XLIB(maxval) {
    (void)cls, (void)nargs;
    const double* v = xnum_values(call, a, 0);
    const int n = xlib_int(a, 1);
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] > m) m = v[i];
    r->d = m;
}

CS_XLIB(meanval) {
    (void)cls, (void)nargs;
    const double* v = xnum_values(call, a, 0);
    const int n = xlib_int(a, 1);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += v[i];
    r->d = sum / n;
}

CS_XLIB(sumval) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 1);
    double sum = 0;
    if (n >= 1) {
        const double* v = xnum_values(call, a, 0);
        for (int i = 0; i < n; ++i) sum += v[i];
    }
    r->d = sum;
}

CS_XLIB(stddev) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 1);
    const double* v = n >= 1 ? xnum_values(call, a, 0) : nullptr;
    r->d = stddev_of_values(v, n);
}

CS_XLIB(sortlist) {
    (void)cls, (void)nargs, (void)r;
    const int n = xlib_int(a, 2);
    if (n < 1) return;
    int* save = xnum_ptr<int>(a, 0);
    const double* v = xnum_values(call, a, 1);
    if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    // The band sort marks placed values with 1e10: a value that large would never be placed.
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(v[i]) < 1e10)) cs_fail_node(call, "Values to sort must lie below 1e10");
    xlib_record_call(call);
    sort_index_by_value(v, save, n);
}

CS_XLIB(intpol) {
    (void)nargs;
    const double* y = xnum_values(call, a, 0);
    const double x = xnum_double(a, cls, 1);
    // The table must reach past x; a position outside the int range has no table.
    if (!std::isfinite(x) || std::fabs(x) > 2e9)
        cs_fail_node(call, "midval must be a finite number (-2e9 to 2e9)");
    int n = static_cast<int>(std::ceil(x)) + 2;
    if (n < 2) n = 2;  // the first segment's line, before the table
    r->d = interpolate_at(y, n, x);
}

// ---- multidimensional scaling ----

CS_XLIB(mdscaling) {
    (void)cls, (void)nargs;
    auto** coords = xnum_ptr<double*>(a, 0);
    const int dims = xlib_int(a, 1);
    auto** dists = xnum_ptr<double*>(a, 2);
    const int n = xlib_int(a, 3);
    void* weights = xnum_ptr<void>(a, 4);
    const int wtdims = xlib_int(a, 5);
    xlib_record_call(call);
    if (!weights && wtdims != 0)
        cs_fail_node(call, "\n    If weights is NULL, you must specify\n    0 as last argument");
    if (weights && wtdims != 1 && wtdims != 2)
        cs_fail_node(call, "\n    If using weights, you must specify\n    either 1 (single array) "
                           "or 2 (double array)");
    if (dims < 0) cs_fail_node(call, "number of dimensions can't be negative!");
    if (n >= 1) {
        // Every row the scaling reads or writes must be there.
        if (cs_null_address(coords) || cs_null_address(dists)) cs_fail_node(call, "NULL pointer dereference");
        for (int d = 0; d < dims; ++d)
            if (cs_null_address(coords[d])) cs_fail_node(call, "NULL pointer dereference");
        for (int i = 0; i < n; ++i)
            if (cs_null_address(dists[i]) || (wtdims == 2 && cs_null_address(static_cast<double**>(weights)[i])))
                cs_fail_node(call, "NULL pointer dereference");
    }
    ram_low_scope scratch;
    double** w = nullptr;
    if (wtdims == 1 && n >= 1) {
        const auto* single = static_cast<const double*>(weights);
        w = ram_rows_of<double>(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) w[i][j] = std::max(single[i], single[j]);
    } else if (wtdims == 2 && n >= 1) {
        w = static_cast<double**>(weights);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (w[i][j] < 0) cs_fail_node(call, "User weights can't be negative!");
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) w[i][j] = w[j][i] = std::max(w[i][j], w[j][i]);
    }
    mds_scale(dists, n, coords, dims, w);
    r->d = last_correl_r;
}

// ---- random lists ----

CS_XLIB(randomlist) {
    (void)r;
    read_int_args_from_2nd(call, a, cls, nargs);
    if (numvalargs < 1) cs_fail_node(call, "too few arguments");
    if (numvalargs > 2) cs_fail_node(call, "too many arguments");
    const int n = argstore[0];
    const int first = numvalargs == 2 ? argstore[1] : -1;
    if (n < 0) cs_fail_node(call, "number of values can't be negative!");
    // The order routine puts `first` in place by its index: it must be one of the values.
    if (first >= n) cs_fail_node(call, "first value must be below N (%i)", n);
    int* save = xnum_ptr<int>(a, 0);
    if (n >= 1 && cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    xlib_record_call(call);
    ram_low_scope scratch;
    int* order = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    {
        const int kept = ranseed;
        struct seed_back {
            int v;
            ~seed_back() { ranseed = v; }
        } back{kept};
        ranseed = macro_random();
        random_order_masked(n, order, first, nullptr);
    }
    if (first >= 0 || numvalargs < 2) {
        std::memcpy(save, order, sizeof(int) * static_cast<size_t>(n));
        return;
    }
    int* old = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    std::memcpy(old, save, sizeof(int) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) save[i] = old[order[i]];
}

// ---- bits and strings ----

CS_XLIB(numbits) {
    (void)cls, (void)nargs;
    xlib_record_call(call);
    r->i = bit_count(static_cast<uint32_t>(xlib_int(a, 0)));
}

CS_XLIB(stringsim) {
    (void)cls, (void)nargs;
    const char* sa = xnum_text(call, a, 0);
    const char* sb = xnum_text(call, a, 1);
    xlib_record_call(call);
    const size_t la = std::strlen(sa), lb = std::strlen(sb);
    if (la >= 1024 || lb >= 1024) cs_fail_node(call, "String too long (max. %i)", 1024);
    // The similarity fills a table of its own when the name-matching table is too small for
    // the two texts; that shared table stays as it is.
    r->d = string_similarity(0.0, sa, sb, sa + la, sb + lb);
}

CS_XLIB(isinstring) {
    (void)cls, (void)nargs;
    const char* sa = xnum_text(call, a, 0);
    const char* sb = xnum_text(call, a, 1);
    r->i = find_substring(sa, sb);
}

// ---- directory listing ----

CS_XLIB(prepdir) {
    (void)cls, (void)nargs;
    const char* path = xnum_text(call, a, 0);
    close_script_dir();
    r->i = 0;
    DIR* d = opendir(path);
    if (!d) return;
    int count = 0;
    while (readdir(d)) ++count;
    closedir(d);
    cdirp = opendir(path);  // reading starts again at the first entry
    r->i = cdirp ? count : 0;
}

CS_XLIB(nextdirent) {
    (void)a, (void)cls, (void)nargs;
    // The name stays readable until the next call, whatever happens to the listing.
    static char name[sizeof(dirent::d_name) + 1];
    if (!cdirp) cs_fail_node(call, "before getting directories, must open with \"prepdir\"");
    const dirent* e = readdir(cdirp);
    if (!e) {
        close_script_dir();
        r->i = 0;
        return;
    }
    std::snprintf(name, sizeof name, "%s", e->d_name);
    r->i = reinterpret_cast<int64_t>(name);
}

// ---- parallel machine ----

CS_XLIB(numhosts) {
    (void)a, (void)cls, (void)nargs;
    xlib_record_call(call);
    r->i = expr_numhosts();
}

}  // namespace zem
