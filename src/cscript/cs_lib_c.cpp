// The C library rows that scripts see in "math.h", "string.h", "ctype.h", "time.h",
// "stdlib.h", "errno.h" and "stdbool.h", the test library "cscript_msvc.h" and the tracked-memory
// handlers of "library_x.h".
#include "cscript/cs_lib_x.h"
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace zem {

// Gives scripts the C library: a call arrives as its syntax node, its argument values in a[] and a
// result slot r, and a handler passes them to the system function. Pointers that must not be null
// are tested first, and a write into script memory is preceded by a size check. The row tables tie
// the handlers to the prototypes scripts see, and the set-up functions define the headers'
// constants. State is shared with the whole process: errno, the random generator, the static time
// buffers and last_exstatus, which a script's exit() sets before it unwinds.
extern double last_exstatus;

namespace {

// One signature for every handler, so that a row can hold a pointer to it. Arguments are read by
// position; a floating result goes to r->d, an integer or an address to r->i, and a void function
// leaves r alone.
#define CS_H(name) void name(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, cs_value* r)
// Names every parameter once, so a handler that needs only some of them compiles without
// unused-parameter warnings.
#define CS_UNUSED (void)call, (void)a, (void)cls, (void)nargs, (void)r

// Used by the degree versions: cs_dacos(0) is acos(0) = pi/2, times 180 / pi, so 90. The inverse
// functions convert their result, the others convert x before the call.
const double cs_pi = 3.141592653589793;

// Addresses travel through scripts as 64-bit integers; cs_pv is the way back. A null result of a
// system function thus becomes 0, which the script can test as NULL.
inline char* cs_p(const cs_value& v) { return reinterpret_cast<char*>(v.i); }
inline int64_t cs_pv(const void* p) { return reinterpret_cast<int64_t>(p); }
// A text argument the system function reads: null is refused at the call.
char* cs_text_arg(cs_node* call, const cs_value& v) {
    // Handlers use the returned pointer at once, so cs_fail_node must not come back here.
    // Arguments for which null has a meaning, as in strtok() or time(), are read with cs_p
    // instead.
    char* p = cs_p(v);
    if (cs_null_address(p)) cs_fail_node(call, "NULL pointer dereference");
    return p;
}

// ---- math ----
#define CS_MATH1(fname, expr)              \
    CS_H(fname) {                          \
        CS_UNUSED;                         \
        double x = a[0].d;                 \
        r->d = (expr);                     \
    }
// Arguments outside a function's domain are no script error: acos(2) gives NaN, as the system
// function does.
CS_MATH1(cs_acos, std::acos(x))
CS_MATH1(cs_asin, std::asin(x))
CS_MATH1(cs_atan, std::atan(x))
CS_H(cs_atan2) { CS_UNUSED; r->d = std::atan2(a[0].d, a[1].d); }
CS_MATH1(cs_ceil, std::ceil(x))
CS_MATH1(cs_cos, std::cos(x))
CS_MATH1(cs_cosh, std::cosh(x))
CS_MATH1(cs_dacos, std::acos(x) * 180.0 / cs_pi)
CS_MATH1(cs_dasin, std::asin(x) * 180.0 / cs_pi)
CS_MATH1(cs_datan, std::atan(x) * 180.0 / cs_pi)
CS_MATH1(cs_dcos, std::cos(cs_pi * x / 180.0))
CS_MATH1(cs_dsin, std::sin(cs_pi * x / 180.0))
CS_MATH1(cs_dtan, std::tan(cs_pi * x / 180.0))
CS_MATH1(cs_exp, std::exp(x))
CS_MATH1(cs_fabs, std::fabs(x))
CS_MATH1(cs_floor, std::floor(x))
CS_H(cs_fmod) { CS_UNUSED; r->d = std::fmod(a[0].d, a[1].d); }
// Splits x into a fraction of at least 0.5 and below 1 and a power of two: 8.0 gives 0.5 and
// stores 4, since 0.5 * 2^4 = 8.
CS_H(cs_frexp) {
    CS_UNUSED;
    int e = 0;
    r->d = std::frexp(a[0].d, &e);
    // A null second argument drops the exponent and still returns the fraction.
    if (cs_p(a[1])) {
        // The 1 is the position of the pointer among the call's arguments, and 4 the size of the
        // int stored. The check has to come before the copy.
        cs_check_write(call, 1, cs_p(a[1]), 4);
        std::memcpy(cs_p(a[1]), &e, 4);
    }
}
// The inverse of cs_frexp: 0.5 and 4 give 8.0.
CS_H(cs_ldexp) { CS_UNUSED; r->d = std::ldexp(a[0].d, static_cast<int>(a[1].i)); }
CS_MATH1(cs_log, std::log(x))
CS_MATH1(cs_log10, std::log10(x))
CS_H(cs_modf) {
    CS_UNUSED;
    // Both parts keep the sign of x: 3.75 gives 0.75 and 3.0, -3.75 gives -0.75 and -3.0.
    double ip = 0;
    r->d = std::modf(a[0].d, &ip);
    if (cs_p(a[1])) {
        // The integer part is stored as a double, so the target must have 8 bytes.
        cs_check_write(call, 1, cs_p(a[1]), 8);
        std::memcpy(cs_p(a[1]), &ip, 8);
    }
}
CS_H(cs_pow) { CS_UNUSED; r->d = std::pow(a[0].d, a[1].d); }
// Halves go down, not away from zero: 2.5 gives ceil(2.0) = 2 and -2.5 gives ceil(-3.0) = -3,
// while 2.6 gives ceil(2.1) = 3.
CS_MATH1(cs_round, std::ceil(x - 0.5))
CS_MATH1(cs_sin, std::sin(x))
CS_MATH1(cs_sinh, std::sinh(x))
CS_MATH1(cs_sqrt, std::sqrt(x))
CS_MATH1(cs_tan, std::tan(x))
CS_MATH1(cs_tanh, std::tanh(x))

// ---- string ----
// A function that writes into the script's memory first checks that the text fits the block or
// array it writes into (cs_check_write); a pointer to other memory is trusted.
size_t cs_dest_len(const cs_node* call, const char* d) {
    // Works only for functions whose destination is their first argument, as the node is taken
    // from args[0]. A negative room means the size is unknown. With a known size the search stops
    // at the end of the block: an 8-byte array without a terminator counts as 8, so the sum the
    // caller checks is at least 9 and does not fit.
    int64_t room = cs_write_room(call->args[0], d);
    return room >= 0 ? strnlen(d, static_cast<size_t>(room)) : std::strlen(d);
}
// Also the handler of strchr(). The result points into the script's own text; searching for 0
// finds the terminator.
CS_H(cs_index) { CS_UNUSED; r->i = cs_pv(std::strchr(cs_text_arg(call, a[0]), static_cast<int>(a[1].i))); }
CS_H(cs_memcpy) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // A length of zero or less copies nothing and leaves both pointers unexamined, so even null
    // passes. Without the test a negative int would become a huge size_t.
    if (n > 0) {
        char* d = cs_text_arg(call, a[0]);
        cs_check_write(call, 0, d, n);
        std::memcpy(d, cs_text_arg(call, a[1]), static_cast<size_t>(n));
    }
    // The destination is the result in every case, also when nothing was copied.
    r->i = a[0].i;
}
// Same steps as cs_memcpy, but source and destination may overlap.
CS_H(cs_memmove) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    if (n > 0) {
        char* d = cs_text_arg(call, a[0]);
        cs_check_write(call, 0, d, n);
        std::memmove(d, cs_text_arg(call, a[1]), static_cast<size_t>(n));
    }
    r->i = a[0].i;
}
CS_H(cs_memchr) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // The result is null when the byte is not among the first n, or when n is zero or less.
    r->i = n > 0 ? cs_pv(std::memchr(cs_text_arg(call, a[0]), static_cast<int>(a[1].i), static_cast<size_t>(n))) : 0;
}
CS_H(cs_memcmp) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // Bytes compare as unsigned values; a length of zero or less counts as equal.
    r->i = n > 0 ? std::memcmp(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]), static_cast<size_t>(n)) : 0;
}
CS_H(cs_memset) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    if (n > 0) {
        char* d = cs_text_arg(call, a[0]);
        cs_check_write(call, 0, d, n);
        // Only the low byte of the value is stored: 257 fills with 1.
        std::memset(d, static_cast<int>(a[1].i), static_cast<size_t>(n));
    }
    r->i = a[0].i;
}
// Finds the last occurrence, where cs_index finds the first.
CS_H(cs_rindex) { CS_UNUSED; r->i = cs_pv(std::strrchr(cs_text_arg(call, a[0]), static_cast<int>(a[1].i))); }
CS_H(cs_strcat) {
    CS_UNUSED;
    char* d = cs_text_arg(call, a[0]);
    const char* s = cs_text_arg(call, a[1]);
    // Old text, added text and one terminator: appending "de" to "abc" needs 3 + 2 + 1 = 6 bytes.
    // strcat() knows no limit of its own, so this must come first.
    cs_check_write(call, 0, d, static_cast<int64_t>(cs_dest_len(call, d) + std::strlen(s) + 1));
    r->i = cs_pv(std::strcat(d, s));
}
// Order follows the locale the process has set, unlike cs_strcmp, which compares bytes.
CS_H(cs_strcoll) { CS_UNUSED; r->i = std::strcoll(cs_text_arg(call, a[0]), cs_text_arg(call, a[1])); }
CS_H(cs_strcmp) { CS_UNUSED; r->i = std::strcmp(cs_text_arg(call, a[0]), cs_text_arg(call, a[1])); }
CS_H(cs_strcpy) {
    CS_UNUSED;
    char* d = cs_text_arg(call, a[0]);
    const char* s = cs_text_arg(call, a[1]);
    // The terminator is counted too: "abc" needs 4 bytes.
    cs_check_write(call, 0, d, static_cast<int64_t>(std::strlen(s) + 1));
    r->i = cs_pv(std::strcpy(d, s));
}
CS_H(cs_strcspn) { CS_UNUSED; r->i = static_cast<int>(std::strcspn(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]))); }
// The copy is one of the script's own blocks: free() takes it back, tracked or not, and it
// counts against what the script may hold.
CS_H(cs_strdup) {
    CS_UNUSED;
    const char* text = cs_text_arg(call, a[0]);
    // The length includes the terminator, so the memcpy below copies it as well.
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(cscript_malloc(static_cast<int64_t>(n), 0));
    // When no block can be had, the script gets null and nothing is copied.
    if (copy) std::memcpy(copy, text, n);
    r->i = cs_pv(copy);
}
// The system's text may be read-only: the script gets the run's own copy.
CS_H(cs_strerror) {
    CS_UNUSED;
    const char* text = std::strerror(static_cast<int>(a[0].i));
    r->i = cs_pv(cs_run_text(pc_for_exit_func, text, std::strlen(text)));
}
CS_H(cs_strlen) { CS_UNUSED; r->i = static_cast<int>(std::strlen(cs_text_arg(call, a[0]))); }
CS_H(cs_strncat) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // A negative count is taken as zero; cast directly to size_t it would lift the limit.
    size_t most = static_cast<size_t>(n < 0 ? 0 : n);
    char* d = cs_text_arg(call, a[0]);
    const char* s = cs_text_arg(call, a[1]);
    // strnlen() because the source need not be terminated within the count. The terminator comes
    // on top of the count: "abc" with two characters of "defgh" needs 3 + 2 + 1 = 6 bytes.
    cs_check_write(call, 0, d, static_cast<int64_t>(cs_dest_len(call, d) + strnlen(s, most) + 1));
    r->i = cs_pv(std::strncat(d, s, most));
}
CS_H(cs_strncmp) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // Zero characters compare equal, but both pointers are still tested for null, unlike in
    // cs_memcmp.
    r->i = std::strncmp(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]), static_cast<size_t>(n < 0 ? 0 : n));
}
CS_H(cs_strncpy) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // Tested even when n is zero or less. A source of n or more characters leaves the copy without
    // a terminator, as in C.
    char* d = cs_text_arg(call, a[0]);
    if (n > 0) cs_check_write(call, 0, d, n);  // the copy is padded to n bytes
    r->i = cs_pv(std::strncpy(d, cs_text_arg(call, a[1]), static_cast<size_t>(n < 0 ? 0 : n)));
}
CS_H(cs_strpbrk) { CS_UNUSED; r->i = cs_pv(std::strpbrk(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]))); }
CS_H(cs_strrchr) { CS_UNUSED; r->i = cs_pv(std::strrchr(cs_text_arg(call, a[0]), static_cast<int>(a[1].i))); }
CS_H(cs_strspn) { CS_UNUSED; r->i = static_cast<int>(std::strspn(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]))); }
CS_H(cs_strstr) { CS_UNUSED; r->i = cs_pv(std::strstr(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]))); }
// The first argument may be null, which means go on with the text of the last call. That position
// is kept by the C library, one for the whole process, and the text is cut up in place.
CS_H(cs_strtok) { CS_UNUSED; r->i = cs_pv(std::strtok(cs_p(a[0]), cs_text_arg(call, a[1]))); }
CS_H(cs_strxfrm) {
    CS_UNUSED;
    int n = static_cast<int>(a[2].i);
    // The destination may be null only when n is zero or less, the way to ask for the length
    // alone.
    if (n > 0) cs_check_write(call, 0, cs_text_arg(call, a[0]), n);
    // The result is the full length without the terminator; if it is n or more, the destination's
    // contents can't be used.
    r->i = static_cast<int>(std::strxfrm(cs_p(a[0]), cs_text_arg(call, a[1]), static_cast<size_t>(n < 0 ? 0 : n)));
}
CS_H(cs_strtok_r) {
    CS_UNUSED;
    // The script's own pointer variable holds the position between calls, so it must have room for
    // an address.
    cs_check_write(call, 2, cs_text_arg(call, a[2]), sizeof(char*));
    r->i = cs_pv(::strtok_r(cs_p(a[0]), cs_text_arg(call, a[1]), reinterpret_cast<char**>(cs_text_arg(call, a[2]))));
}

// ---- ctype: bytes are classified as unsigned; values outside -128..255 are in no class ----
inline int cs_ctype_value(int64_t v, bool* ok) {
    *ok = v >= -128 && v <= 255;
    // Turns a byte held as a negative char into the index the system functions accept: -23 becomes
    // 233. A value out of range wraps as well, 256 to 0, so callers must look at ok before using
    // the result.
    return static_cast<int>(static_cast<unsigned char>(v));
}
// The system functions return any nonzero value for yes; scripts get exactly 1 or 0. The argument
// is cut to 32 bits first, and ok is tested before fn is called.
#define CS_CTYPE(fname, fn)                          \
    CS_H(fname) {                                    \
        CS_UNUSED;                                   \
        bool ok;                                     \
        int c = cs_ctype_value(static_cast<int32_t>(a[0].i), &ok); \
        r->i = ok && fn(c) ? 1 : 0;                  \
    }
CS_CTYPE(cs_isalnum, std::isalnum)
CS_CTYPE(cs_isalpha, std::isalpha)
CS_CTYPE(cs_iscntrl, std::iscntrl)
CS_CTYPE(cs_isdigit, std::isdigit)
CS_CTYPE(cs_isgraph, std::isgraph)
CS_CTYPE(cs_islower, std::islower)
CS_CTYPE(cs_isprint, std::isprint)
CS_CTYPE(cs_ispunct, std::ispunct)
CS_CTYPE(cs_isspace, std::isspace)
CS_CTYPE(cs_isupper, std::isupper)
CS_CTYPE(cs_isxdigit, std::isxdigit)
CS_H(cs_isascii) { CS_UNUSED; r->i = static_cast<uint32_t>(a[0].i) < 128; }
CS_H(cs_isblank) { CS_UNUSED; int32_t c = static_cast<int32_t>(a[0].i); r->i = c == 32 || c == 9; }
// Keeps the low seven bits: 200 becomes 72.
CS_H(cs_toascii) { CS_UNUSED; r->i = static_cast<int32_t>(a[0].i) & 0x7f; }
CS_H(cs_tolower) {
    CS_UNUSED;
    int32_t c = static_cast<int32_t>(a[0].i);
    // A byte without a lower-case form gives back c itself, not its unsigned value: -23 stays -23
    // if the locale maps nothing there. 'A' (65) gives 97, and a value outside -128..255 is
    // returned unchanged.
    r->i = c >= -128 && c <= 255 ? std::tolower(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c) ? c : std::tolower(static_cast<unsigned char>(c)) : c;
}
CS_H(cs_toupper) {
    CS_UNUSED;
    int32_t c = static_cast<int32_t>(a[0].i);
    // The mirror of cs_tolower, with the same rule for bytes that do not change.
    r->i = c >= -128 && c <= 255 ? std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c) ? c : std::toupper(static_cast<unsigned char>(c)) : c;
}

// ---- time: times are 32-bit ints in scripts ----
time_t cs_time_arg(cs_node* call, const cs_value& v) {
    // The script's variable has 4 bytes and a time_t may have 8, so the value is copied out and
    // widened. Handing the address itself to the system would read past the int.
    int32_t t;
    std::memcpy(&t, cs_text_arg(call, v), 4);
    return static_cast<time_t>(t);
}
// The text lies in a static buffer of the C library, which the next asctime() or ctime()
// overwrites.
CS_H(cs_asctime) { CS_UNUSED; r->i = cs_pv(std::asctime(reinterpret_cast<struct tm*>(cs_text_arg(call, a[0])))); }
// Kept to 32 bits: at 1,000,000 ticks a second the value passes the int range after about 2,147
// seconds of processor time.
CS_H(cs_clock) { CS_UNUSED; r->i = static_cast<int32_t>(std::clock()); }
CS_H(cs_ctime) { CS_UNUSED; time_t t = cs_time_arg(call, a[0]); r->i = cs_pv(std::ctime(&t)); }
// Takes the times themselves, not their addresses: 100 and 40 give 60.
CS_H(cs_difftime) { CS_UNUSED; r->d = std::difftime(static_cast<time_t>(static_cast<int32_t>(a[0].i)), static_cast<time_t>(static_cast<int32_t>(a[1].i))); }
// The structure returned is static and may be shared with localtime(); cs_gmtime_r fills the
// script's own instead.
CS_H(cs_gmtime) { CS_UNUSED; time_t t = cs_time_arg(call, a[0]); r->i = cs_pv(std::gmtime(&t)); }
CS_H(cs_gmtime_r) {
    CS_UNUSED;
    time_t t = cs_time_arg(call, a[0]);
    // The whole structure is written, so the target must hold all of it.
    cs_check_write(call, 1, cs_text_arg(call, a[1]), sizeof(struct tm));
    r->i = cs_pv(::gmtime_r(&t, reinterpret_cast<struct tm*>(cs_text_arg(call, a[1]))));
}
CS_H(cs_localtime) { CS_UNUSED; time_t t = cs_time_arg(call, a[0]); r->i = cs_pv(std::localtime(&t)); }
// Reads the fields as local time and also normalizes them in the script's structure; the result is
// -1 if the time can't be represented.
CS_H(cs_mktime) { CS_UNUSED; r->i = static_cast<int32_t>(std::mktime(reinterpret_cast<struct tm*>(cs_text_arg(call, a[0])))); }
CS_H(cs_time) {
    CS_UNUSED;
    int32_t t = static_cast<int32_t>(std::time(nullptr));
    // The pointer is optional; when given, it receives the same 32-bit value that is returned.
    if (cs_p(a[0])) {
        cs_check_write(call, 0, cs_p(a[0]), 4);
        std::memcpy(cs_p(a[0]), &t, 4);
    }
    r->i = t;
}
CS_H(cs_strftime) {
    CS_UNUSED;
    int n = static_cast<int>(a[1].i);
    // n counts the terminator. The result is the length without it, or 0 when the text did not
    // fit.
    if (n > 0) cs_check_write(call, 0, cs_text_arg(call, a[0]), n);
    r->i = static_cast<int32_t>(std::strftime(cs_text_arg(call, a[0]), static_cast<size_t>(n < 0 ? 0 : n), cs_text_arg(call, a[2]), reinterpret_cast<struct tm*>(cs_text_arg(call, a[3]))));
}
CS_H(cs_strptime) {
    CS_UNUSED;
    // The structure is the third argument, hence position 2. The result points to the first
    // character not consumed, or is null when the text does not match.
    cs_check_write(call, 2, cs_text_arg(call, a[2]), sizeof(struct tm));
    r->i = cs_pv(::strptime(cs_text_arg(call, a[0]), cs_text_arg(call, a[1]), reinterpret_cast<struct tm*>(cs_text_arg(call, a[2]))));
}
// Like cs_mktime, but the fields are taken as UTC.
CS_H(cs_timegm) { CS_UNUSED; r->i = static_cast<int32_t>(::timegm(reinterpret_cast<struct tm*>(cs_text_arg(call, a[0])))); }

// ---- stdlib ----
CS_H(cs_abort) { CS_UNUSED; cs_fail_node(call, "abort"); }
CS_H(cs_abs) {
    CS_UNUSED;
    int32_t v = static_cast<int32_t>(a[0].i);
    // The smallest int has no positive counterpart in 32 bits, so it is returned as it is.
    r->i = v < 0 && v != INT32_MIN ? -v : v;
}
CS_H(cs_atof) { CS_UNUSED; r->d = std::strtod(cs_text_arg(call, a[0]), nullptr); }
// Also the handler of atol(). Where long has 64 bits the value is cut to 32: "4294967297" gives 1.
CS_H(cs_atoi) { CS_UNUSED; r->i = static_cast<int32_t>(std::strtol(cs_text_arg(call, a[0]), nullptr, 10)); }
CS_H(cs_calloc) {
    CS_UNUSED;
    int64_t n = static_cast<int32_t>(a[0].i), s = static_cast<int32_t>(a[1].i);
    // The product is formed in 64 bits: 65536 * 65536 stays 4294967296 and does not wrap to 0.
    // Negative factors give null.
    r->i = n < 0 || s < 0 ? 0 : cs_pv(cscript_malloc(n * s, 1));
}
CS_H(cs_exit) {
    CS_UNUSED;
    // The status must be stored before the throw, as nothing after it runs. The exception ends the
    // script only; the process goes on in whatever catches it.
    last_exstatus = static_cast<double>(static_cast<int32_t>(a[0].i));
    throw cscript_exit_unwind{};
}
// Blocks from cs_malloc, cs_calloc, cs_realloc and cs_strdup come from the cscript_ allocator, so
// they go back through it and not through std::free().
CS_H(cs_free) { CS_UNUSED; cscript_free(cs_p(a[0]), call); }
// The result points into the process's environment itself, not at a copy.
CS_H(cs_getenv) { CS_UNUSED; r->i = cs_pv(std::getenv(cs_text_arg(call, a[0]))); }
CS_H(cs_malloc) { CS_UNUSED; r->i = cs_pv(cscript_malloc(static_cast<int32_t>(a[0].i), 0)); }
CS_H(cs_realloc) { CS_UNUSED; r->i = cs_pv(cscript_realloc(cs_p(a[0]), static_cast<int32_t>(a[1].i), call)); }
// The generator is the process's own, so cs_srand also changes the numbers the rest of the program
// draws from it.
CS_H(cs_rand) { CS_UNUSED; r->i = std::rand(); }
CS_H(cs_srand) { CS_UNUSED; std::srand(static_cast<unsigned>(a[0].i)); }
// The end pointer of the conversions is written where the script asked.
void cs_check_end_pointer(cs_node* call, const cs_value* a) {
    // Null means the script does not want the end position. The C library does the writing itself,
    // so the check must come before the conversion.
    if (cs_p(a[1])) cs_check_write(call, 1, cs_p(a[1]), sizeof(char*));
}
CS_H(cs_strtod) {
    CS_UNUSED;
    cs_check_end_pointer(call, a);
    r->d = std::strtod(cs_text_arg(call, a[0]), reinterpret_cast<char**>(cs_p(a[1])));
}
CS_H(cs_strtol) {
    CS_UNUSED;
    cs_check_end_pointer(call, a);
    // Base 0 lets the prefix decide: "0x10" gives 16 and "010" gives 8.
    r->i = static_cast<int32_t>(std::strtol(cs_text_arg(call, a[0]), reinterpret_cast<char**>(cs_p(a[1])), static_cast<int>(a[2].i)));
}
CS_H(cs_strtoul) {
    CS_UNUSED;
    cs_check_end_pointer(call, a);
    // Values above the int range turn up negative: "4294967295" gives -1.
    r->i = static_cast<int32_t>(std::strtoul(cs_text_arg(call, a[0]), reinterpret_cast<char**>(cs_p(a[1])), static_cast<int>(a[2].i)));
}
CS_H(cs_system) {
    CS_UNUSED;
    // Text still in the buffer would otherwise appear after the output of the command.
    std::fflush(stdout);
    r->i = std::system(cs_text_arg(call, a[0]));
}

// ---- the test library and the tracked-memory rows ----
CS_H(cs_msvc_test) {
    CS_UNUSED;
    char line[32];
    int n = std::snprintf(line, sizeof line, "test(%d)\n", static_cast<int>(a[0].i));
    // Goes through the shared output path, so the line also reaches the log in the background.
    cs_stream_write(stdout, line, static_cast<size_t>(n));
    std::fflush(stdout);
    a[0].i = 1234;
}
CS_H(cs_msvc_lineno) { CS_UNUSED; r->i = call->line; }

}  // namespace

// These three have external linkage, as no table here lists them.
CS_H(xlib_tagmem) { CS_UNUSED; r->i = cscript_tagmem(call); }
CS_H(xlib_freetag) { CS_UNUSED; cscript_freetag(static_cast<int>(a[0].i), call); }
CS_H(xlib_freeall) { CS_UNUSED; safe_mem_free_all(0); }

// Handlers do not look at the types of their arguments, so a prototype must agree with the members
// its handler reads: cs_ldexp uses a[0].d and a[1].i, hence (float, int). The null pair ends the
// table, here and in the others.
const cs_library_row cs_math_rows[] = {
    {"float acos(float);", cs_acos}, {"float asin(float);", cs_asin},
    {"float atan(float);", cs_atan}, {"float atan2(float, float);", cs_atan2},
    {"float ceil(float);", cs_ceil}, {"float cos(float);", cs_cos},
    {"float cosh(float);", cs_cosh}, {"float dacos(float);", cs_dacos},
    {"float dasin(float);", cs_dasin}, {"float datan(float);", cs_datan},
    {"float dcos(float);", cs_dcos}, {"float dsin(float);", cs_dsin},
    {"float dtan(float);", cs_dtan}, {"float exp(float);", cs_exp},
    {"float fabs(float);", cs_fabs}, {"float floor(float);", cs_floor},
    {"float fmod(float, float);", cs_fmod}, {"float frexp(float, int *);", cs_frexp},
    {"float ldexp(float, int);", cs_ldexp}, {"float log(float);", cs_log},
    {"float log10(float);", cs_log10}, {"float modf(float,float*);", cs_modf},
    {"float pow(float,float);", cs_pow}, {"float round(float);", cs_round},
    {"float sin(float);", cs_sin}, {"float sinh(float);", cs_sinh},
    {"float sqrt(float);", cs_sqrt}, {"float tan(float);", cs_tan},
    {"float tanh(float);", cs_tanh}, {nullptr, nullptr}};

const cs_library_row cs_string_rows[] = {
    {"char *index(char *,int);", cs_index}, {"void *memcpy(void *,void *,int);", cs_memcpy},
    {"void *memmove(void *,void *,int);", cs_memmove}, {"void *memchr(char *,int,int);", cs_memchr},
    {"int memcmp(void *,void *,int);", cs_memcmp}, {"void *memset(void *,int,int);", cs_memset},
    {"char *rindex(char *,int);", cs_rindex}, {"char *strcat(char *,char *);", cs_strcat},
    {"char *strchr(char *,int);", cs_index}, {"int strcoll(char *,char *);", cs_strcoll},
    {"int strcmp(char *,char *);", cs_strcmp}, {"char *strcpy(char *,char *);", cs_strcpy},
    {"int strcspn(char *,char *);", cs_strcspn}, {"char *strdup(char *);", cs_strdup},
    {"char *strerror(int);", cs_strerror}, {"int strlen(char *);", cs_strlen},
    {"char *strncat(char *,char *,int);", cs_strncat}, {"int strncmp(char *,char *,int);", cs_strncmp},
    {"char *strncpy(char *,char *,int);", cs_strncpy}, {"char *strpbrk(char *,char *);", cs_strpbrk},
    {"char *strrchr(char *,int);", cs_strrchr}, {"int strspn(char *,char *);", cs_strspn},
    {"char *strstr(char *,char *);", cs_strstr}, {"char *strtok(char *,char *);", cs_strtok},
    {"int strxfrm(char *,char *,int);", cs_strxfrm},
    {"char *strtok_r(char *,char *,char **);", cs_strtok_r}, {nullptr, nullptr}};

// Times are passed as int *, which matches the 4 bytes cs_time_arg reads.
const cs_library_row cs_time_rows[] = {
    {"char *asctime(struct tm *);", cs_asctime}, {"time_t clock();", cs_clock},
    {"char *ctime(int *);", cs_ctime}, {"double difftime(int, int);", cs_difftime},
    {"struct tm *gmtime(int *);", cs_gmtime},
    {"struct tm *gmtime_r(int *, struct tm *);", cs_gmtime_r},
    {"struct tm *localtime(int *);", cs_localtime}, {"int mktime(struct tm *ptm);", cs_mktime},
    {"int time(int *);", cs_time}, {"int strftime(char *, int, char *, struct tm *);", cs_strftime},
    {"char *strptime(char *, char *, struct tm *);", cs_strptime},
    {"int timegm(struct tm *);", cs_timegm}, {nullptr, nullptr}};

const cs_library_row cs_ctype_rows[] = {
    {"int isalnum(int);", cs_isalnum}, {"int isalpha(int);", cs_isalpha},
    {"int isblank(int);", cs_isblank}, {"int iscntrl(int);", cs_iscntrl},
    {"int isdigit(int);", cs_isdigit}, {"int isgraph(int);", cs_isgraph},
    {"int islower(int);", cs_islower}, {"int isprint(int);", cs_isprint},
    {"int ispunct(int);", cs_ispunct}, {"int isspace(int);", cs_isspace},
    {"int isupper(int);", cs_isupper}, {"int isxdigit(int);", cs_isxdigit},
    {"int tolower(int);", cs_tolower}, {"int toupper(int);", cs_toupper},
    {"int isascii(int);", cs_isascii}, {"int toascii(int);", cs_toascii}, {nullptr, nullptr}};

// atol() and labs() share the handlers of atoi() and abs(), as their rows give and take int.
const cs_library_row cs_stdlib_rows[] = {
    {"void abort();", cs_abort}, {"int abs(int);", cs_abs}, {"float atof(char *);", cs_atof},
    {"int atoi(char *);", cs_atoi}, {"int atol(char *);", cs_atoi},
    {"void *calloc(int,int);", cs_calloc}, {"void exit(int);", cs_exit},
    {"void free(void *);", cs_free}, {"char *getenv(char *);", cs_getenv},
    {"int labs(int);", cs_abs}, {"void *malloc(int);", cs_malloc},
    {"void *realloc(void *,int);", cs_realloc}, {"int rand();", cs_rand},
    {"void srand(int);", cs_srand}, {"float strtod(char *,char **);", cs_strtod},
    {"int strtol(char *,char **,int);", cs_strtol}, {"int strtoul(char *,char **,int);", cs_strtoul},
    {"int system(char *);", cs_system}, {nullptr, nullptr}};

const cs_library_row cs_msvc_rows[] = {
    {"void Test(int);", cs_msvc_test}, {"int LineNo();", cs_msvc_lineno}, {nullptr, nullptr}};

// ---- set-up of the headers' constants ----

static void cs_const_int(cs_interp* st, const char* name, int32_t v) {
    // Without an address the global has storage of its own, which the next line fills.
    cs_sym* s = cs_define_global(st, name, st->t_int, nullptr, 0);
    std::memcpy(s->data, &v, 4);
}
static void cs_const_double(cs_interp* st, const char* name, double v) {
    cs_sym* s = cs_define_global(st, name, st->t_double, nullptr, 0);
    std::memcpy(s->data, &v, 8);
}
void cs_define_null(cs_interp* st) {
    // Several headers ask for NULL and a script may include more than one of them; the test lets
    // the definition happen once.
    if (!st->globals.count(cs_intern(st, "NULL"))) cs_const_int(st, "NULL", 0);
}

void cs_setup_math(cs_interp* st) {
    cs_const_double(st, "M_E", M_E);
    cs_const_double(st, "M_LOG2E", M_LOG2E);
    cs_const_double(st, "M_LOG10E", M_LOG10E);
    cs_const_double(st, "M_LN2", M_LN2);
    cs_const_double(st, "M_LN10", M_LN10);
    cs_const_double(st, "M_PI", M_PI);
    cs_const_double(st, "M_PI_2", M_PI_2);
    cs_const_double(st, "M_PI_4", M_PI_4);
    cs_const_double(st, "M_1_PI", M_1_PI);
    cs_const_double(st, "M_2_PI", M_2_PI);
    cs_const_double(st, "M_2_SQRTPI", M_2_SQRTPI);
    cs_const_double(st, "M_SQRT2", M_SQRT2);
    cs_const_double(st, "M_SQRT1_2", M_SQRT1_2);
}

void cs_setup_string(cs_interp* st) { cs_define_null(st); }

void cs_setup_time(cs_interp* st) {
    // The size must agree with the system's struct tm, because cs_gmtime_r and cs_strptime demand
    // sizeof(struct tm) bytes.
    cs_opaque_struct(st, "tm", 56);
    cs_const_int(st, "CLOCKS_PER_SEC", 1000000);
}

void cs_setup_stdlib(cs_interp* st) {
    // Must match the range of std::rand(), which cs_rand returns unchanged.
    cs_const_int(st, "RAND_MAX", 2147483647);
    cs_define_null(st);
}

void cs_setup_stdbool(cs_interp* st) {
    cs_const_int(st, "true", 1);
    cs_const_int(st, "false", 0);
    cs_const_int(st, "__bool_true_false_are_defined", 1);
}

void cs_setup_errno(cs_interp* st) {
    // Values come from the system's header, as they differ between platforms. Two names may share
    // a number, as EAGAIN and EWOULDBLOCK do on Linux, and each still gets a global.
    static const struct {
        const char* name;
        int value;
    } codes[] = {
        {"EACCES", EACCES}, {"EADDRINUSE", EADDRINUSE}, {"EADDRNOTAVAIL", EADDRNOTAVAIL},
        {"EAFNOSUPPORT", EAFNOSUPPORT}, {"EAGAIN", EAGAIN}, {"EALREADY", EALREADY},
        {"EBADF", EBADF}, {"EBADMSG", EBADMSG}, {"EBUSY", EBUSY}, {"ECANCELED", ECANCELED},
        {"ECHILD", ECHILD}, {"ECONNABORTED", ECONNABORTED}, {"ECONNREFUSED", ECONNREFUSED},
        {"ECONNRESET", ECONNRESET}, {"EDEADLK", EDEADLK}, {"EDESTADDRREQ", EDESTADDRREQ},
        {"EDOM", EDOM}, {"EDQUOT", EDQUOT}, {"EEXIST", EEXIST}, {"EFAULT", EFAULT},
        {"EFBIG", EFBIG}, {"EHOSTUNREACH", EHOSTUNREACH}, {"EIDRM", EIDRM}, {"EILSEQ", EILSEQ},
        {"EINPROGRESS", EINPROGRESS}, {"EINTR", EINTR}, {"EINVAL", EINVAL}, {"EIO", EIO},
        {"EISCONN", EISCONN}, {"EISDIR", EISDIR}, {"ELOOP", ELOOP}, {"EMFILE", EMFILE},
        {"EMLINK", EMLINK}, {"EMSGSIZE", EMSGSIZE}, {"EMULTIHOP", EMULTIHOP},
        {"ENAMETOOLONG", ENAMETOOLONG}, {"ENETDOWN", ENETDOWN}, {"ENETRESET", ENETRESET},
        {"ENETUNREACH", ENETUNREACH}, {"ENFILE", ENFILE}, {"ENOBUFS", ENOBUFS},
        {"ENODATA", ENODATA}, {"ENODEV", ENODEV}, {"ENOENT", ENOENT}, {"ENOEXEC", ENOEXEC},
        {"ENOLCK", ENOLCK}, {"ENOLINK", ENOLINK}, {"ENOMEM", ENOMEM}, {"ENOMSG", ENOMSG},
        {"ENOPROTOOPT", ENOPROTOOPT}, {"ENOSPC", ENOSPC}, {"ENOSR", ENOSR}, {"ENOSTR", ENOSTR},
        {"ENOSYS", ENOSYS}, {"ENOTCONN", ENOTCONN}, {"ENOTDIR", ENOTDIR},
        {"ENOTEMPTY", ENOTEMPTY}, {"ENOTRECOVERABLE", ENOTRECOVERABLE}, {"ENOTSOCK", ENOTSOCK},
        {"ENOTSUP", ENOTSUP}, {"ENOTTY", ENOTTY}, {"ENXIO", ENXIO}, {"EOPNOTSUPP", EOPNOTSUPP},
        {"EOVERFLOW", EOVERFLOW}, {"EOWNERDEAD", EOWNERDEAD}, {"EPERM", EPERM}, {"EPIPE", EPIPE},
        {"EPROTO", EPROTO}, {"EPROTONOSUPPORT", EPROTONOSUPPORT}, {"EPROTOTYPE", EPROTOTYPE},
        {"ERANGE", ERANGE}, {"EROFS", EROFS}, {"ESPIPE", ESPIPE}, {"ESRCH", ESRCH},
        {"ESTALE", ESTALE}, {"ETIME", ETIME}, {"ETIMEDOUT", ETIMEDOUT}, {"ETXTBSY", ETXTBSY},
        {"EWOULDBLOCK", EWOULDBLOCK}, {"EXDEV", EXDEV}};
    for (const auto& c : codes) cs_const_int(st, c.name, c.value);
    // Bound to the real variable and not to a copy, so a script sees what its last library call
    // left. errno is per thread: the address is that of the thread running this set-up.
    cs_define_global(st, "errno", st->t_int, reinterpret_cast<char*>(&errno), 1);
}

}  // namespace zem
