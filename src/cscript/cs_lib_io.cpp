// The "stdio.h" rows of scripts with the formatted output core (one conversion at a time to the
// system formatter), formatted input, and the "unistd.h" rows.
#include "cscript/cs_compile.h"
#include "cscript/cs_lib_x.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace zem {

namespace {

// Carries the stdio and unistd calls of scripts to the system. Printed text is first built whole
// by cs_format, then cs_stream_write sends it to the stream or, in the background, to the
// program's own output path. Input goes through cs_scan, which checks the targets and has
// cs_scan_bounded limit the format before the system scans. A stream given by a script must be
// standard or listed in cs_open_streams, so whatever opens or closes one has to keep that set in
// step. The tables and set-up functions at the end publish the handlers and constants.
#define CS_H(name) void name(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, cs_value* r)
// Lets a handler use only the parameters it needs without compiler warnings.
#define CS_UNUSED (void)call, (void)a, (void)cls, (void)nargs, (void)r

// A script's pointer is the integer member of its value; cs_addr turns an address back into one,
// with null as 0.
inline char* cs_ptr(const cs_value& v) { return reinterpret_cast<char*>(v.i); }
inline int64_t cs_addr(const void* p) { return reinterpret_cast<int64_t>(p); }
// For pointers the system function would follow without a test. Handlers use the result at once,
// so cs_fail_node must not return here.
char* cs_need(cs_node* call, const cs_value& v) {
    char* p = cs_ptr(v);
    if (cs_null_address(p)) cs_fail_node(call, "NULL pointer dereference");
    return p;
}
// Every stream a script passes in should come through here, so that only open ones reach the
// system.
FILE* cs_file(cs_node* call, const cs_value& v) { return cs_script_stream(call, v.i); }

// The streams scripts opened and have not closed. A FILE pointer is the system's own record:
// one that names no open stream would be read and written through as if it did.
std::unordered_set<FILE*> cs_open_streams;

// A failed opening is not recorded but still handed on as 0, so the script can compare it with
// NULL.
int64_t cs_opened(FILE* f) {
    if (f) cs_open_streams.insert(f);
    return cs_addr(f);
}

// The script's own standard output follows what the program has already logged.
void cs_stdout_sync() { flush_log(); }

}  // namespace

FILE* cs_script_stream(cs_node* call, int64_t v) {
    FILE* f = reinterpret_cast<FILE*>(v);
    // Up to the end of these tests v is only compared, never followed, so a stale or invented
    // value does no harm. The three standard streams need no entry in the set.
    if (!f) cs_fail_node(call, "NULL pointer dereference");
    if (f != stdin && f != stdout && f != stderr && !cs_open_streams.count(f))
        cs_fail_node(call, "not an open stream");
    return f;
}

// In the background there is no screen: what a script writes to its standard output or error
// goes through the program's output path instead, to the log as the program's own output does.
bool cs_stream_is_screen(FILE* f) { return inbground && (f == stdout || f == stderr); }

void cs_print_bytes(const char* p, size_t n) {
    // The copy gives the text a terminator, which p need not have within n bytes. With zero bytes
    // removed, "a", 0, "b" prints as "ab"; left in, they would end the text at "a".
    std::string text(p, n);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());  // the path takes text
    xlib_print_text(text.c_str());
}

// Returns the number of bytes taken. In the background that is always n, since the output path
// reports no failure here.
size_t cs_stream_write(FILE* f, const char* p, size_t n) {
    if (cs_stream_is_screen(f)) {
        cs_print_bytes(p, n);
        return n;
    }
    // The log is flushed first, so that lines the program wrote earlier come out before the
    // script's text.
    if (f == stdout) cs_stdout_sync();
    return std::fwrite(p, 1, n, f);
}

namespace {

// The result is the byte as unsigned, so writing 255 returns 255 and can't be mistaken for EOF,
// which is -1.
int cs_stream_putc(int c, FILE* f) {
    char ch = static_cast<char>(c);
    if (cs_stream_write(f, &ch, 1) != 1) return EOF;
    return static_cast<unsigned char>(ch);
}

}  // namespace

namespace {

// What a conversion may take from an argument: a number, a pointer (an array passed decays to
// one), or anything else (a struct passed by value), which no conversion prints.
enum class cs_fmt_kind { Number, Pointer, Other };

// The class of the value decides first, the type of its node after that. Enumerations count as
// numbers.
cs_fmt_kind cs_fmt_kind_of(const cs_node* an, uint8_t cls) {
    if (cls == ClsD) return cs_fmt_kind::Number;
    if (cls == ClsA) return cs_fmt_kind::Other;
    const cs_type* t = an ? an->type : nullptr;
    // A value without a node or type can't be shown to be a pointer, so it counts as a number, and
    // "%s" will not follow it.
    if (!t) return cs_fmt_kind::Number;
    if (cs_is_num(t) || t->base == BtEnum) return cs_fmt_kind::Number;
    if (t->base == BtPointer || t->base == BtArray) return cs_fmt_kind::Pointer;
    return cs_fmt_kind::Other;
}

}  // namespace

// The formatted output core: the conversions of fmt take the values args[0..nargs), one each.
// A conversion with no argument left, or whose argument is of a kind it does not print (a
// number for "%s" or "%p", a pointer for a number), writes "XXX" in its place.
int cs_format(cs_node* call, std::string& out, const char* fmt, cs_value* args,
              const uint8_t* cls, int nargs) {
    // A null format prints a visible text instead of failing.
    if (!fmt) fmt = "[null format]\n";
    // Text is appended to out, which need not be empty; the count returned covers only what this
    // call adds.
    size_t start = out.size();
    int k = 0;
    // the argument nodes of the call: the values are the last nargs of them
    auto node_of = [&](int j) -> const cs_node* {
        // For printf("%d %s", n, s) the call has 3 nodes and nargs is 2, so value 0 belongs to
        // node 3 - 2 + 0 = 1. Without a call there are no nodes, and values are judged by class
        // alone.
        int at = call ? call->nargs - nargs + j : -1;
        return at >= 0 && at < (call ? call->nargs : 0) ? call->args[at] : nullptr;
    };
    // takes the next argument when there is one of the kind wanted
    auto take = [&](cs_fmt_kind want) -> int {
        if (k >= nargs) return -1;
        // The argument is used up even when its kind is wrong, so the later conversions stay in
        // line: "%s %d" with 5 and 7 gives "XXX 7".
        int j = k++;
        return cs_fmt_kind_of(node_of(j), cls[j]) == want ? j : -1;
    };
    // the argument of a printing conversion, or "XXX" written in its place (then -1)
    auto printed = [&](cs_fmt_kind want) -> int {
        int j = take(want);
        if (j < 0) out += "XXX";
        return j;
    };
    // Numbers are converted to what the conversion letter needs, whichever way they are stored.
    // "%f" of the integer 3 therefore prints 3.000000 and does not misread the bits.
    auto as_i = [&](int j) { return cls[j] == ClsD ? cs_d2i(args[j].d) : args[j].i; };
    auto as_d = [&](int j) { return cls[j] == ClsD ? args[j].d : static_cast<double>(args[j].i); };
    char buf[4400];  // room for the widest conversion (4,095) and its digits
    for (const char* p = fmt; *p;) {
        // Ordinary characters are copied one by one up to the next conversion.
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        // The conversion is put together anew and not copied, so its length modifier always
        // matches the type of the argument passed to snprintf() below.
        std::string conv = "%";
        ++p;
        bool is_long = false;
        for (;;) {
            char c = *p;
            // A format that ends inside a conversion drops the unfinished part: "abc%5" gives
            // "abc".
            if (!c) return static_cast<int>(out.size() - start);
            ++p;
            // Keeps an endless run of flags from growing conv without limit; what was gathered is
            // written as text.
            if (conv.size() >= 79) {
                out += conv;
                break;
            }
            switch (c) {
            case 'd': case 'i': {
                int j = printed(cs_fmt_kind::Number);
                // A break would only leave the switch and go on reading the same conversion; the
                // jump leaves the inner loop too.
                if (j < 0) goto done;
                // "i" is written as "d", which prints the same. Without "l" the value is cut to 32
                // bits: 4294967297 prints as 1.
                conv += is_long ? "ld" : "d";
                if (is_long) std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<long>(as_i(j)));
                else std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<int>(as_i(j)));
                out += buf;
                goto done;
            }
            case 'u': case 'o': case 'x': case 'X': {
                int j = printed(cs_fmt_kind::Number);
                if (j < 0) goto done;
                // The width of the cast shows with negative numbers: -1 prints as ffffffff with
                // "%x" and as ffffffffffffffff with "%lx" where long has 64 bits.
                if (is_long) {
                    conv += 'l';
                    conv += c;
                    std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<unsigned long>(as_i(j)));
                } else {
                    conv += c;
                    std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<unsigned>(as_i(j)));
                }
                out += buf;
                goto done;
            }
            case 'c': {
                int j = printed(cs_fmt_kind::Number);
                if (j < 0) goto done;
                conv += c;
                std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<int>(as_i(j)));
                out += buf;
                goto done;
            }
            case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
                // "a" takes an integer, as the other integer conversions do
                bool from_int = c == 'a' || c == 'A';
                int j = printed(cs_fmt_kind::Number);
                if (j < 0) goto done;
                conv += c;
                // The system formatter expects a double for each of these letters, so the integer
                // taken for "a" is widened again.
                std::snprintf(buf, sizeof buf, conv.c_str(), from_int ? static_cast<double>(as_i(j)) : as_d(j));
                out += buf;
                goto done;
            }
            case 's': {
                conv += c;
                // The index is kept before printed() moves k on, to find the argument's node
                // further down.
                int argk = k;
                int j = printed(cs_fmt_kind::Pointer);
                if (j < 0) goto done;
                const char* s = reinterpret_cast<const char*>(args[j].i);
                // Plain null prints as text, with width and precision applied. Any other address
                // that counts as null is an error on the next line.
                if (!s) s = "(null)";
                if (cs_null_address(s)) cs_fail_node(call, "NULL pointer dereference");
                if (cscript_confined) {
                    // only literals, and char arrays read no further than their size
                    const cs_node* an = node_of(argk);
                    // An array passed to the call appears as the address taken of an array node,
                    // whose type gives the size. strnlen() stops there when the text has no
                    // terminator.
                    if (an && an->op == OpAddr && an->a->type->base == BtArray) {
                        out.append(s, strnlen(s, static_cast<size_t>(an->a->type->size)));
                        goto done;
                    }
                    // Literals reach this point as constants, so any other expression is refused
                    // in such a run.
                    if (!(an && an->op == OpConstI)) cs_fail_node(call, "\"%%s\" of this value is refused in a confined run");
                }
                // A string may be longer than buf, so the first call only measures and the second
                // writes into a block of that size plus the terminator. A negative n means the
                // formatter failed, and nothing is added.
                int n = std::snprintf(nullptr, 0, conv.c_str(), s);
                if (n > 0) {
                    std::string tmp(static_cast<size_t>(n) + 1, '\0');
                    std::snprintf(tmp.data(), tmp.size(), conv.c_str(), s);
                    out.append(tmp.data(), static_cast<size_t>(n));
                }
                goto done;
            }
            case 'p': {
                // Comes before the argument is looked at, so the refusal does not depend on its
                // kind.
                if (cscript_confined) cs_fail_node(call, "\"%%p\" is refused in a confined run");
                int j = printed(cs_fmt_kind::Pointer);
                if (j < 0) goto done;
                conv += c;
                std::snprintf(buf, sizeof buf, conv.c_str(), reinterpret_cast<void*>(args[j].i));
                out += buf;
                goto done;
            }
            case '%': out += '%'; goto done;
            // Uses up no argument; the text is that of the current errno.
            case 'm': out += std::strerror(errno); goto done;
            case 'n': {
                if (cscript_confined) cs_fail_node(call, "\"%%n\" is refused in a confined run");
                // only an int target receives the count: a number is no address, and a
                // narrower target would be written past its end
                int j = take(cs_fmt_kind::Pointer);
                const cs_node* an = j < 0 ? nullptr : node_of(j);
                const cs_type* to = an && an->type ? an->type->from : nullptr;
                // The type pointed to must be an int, an unsigned int or an enumeration, as
                // exactly 4 bytes are stored below.
                bool int_target = to && (to->base == BtInt || to->base == BtUInt || to->base == BtEnum);
                char* target = j < 0 ? nullptr : reinterpret_cast<char*>(args[j].i);
                if (target && cs_null_address(target))
                    cs_fail_node(call, "NULL pointer dereference");
                if (target && int_target) {
                    // The count so far, for this call only: "abc%n" stores 3. A null target or one
                    // of another type is passed over.
                    int32_t n = static_cast<int32_t>(out.size() - start);
                    std::memcpy(target, &n, 4);
                }
                goto done;
            }
            // Only noted here; the letter is added once the conversion is known. Thus "%ld" is
            // rebuilt with its "l", while "%lf" becomes "%f".
            case 'l': is_long = true; break;
            // Arguments are passed on as int, long or double, so these modifiers would no longer
            // match: "%hd" of 70000 prints 70000.
            case 'h': case 'L': case 'q': case 'j': case 'z': case 't': break;  // dropped
            case '*': {
                // widths and precisions are kept within 4,095 characters
                int j = take(cs_fmt_kind::Number);
                // The value replaces the star in the text: "%*d" with 6 and 42 becomes "%6d" and
                // prints 42 behind four blanks. A value of -6 gives "%-6d", aligned left. A
                // missing or unsuitable argument counts as 0.
                int64_t w = j < 0 ? 0 : as_i(j);
                if (w > 4095) w = 4095;
                if (w < -4095) w = -4095;
                conv += std::to_string(w);
                break;
            }
            default:
                // the system formatter sees flags, widths and precisions only: any other
                // character ends the conversion, which is then written as it stands
                if (!std::strchr("0123456789.-+ #'", c)) {
                    out += conv;
                    out += c;
                    goto done;
                }
                if (c >= '0' && c <= '9' && !conv.empty() && conv.back() >= '0' && conv.back() <= '9') {
                    size_t d = conv.find_last_not_of("0123456789") + 1;
                    // d is where the current run of digits begins. In "%12345d" the run is "1234"
                    // when the 5 arrives; 12345 is over 4095, so the run becomes "4095". Further
                    // digits meet the same test and change nothing, which also keeps the number
                    // small enough for stol().
                    if (conv.size() - d >= 4 && std::stol(conv.substr(d) + c) > 4095) {
                        conv.replace(d, std::string::npos, "4095");
                        break;
                    }
                }
                conv += c;
                break;
            }
        }
    done:;
    }
    // The number of characters added, as printf() reports it.
    return static_cast<int>(out.size() - start);
}

// The extra arguments of a "..." call start after the declared ones.
int cs_vformat(cs_node* call, std::string& out, int fmt_index, cs_value* a, const uint8_t* cls, int nargs) {
    // For fprintf() the format is argument 1, so the values start at a[2] and nargs - 2 of them
    // remain. a and cls must be moved by the same amount, as cs_format reads both with one index.
    return cs_format(call, out, cs_ptr(a[fmt_index]), a + fmt_index + 1, cls + fmt_index + 1, nargs - fmt_index - 1);
}

namespace {


CS_H(cs_printf) {
    CS_UNUSED;
    std::string out;
    // The node of the format is examined, not its text: in a confined run it must be a constant.
    if (cscript_confined && call->args[0]->op != OpConstI)
        cs_fail_node(call, "a format that is no literal is refused in a confined run");
    // Formatting is finished before any output, so a call that fails in the middle of its format
    // prints nothing.
    r->i = cs_vformat(call, out, 0, a, cls, nargs);
    if (cscript_confined) {
        print_strings(out.c_str());
        return;
    }
    cs_stream_write(stdout, out.data(), out.size());
}
CS_H(cs_fprintf) {
    CS_UNUSED;
    // The stream is checked before the format is worked through, so a bad stream is reported
    // first.
    FILE* f = cs_file(call, a[0]);
    std::string out;
    r->i = cs_vformat(call, out, 1, a, cls, nargs);
    cs_stream_write(f, out.data(), out.size());
}
CS_H(cs_sprintf) {
    CS_UNUSED;
    char* d = cs_need(call, a[0]);
    // The text is built apart from the destination. That gives its exact size for the check, and
    // lets the destination be an argument as well: sprintf(s, "%sx", s) appends an x.
    std::string out;
    r->i = cs_vformat(call, out, 1, a, cls, nargs);
    cs_check_write(call, 0, d, static_cast<int64_t>(out.size() + 1));
    std::memcpy(d, out.c_str(), out.size() + 1);
}
CS_H(cs_snprintf) {
    CS_UNUSED;
    int room = static_cast<int>(a[1].i);
    std::string out;
    // The result is the full length, even when the text is cut, so a script can see how much room
    // it needs.
    r->i = cs_vformat(call, out, 2, a, cls, nargs);
    // With no room the destination is not looked at and may be null, as when only the length is
    // wanted.
    if (room > 0) {
        char* d = cs_need(call, a[0]);
        // At most room - 1 characters and then a terminator: "abcdef" with room 4 stores "abc" and
        // a zero, and the result is 6.
        size_t n = out.size() < static_cast<size_t>(room - 1) ? out.size() : static_cast<size_t>(room - 1);
        cs_check_write(call, 0, d, static_cast<int64_t>(n + 1));
        std::memcpy(d, out.data(), n);
        d[n] = 0;
    }
}
// A va_list of a script is not supported: no script can make one.
CS_H(cs_vlist) { CS_UNUSED; cs_fail_node(call, "a va_list can't be made by a script"); }

// Formatted input: the targets are the addresses after the format; a format that assigns more
// conversions than there are targets is refused.
int cs_scan_targets(const char* fmt) {
    // Counts the targets a format needs: "%d %*s %[^,]%n" needs 3, as the starred conversion
    // stores nothing. cs_scan_bounded reads the format by the same rules, and the two must stay in
    // step.
    int n = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (*p == '*') continue;
        while (*p && std::strchr("0123456789hlLqjzt", *p)) ++p;
        // In a set, a "]" right after "[" or "[^" belongs to the set and does not close it, as in
        // "%[]a]".
        if (*p == '[') {
            ++p;
            if (*p == '^') ++p;
            if (*p == ']') ++p;
            while (*p && *p != ']') ++p;
        }
        // A conversion without a letter at the end of the format stores nothing.
        if (!*p) break;
        // "%n" stores a number and needs a target like the others, so both branches count.
        if (*p != 'n') ++n;
        else ++n;
    }
    return n;
}

// The format with the text conversions held to their targets: a "%s" or "%[" without a width
// into a block or array whose size is known reads at most what it holds (a longer word is cut,
// its rest left for what follows, as gets() cuts a line); a width, or the characters of a
// "%c", past its end is refused.
std::string cs_scan_bounded(cs_node* call, const char* fmt, void* const* t, int nt) {
    std::string out;
    // Index of the next target; it moves on only for conversions that store something.
    int k = 0;
    for (const char* p = fmt; *p;) {
        out += *p;
        if (*p++ != '%') continue;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        // A starred conversion has no target, so its star is copied and no size is looked up.
        bool assigns = *p != '*';
        if (!assigns) out += *p++;
        long width = 0;
        bool has_width = false;
        std::string digits;
        while (*p >= '0' && *p <= '9') {
            has_width = true;
            // The number stops growing at nine digits, which keeps it from overflowing; the digits
            // themselves are kept as written.
            if (width < 100000000) width = width * 10 + (*p - '0');
            digits += *p++;
        }
        std::string mods;
        while (*p && std::strchr("hlLqjzt", *p)) mods += *p++;
        char conv = *p;
        if (!conv) {
            out += digits + mods;
            break;
        }
        int64_t room = -1;
        // The targets are the last nt arguments of the call, so target k is node nargs - nt + k. A
        // room of -1 means unknown, and the conversion then stays as it was.
        if (assigns && k < nt) room = cs_write_room(call->args[call->nargs - nt + k], t[k]);
        if (assigns) ++k;
        bool text = mods.empty() && (conv == 's' || conv == '[' || conv == 'c');
        if (text && room >= 0) {
            // Bytes the conversion may write: "%c" 1, "%5c" 5, as no terminator is added; "%5s" 6
            // with its terminator. A text without a width needs at least 2, one character and the
            // terminator.
            int64_t need = conv == 'c' ? (has_width ? width : 1) : has_width ? width + 1 : 2;
            if (need > room) cs_fail_node(call, "%i bytes asked, but the array holds %i", static_cast<int>(need), static_cast<int>(room));
            // For an array of 10 "%s" becomes "%9s", leaving a byte for the terminator.
            if (conv != 'c' && !has_width) digits = std::to_string(room - 1);
        }
        // Width, modifiers and letter have to be put back in this order.
        out += digits + mods;
        out += *p++;
        // The set is copied whole, so a "%" inside it is not taken for a new conversion.
        if (conv == '[') {
            if (*p == '^') out += *p++;
            if (*p == ']') out += *p++;
            while (*p && *p != ']') out += *p++;
            if (*p) out += *p++;
        }
    }
    return out;
}

// Every target must be a pointer or an array (whose address is taken): a number would be
// written through as an address.
int cs_scan(cs_node* call, FILE* f, const char* s, const char* fmt, cs_value* a, int nt) {
    // Matches the ten pointers written out in the calls below; raising one means extending the
    // other.
    constexpr int most = 10;
    if (cs_null_address(fmt)) cs_fail_node(call, "NULL pointer dereference");
    if (nt > most) cs_fail_node(call, "too many arguments to scanf() - %d max", most);
    for (int i = 0; i < nt; ++i) {
        // The type is read from the node, since the value alone does not tell a number from an
        // address.
        const cs_node* an = call->args[call->nargs - nt + i];
        const cs_type* type = an ? an->type : nullptr;
        if (!type || (type->base != BtPointer && type->base != BtArray))
            cs_fail_node(call, "non-pointer argument to scanf() - argument %d after format", i + 1);
    }
    // The system would store through whatever stands in place of a missing target, so the count is
    // settled before it is called.
    if (cs_scan_targets(fmt) > nt) cs_fail_node(call, "more conversions in the scanf format than targets");
    // Places without a target stay null. They are passed all the same, and scanf() ignores
    // arguments its format does not use.
    void* t[most] = {};
    for (int i = 0; i < nt; ++i) {
        t[i] = cs_ptr(a[i]);
        if (cs_null_address(t[i])) cs_fail_node(call, "NULL pointer dereference");
    }
    std::string bounded = cs_scan_bounded(call, fmt, t, nt);
    // A stream takes precedence; s is read only when f is null. The result is the number of values
    // stored, or EOF when input ended before the first.
    if (f) return std::fscanf(f, bounded.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
    return std::sscanf(s, bounded.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
}
// The targets begin after the format, so a is moved by 1 here and by 2 in the two forms below,
// which have an argument in front.
CS_H(cs_scanf) { CS_UNUSED; r->i = cs_scan(call, stdin, nullptr, cs_ptr(a[0]), a + 1, nargs - 1); }
CS_H(cs_fscanf) { CS_UNUSED; r->i = cs_scan(call, cs_file(call, a[0]), nullptr, cs_ptr(a[1]), a + 2, nargs - 2); }
CS_H(cs_sscanf) { CS_UNUSED; r->i = cs_scan(call, nullptr, cs_need(call, a[0]), cs_ptr(a[1]), a + 2, nargs - 2); }

// Recording the stream is what makes it acceptable to the other calls later.
CS_H(cs_fopen) { CS_UNUSED; r->i = cs_opened(std::fopen(cs_need(call, a[0]), cs_need(call, a[1]))); }
CS_H(cs_freopen) {
    CS_UNUSED;
    const char* name = cs_need(call, a[0]);
    const char* mode = cs_need(call, a[1]);
    FILE* f = cs_file(call, a[2]);
    cs_open_streams.erase(f);  // closed even when the new opening fails
    // Standard streams are told apart by address, so they stay out of the set. A failure returns
    // null, which cs_opened passes on as 0 without recording it.
    FILE* g = std::freopen(name, mode, f);
    // a standard stream opened anew stays standard
    r->i = g == stdin || g == stdout || g == stderr ? cs_addr(g) : cs_opened(g);
}
CS_H(cs_fclose) {
    CS_UNUSED;
    FILE* f = cs_file(call, a[0]);
    // the program's own input, output and error streams outlive the script
    if (f == stdin || f == stdout || f == stderr) cs_fail_node(call, "Cannot close a standard stream");
    // Must be removed, as the address is no longer a stream once closed, and the system may hand
    // it out again for another one.
    cs_open_streams.erase(f);
    r->i = std::fclose(f);
}
CS_H(cs_fread) {
    CS_UNUSED;
    int s = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    // Nothing to read: the result is 0 and neither the buffer nor the stream is examined.
    if (s <= 0 || n <= 0) {
        r->i = 0;
        return;
    }
    char* d = cs_need(call, a[0]);
    // The product is formed in 64 bits, so large sizes can't wrap before the check.
    cs_check_write(call, 0, d, static_cast<int64_t>(s) * n);
    r->i = static_cast<int>(std::fread(d, static_cast<size_t>(s), static_cast<size_t>(n), cs_file(call, a[3])));
}
CS_H(cs_fwrite) {
    CS_UNUSED;
    int s = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    // Examined before the sizes, so a closed stream is an error even when there is nothing to
    // write.
    FILE* f = cs_file(call, a[3]);
    if (s <= 0 || n <= 0) {
        r->i = 0;
        return;
    }
    size_t bytes = static_cast<size_t>(s) * static_cast<size_t>(n);
    // Bytes are turned back into whole items: 10 bytes written of 4-byte items count as 2.
    r->i =
        static_cast<int>(cs_stream_write(f, cs_need(call, a[0]), bytes) / static_cast<size_t>(s));
}
// Also serves getc(). Bytes come back as 0 to 255 and the end of input as -1.
CS_H(cs_fgetc) { CS_UNUSED; r->i = std::fgetc(cs_file(call, a[0])); }
CS_H(cs_fgets) {
    CS_UNUSED;
    int n = static_cast<int>(a[1].i);
    if (n <= 0) {
        r->i = 0;
        return;
    }
    char* d = cs_need(call, a[0]);
    // n includes the terminator, so at most n - 1 characters are read and the newline is kept.
    cs_check_write(call, 0, d, n);
    r->i = cs_addr(std::fgets(d, n, cs_file(call, a[2])));
}
CS_H(cs_fputc) {
    CS_UNUSED;
    r->i = cs_stream_putc(static_cast<int>(a[0].i), cs_file(call, a[1]));
}
CS_H(cs_fputs) {
    CS_UNUSED;
    FILE* f = cs_file(call, a[1]);
    const char* text = cs_need(call, a[0]);
    if (cs_stream_is_screen(f)) {
        cs_print_bytes(text, std::strlen(text));
        // Any value that is not negative means success, as with the system's fputs().
        r->i = 1;
        return;
    }
    if (f == stdout) cs_stdout_sync();
    r->i = std::fputs(text, f);
}
CS_H(cs_remove) { CS_UNUSED; r->i = std::remove(cs_need(call, a[0])); }
CS_H(cs_rename) { CS_UNUSED; r->i = std::rename(cs_need(call, a[0]), cs_need(call, a[1])); }
CS_H(cs_rewind) { CS_UNUSED; std::rewind(cs_file(call, a[0])); }
CS_H(cs_tmpfile) { CS_UNUSED; r->i = cs_opened(std::tmpfile()); }
CS_H(cs_clearerr) { CS_UNUSED; std::clearerr(cs_file(call, a[0])); }
CS_H(cs_feof) { CS_UNUSED; r->i = std::feof(cs_file(call, a[0])); }
CS_H(cs_ferror) { CS_UNUSED; r->i = std::ferror(cs_file(call, a[0])); }
// Null is allowed and flushes all output streams of the process, not only the script's.
CS_H(cs_fflush) { CS_UNUSED; r->i = std::fflush(cs_ptr(a[0]) ? cs_file(call, a[0]) : nullptr); }

// fgetpos/fsetpos: the system's position records stay here; the script's int names one.
std::vector<fpos_t> cs_positions;
CS_H(cs_fgetpos) {
    CS_UNUSED;
    fpos_t pos;
    r->i = std::fgetpos(cs_file(call, a[0]), &pos);
    if (r->i == 0) {
        // An fpos_t does not fit the script's int, so the int becomes an index into this list: the
        // first position saved is 0, the next 1. Entries are never removed, so an index stays
        // usable.
        cs_positions.push_back(pos);
        int32_t id = static_cast<int32_t>(cs_positions.size() - 1);
        // The script's variable is written only when the position was obtained.
        std::memcpy(cs_need(call, a[1]), &id, 4);
    }
}
CS_H(cs_fsetpos) {
    CS_UNUSED;
    int32_t id;
    std::memcpy(&id, cs_need(call, a[1]), 4);
    // The index comes from the script's memory and may hold anything; one that was never given out
    // fails like a system call, with -1 and errno set.
    if (id < 0 || static_cast<size_t>(id) >= cs_positions.size()) {
        errno = EINVAL;
        r->i = -1;
        return;
    }
    r->i = std::fsetpos(cs_file(call, a[0]), &cs_positions[static_cast<size_t>(id)]);
}
// Positions are 32-bit ints in scripts, so this and cs_fseek reach up to 2,147,483,647 bytes.
CS_H(cs_ftell) { CS_UNUSED; r->i = static_cast<int32_t>(std::ftell(cs_file(call, a[0]))); }
CS_H(cs_fseek) { CS_UNUSED; r->i = std::fseek(cs_file(call, a[0]), static_cast<int32_t>(a[1].i), static_cast<int>(a[2].i)); }
CS_H(cs_perror) {
    CS_UNUSED;
    // Null is allowed here: the message then comes without a prefix.
    const char* what = cs_ptr(a[0]);
    if (!cs_stream_is_screen(stderr)) {
        std::perror(what);
        return;
    }
    // Builds the line perror() would write: the prefix, a colon and a blank if there is a prefix,
    // then the error text.
    std::string text = what && *what ? std::string(what) + ": " : std::string();
    text += std::strerror(errno);
    text += "\n";
    cs_print_bytes(text.data(), text.size());
}
CS_H(cs_putc) {
    CS_UNUSED;
    r->i = cs_stream_putc(static_cast<int>(static_cast<char>(a[0].i)), cs_file(call, a[1]));
}
// Also the handler of fputchar().
CS_H(cs_putchar) {
    CS_UNUSED;
    r->i = cs_stream_putc(static_cast<int>(a[0].i), stdout);
}
// The script's buffer is not used. With null in its place the stream becomes unbuffered, whatever
// the script passed.
CS_H(cs_setbuf) { CS_UNUSED; std::setbuf(cs_file(call, a[0]), nullptr); }
// Only the mode is taken over; buffer and size are left to the C library, so the stream never
// depends on script memory.
CS_H(cs_setvbuf) { CS_UNUSED; std::setvbuf(cs_file(call, a[0]), nullptr, static_cast<int>(a[2].i), 0); }
CS_H(cs_ungetc) { CS_UNUSED; r->i = std::ungetc(static_cast<int>(a[0].i), cs_file(call, a[1])); }
CS_H(cs_puts) {
    CS_UNUSED;
    const char* text = cs_need(call, a[0]);
    if (cs_stream_is_screen(stdout)) {
        cs_print_bytes(text, std::strlen(text));
        // puts() ends its line itself, so the output path needs the newline separately.
        cs_print_bytes("\n", 1);
        r->i = 1;
        return;
    }
    cs_stdout_sync();
    r->i = std::puts(text);
}
CS_H(cs_gets) {
    CS_UNUSED;
    char* b = cs_need(call, a[0]);
    // A line longer than the buffer is cut to it, not written past its end (the rest stays in
    // the input); an array passed whole or a block of the script tells its size, another
    // pointer is trusted for the usual 255.
    int64_t room = cs_write_room(call->args[0], b);
    // An array of 80 reads at most 79 characters and a terminator. 255 is the limit in all other
    // cases, the value scripts see as GETS_MAX.
    int size = room >= 0 && room < 255 ? static_cast<int>(room) : 255;
    if (!std::fgets(b, size, stdin)) {
        r->i = 0;
        return;
    }
    // gets() drops the newline where fgets() keeps it. None is found when the line was cut or the
    // input ended without one.
    if (char* nl = std::strchr(b, '\n')) *nl = 0;
    r->i = cs_addr(b);
}
CS_H(cs_getchar) { CS_UNUSED; r->i = std::getchar(); }

// ---- unistd ----
#define CS_I(k) static_cast<int>(a[k].i)
// Like the calls below, this hands back the system's result unchanged: -1 on failure, with the
// reason left in errno.
CS_H(cs_access) { CS_UNUSED; r->i = ::access(cs_need(call, a[0]), CS_I(1)); }
// The result is the number of seconds an earlier alarm still had to run, or 0.
CS_H(cs_alarm) { CS_UNUSED; r->i = ::alarm(static_cast<unsigned>(a[0].i)); }
CS_H(cs_chroot) { CS_UNUSED; r->i = ::chroot(cs_need(call, a[0])); }
CS_H(cs_chown) { CS_UNUSED; r->i = ::chown(cs_need(call, a[0]), static_cast<uid_t>(CS_I(1)), static_cast<gid_t>(CS_I(2))); }
CS_H(cs_fchown) { CS_UNUSED; r->i = ::fchown(CS_I(0), static_cast<uid_t>(CS_I(1)), static_cast<gid_t>(CS_I(2))); }
// The length passes through a 32-bit int, though the prototype says off_t.
CS_H(cs_ftruncate) { CS_UNUSED; r->i = ::ftruncate(CS_I(0), CS_I(1)); }
CS_H(cs_getdtablesize) { CS_UNUSED; r->i = ::getdtablesize(); }
CS_H(cs_getegid) { CS_UNUSED; r->i = static_cast<int32_t>(::getegid()); }
CS_H(cs_geteuid) { CS_UNUSED; r->i = static_cast<int32_t>(::geteuid()); }
CS_H(cs_getgid) { CS_UNUSED; r->i = static_cast<int32_t>(::getgid()); }
CS_H(cs_gethostid) { CS_UNUSED; r->i = static_cast<int32_t>(::gethostid()); }
// The name lies in a static buffer of the system, or the result is null when there is none.
CS_H(cs_getlogin) { CS_UNUSED; r->i = cs_addr(::getlogin()); }
// Returns an error number and not -1. A size of zero or less is answered here, as the cast to
// size_t would turn a negative one into a huge size.
CS_H(cs_getlogin_r) { CS_UNUSED; r->i = CS_I(1) <= 0 ? EINVAL : ::getlogin_r(cs_need(call, a[0]), static_cast<size_t>(CS_I(1))); }
CS_H(cs_getpagesize) { CS_UNUSED; r->i = ::getpagesize(); }
CS_H(cs_getpass) { CS_UNUSED; r->i = cs_addr(::getpass(cs_need(call, a[0]))); }
CS_H(cs_getpgrp) { CS_UNUSED; r->i = ::getpgrp(); }
CS_H(cs_getpid) { CS_UNUSED; r->i = ::getpid(); }
CS_H(cs_getppid) { CS_UNUSED; r->i = ::getppid(); }
CS_H(cs_getuid) { CS_UNUSED; r->i = static_cast<int32_t>(::getuid()); }
CS_H(cs_lchown) { CS_UNUSED; r->i = ::lchown(cs_need(call, a[0]), static_cast<uid_t>(CS_I(1)), static_cast<gid_t>(CS_I(2))); }
CS_H(cs_fchdir) { CS_UNUSED; r->i = ::fchdir(CS_I(0)); }
CS_H(cs_fdatasync) { CS_UNUSED; r->i = ::fdatasync(CS_I(0)); }
CS_H(cs_fork) {
    CS_UNUSED;
    // Parent and child each get a copy of the buffers; text still in them would be written twice.
    std::fflush(nullptr);
    r->i = ::fork();
}
CS_H(cs_fpathconf) { CS_UNUSED; r->i = static_cast<int32_t>(::fpathconf(CS_I(0), CS_I(1))); }
CS_H(cs_confstr) {
    CS_UNUSED;
    // Without a size the buffer is not looked at and null is passed: the call then only reports
    // how many bytes the value needs.
    size_t n = CS_I(2) > 0 ? static_cast<size_t>(CS_I(2)) : 0;
    r->i = static_cast<int32_t>(::confstr(CS_I(0), n ? cs_need(call, a[1]) : nullptr, n));
}
// Null is allowed and selects the system's static buffer.
CS_H(cs_ctermid) { CS_UNUSED; r->i = cs_addr(::ctermid(cs_ptr(a[0]))); }
CS_H(cs_chdir) { CS_UNUSED; r->i = ::chdir(cs_need(call, a[0])); }
CS_H(cs_close) { CS_UNUSED; r->i = ::close(CS_I(0)); }
CS_H(cs_dup) { CS_UNUSED; r->i = ::dup(CS_I(0)); }
CS_H(cs_dup2) { CS_UNUSED; r->i = ::dup2(CS_I(0), CS_I(1)); }
CS_H(cs__exit) {
    CS_UNUSED;
    // _exit() does not flush the stdio buffers, so the script's printed text would be lost. Unlike
    // cs_exit, this ends the whole process.
    std::fflush(stdout);
    ::_exit(CS_I(0));
}
CS_H(cs_fsync) { CS_UNUSED; r->i = ::fsync(CS_I(0)); }
CS_H(cs_getcwd) {
    CS_UNUSED;
    // A size of zero or less gives null, the same answer as a buffer that is too small.
    r->i = CS_I(1) <= 0 ? 0 : cs_addr(::getcwd(cs_need(call, a[0]), static_cast<size_t>(CS_I(1))));
}
CS_H(cs_getwd) { CS_UNUSED; r->i = cs_addr(::getcwd(cs_need(call, a[0]), 4096)); }
CS_H(cs_isatty) { CS_UNUSED; r->i = ::isatty(CS_I(0)); }
CS_H(cs_lseek) { CS_UNUSED; r->i = static_cast<int32_t>(::lseek(CS_I(0), CS_I(1), CS_I(2))); }
CS_H(cs_read) {
    CS_UNUSED;
    r->i = CS_I(2) <= 0 ? 0 : static_cast<int32_t>(::read(CS_I(0), cs_need(call, a[1]), static_cast<size_t>(CS_I(2))));
}
CS_H(cs_rmdir) { CS_UNUSED; r->i = ::rmdir(cs_need(call, a[0])); }
CS_H(cs_sbrk) { CS_UNUSED; r->i = cs_addr(::sbrk(CS_I(0))); }
CS_H(cs_lockf) { CS_UNUSED; r->i = ::lockf(CS_I(0), CS_I(1), CS_I(2)); }
CS_H(cs_link) { CS_UNUSED; r->i = ::link(cs_need(call, a[0]), cs_need(call, a[1])); }
// -1 can be a valid new priority here, so only errno tells a failure from it.
CS_H(cs_nice) { CS_UNUSED; r->i = ::nice(CS_I(0)); }
CS_H(cs_pathconf) { CS_UNUSED; r->i = static_cast<int32_t>(::pathconf(cs_need(call, a[0]), CS_I(1))); }
CS_H(cs_pause) { CS_UNUSED; r->i = ::pause(); }
CS_H(cs_readlink) {
    CS_UNUSED;
    // readlink() writes no terminator; the script has to place it, using the length returned.
    r->i = CS_I(2) <= 0 ? 0 : static_cast<int32_t>(::readlink(cs_need(call, a[0]), cs_need(call, a[1]), static_cast<size_t>(CS_I(2))));
}
CS_H(cs_setgid) { CS_UNUSED; r->i = ::setgid(static_cast<gid_t>(CS_I(0))); }
CS_H(cs_setpgid) { CS_UNUSED; r->i = ::setpgid(CS_I(0), CS_I(1)); }
// The group is set first and read afterwards, because setpgid() reports only success while the row
// promises the new group's id.
CS_H(cs_setpgrp) { CS_UNUSED; r->i = ::setpgid(0, 0) == 0 ? ::getpgrp() : -1; }
CS_H(cs_setregid) { CS_UNUSED; r->i = ::setregid(static_cast<gid_t>(CS_I(0)), static_cast<gid_t>(CS_I(1))); }
CS_H(cs_setreuid) { CS_UNUSED; r->i = ::setreuid(static_cast<uid_t>(CS_I(0)), static_cast<uid_t>(CS_I(1))); }
CS_H(cs_setsid) { CS_UNUSED; r->i = ::setsid(); }
CS_H(cs_setuid) { CS_UNUSED; r->i = ::setuid(static_cast<uid_t>(CS_I(0))); }
CS_H(cs_symlink) { CS_UNUSED; r->i = ::symlink(cs_need(call, a[0]), cs_need(call, a[1])); }
CS_H(cs_sync) { CS_UNUSED; ::sync(); }
CS_H(cs_sysconf) { CS_UNUSED; r->i = static_cast<int32_t>(::sysconf(CS_I(0))); }
CS_H(cs_tcgetpgrp) { CS_UNUSED; r->i = ::tcgetpgrp(CS_I(0)); }
CS_H(cs_tcsetpgrp) { CS_UNUSED; r->i = ::tcsetpgrp(CS_I(0), CS_I(1)); }
CS_H(cs_truncate) { CS_UNUSED; r->i = ::truncate(cs_need(call, a[0]), CS_I(1)); }
CS_H(cs_ttyname) { CS_UNUSED; r->i = cs_addr(::ttyname(CS_I(0))); }
CS_H(cs_ttyname_r) {
    CS_UNUSED;
    // Like cs_getlogin_r, returns an error number directly.
    r->i = CS_I(2) <= 0 ? EINVAL : ::ttyname_r(CS_I(0), cs_need(call, a[1]), static_cast<size_t>(CS_I(2)));
}
CS_H(cs_ualarm) { CS_UNUSED; r->i = static_cast<int32_t>(::ualarm(static_cast<useconds_t>(CS_I(0)), static_cast<useconds_t>(CS_I(1)))); }
CS_H(cs_usleep) { CS_UNUSED; r->i = ::usleep(static_cast<useconds_t>(CS_I(0))); }
// The result is the number of seconds left if a signal ended the sleep early, otherwise 0.
CS_H(cs_sleep) { CS_UNUSED; r->i = static_cast<int32_t>(::sleep(static_cast<unsigned>(CS_I(0)))); }
CS_H(cs_unlink) { CS_UNUSED; r->i = ::unlink(cs_need(call, a[0])); }
CS_H(cs_write) {
    CS_UNUSED;
    // Descriptors 1 and 2 are matched to their streams so that the background rule covers raw
    // writes too. Other descriptors give null, which is never the screen.
    FILE* stream = CS_I(0) == 1 ? stdout : CS_I(0) == 2 ? stderr : nullptr;
    if (CS_I(2) > 0 && cs_stream_is_screen(stream)) {
        cs_print_bytes(cs_need(call, a[1]), static_cast<size_t>(CS_I(2)));
        r->i = CS_I(2);
        return;
    }
    // The write below goes past the stdio buffer, so the log and the text already printed must
    // leave first to keep the order.
    if (CS_I(0) == 1) {
        cs_stdout_sync();
        std::fflush(stdout);
    }
    r->i = CS_I(2) <= 0 ? 0 : static_cast<int32_t>(::write(CS_I(0), cs_need(call, a[1]), static_cast<size_t>(CS_I(2))));
}

}  // namespace

// getc(), fgetc() and similar pairs share a handler. The forms that take a va_list are listed so
// that a call to them gets a clear error from cs_vlist.
const cs_library_row cs_stdio_rows[] = {
    {"FILE *fopen(char *, char *);", cs_fopen}, {"FILE *freopen(char *, char *, FILE *);", cs_freopen},
    {"int fclose(FILE *);", cs_fclose}, {"int fread(void *, int, int, FILE *);", cs_fread},
    {"int fwrite(void *, int, int, FILE *);", cs_fwrite}, {"int fgetc(FILE *);", cs_fgetc},
    {"int getc(FILE *);", cs_fgetc}, {"char *fgets(char *, int, FILE *);", cs_fgets},
    {"int fputc(int, FILE *);", cs_fputc}, {"int fputs(char *, FILE *);", cs_fputs},
    {"int remove(char *);", cs_remove}, {"int rename(char *, char *);", cs_rename},
    {"void rewind(FILE *);", cs_rewind}, {"FILE *tmpfile();", cs_tmpfile},
    {"void clearerr(FILE *);", cs_clearerr}, {"int feof(FILE *);", cs_feof},
    {"int ferror(FILE *);", cs_ferror}, {"int fflush(FILE *);", cs_fflush},
    {"int fgetpos(FILE *, int *);", cs_fgetpos}, {"int fsetpos(FILE *, int *);", cs_fsetpos},
    {"int ftell(FILE *);", cs_ftell}, {"int fseek(FILE *, int, int);", cs_fseek},
    {"void perror(char *);", cs_perror}, {"int putc(char , FILE *);", cs_putc},
    {"int putchar(int);", cs_putchar}, {"int fputchar(int);", cs_putchar},
    {"void setbuf(FILE *, char *);", cs_setbuf}, {"void setvbuf(FILE *, char *, int, int);", cs_setvbuf},
    {"int ungetc(int, FILE *);", cs_ungetc}, {"int puts(char *);", cs_puts},
    {"char *gets(char *);", cs_gets}, {"int getchar();", cs_getchar},
    {"int printf(char *, ...);", cs_printf}, {"int fprintf(FILE *, char *, ...);", cs_fprintf},
    {"int sprintf(char *, char *, ...);", cs_sprintf}, {"int snprintf(char *, int, char *, ...);", cs_snprintf},
    {"int scanf(char *, ...);", cs_scanf}, {"int fscanf(FILE *, char *, ...);", cs_fscanf},
    {"int sscanf(char *, char *, ...);", cs_sscanf}, {"int vprintf(char *, va_list);", cs_vlist},
    {"int vfprintf(FILE *, char *, va_list);", cs_vlist}, {"int vsprintf(char *, char *, va_list);", cs_vlist},
    {"int vsnprintf(char *, int, char *, va_list);", cs_vlist}, {"int vscanf(char *, va_list);", cs_vlist},
    {"int vfscanf(FILE *, char *, va_list);", cs_vlist}, {"int vsscanf(char *, char *, va_list);", cs_vlist},
    {nullptr, nullptr}};

// vfork() runs cs_fork: a child of a real vfork() borrows the parent's memory and must not return
// from the function that called it, as a handler does.
const cs_library_row cs_unistd_rows[] = {
    {"int access(char*, int);", cs_access}, {"unsigned int alarm(unsigned int);", cs_alarm},
    {"int chroot(char*);", cs_chroot}, {"int chown(char*, uid_t, gid_t);", cs_chown},
    {"int fchown(int, uid_t, gid_t);", cs_fchown}, {"int ftruncate(int, off_t);", cs_ftruncate},
    {"int getdtablesize(void);", cs_getdtablesize}, {"gid_t getegid(void);", cs_getegid},
    {"uid_t geteuid(void);", cs_geteuid}, {"gid_t getgid(void);", cs_getgid},
    {"long gethostid(void);", cs_gethostid}, {"char *getlogin(void);", cs_getlogin},
    {"int getlogin_r(char*, size_t);", cs_getlogin_r}, {"int getpagesize(void);", cs_getpagesize},
    {"char *getpass(char*);", cs_getpass}, {"pid_t getpgrp(void);", cs_getpgrp},
    {"pid_t getpid(void);", cs_getpid}, {"pid_t getppid(void);", cs_getppid},
    {"uid_t getuid(void);", cs_getuid}, {"int lchown(char*, uid_t, gid_t);", cs_lchown},
    {"int fchdir(int);", cs_fchdir}, {"int fdatasync(int);", cs_fdatasync},
    {"pid_t fork(void);", cs_fork}, {"long fpathconf(int, int);", cs_fpathconf},
    {"size_t confstr(int, char*, size_t);", cs_confstr}, {"char *ctermid(char*);", cs_ctermid},
    {"int chdir(char*);", cs_chdir}, {"int close(int);", cs_close}, {"int dup(int);", cs_dup},
    {"int dup2(int, int);", cs_dup2}, {"void _exit(int);", cs__exit}, {"int fsync(int);", cs_fsync},
    {"char *getcwd(char*, size_t);", cs_getcwd}, {"char *getwd(char*);", cs_getwd},
    {"int isatty(int);", cs_isatty}, {"off_t lseek(int, off_t, int);", cs_lseek},
    {"ssize_t read(int, void*, size_t);", cs_read}, {"int rmdir(char*);", cs_rmdir},
    {"void *sbrk(intptr_t);", cs_sbrk}, {"int lockf(int, int, off_t);", cs_lockf},
    {"int link(char*, char *);", cs_link}, {"int nice(int);", cs_nice},
    {"long pathconf(char*, int);", cs_pathconf}, {"int pause(void);", cs_pause},
    {"int readlink(char*, char*, size_t);", cs_readlink}, {"int setgid(gid_t);", cs_setgid},
    {"int setpgid(pid_t, pid_t);", cs_setpgid}, {"pid_t setpgrp(void);", cs_setpgrp},
    {"int setregid(gid_t, gid_t);", cs_setregid}, {"int setreuid(uid_t, uid_t);", cs_setreuid},
    {"pid_t setsid(void);", cs_setsid}, {"int setuid(uid_t);", cs_setuid},
    {"int symlink(char*, char *);", cs_symlink}, {"void sync(void);", cs_sync},
    {"long sysconf(int);", cs_sysconf}, {"pid_t tcgetpgrp(int);", cs_tcgetpgrp},
    {"int tcsetpgrp(int, pid_t);", cs_tcsetpgrp}, {"int truncate(char*, off_t);", cs_truncate},
    {"char *ttyname(int);", cs_ttyname}, {"int ttyname_r(int, char*, size_t);", cs_ttyname_r},
    {"useconds_t ualarm(useconds_t, useconds_t);", cs_ualarm}, {"int usleep(useconds_t);", cs_usleep},
    {"pid_t vfork(void);", cs_fork}, {"int sleep(int);", cs_sleep}, {"int unlink(char*);", cs_unlink},
    {"ssize_t write(int, void*, size_t);", cs_write}, {nullptr, nullptr}};

void cs_define_null(cs_interp* st);

void cs_setup_stdio(cs_interp* st) {
    cs_type* file = cs_opaque_struct(st, "__FILEStruct", 216);
    cs_opaque_struct(st, "__va_listStruct", 216);
    cs_type* fp = cs_pointer_to(st, file);
    // The script's variables are bound to these elements, so they must outlive this function; they
    // are static for that reason. A variable of type FILE * needs a place that holds the pointer,
    // not the stream itself.
    static FILE* streams[3];
    streams[0] = stdin;
    streams[1] = stdout;
    streams[2] = stderr;
    cs_define_global(st, "stdin", fp, reinterpret_cast<char*>(&streams[0]), 0);
    cs_define_global(st, "stdout", fp, reinterpret_cast<char*>(&streams[1]), 0);
    cs_define_global(st, "stderr", fp, reinterpret_cast<char*>(&streams[2]), 0);
    // These numbers go to the system unchanged, the SEEK_ values through cs_fseek and the _IO
    // values through cs_setvbuf, so they must equal the platform's own.
    static const struct {
        const char* name;
        int32_t value;
    } defs[] = {{"EOF", -1}, {"SEEK_SET", 0}, {"SEEK_CUR", 1}, {"SEEK_END", 2}, {"BUFSIZ", 8192},
                {"FILENAME_MAX", 4096}, {"_IOFBF", 0}, {"_IOLBF", 1}, {"_IONBF", 2},
                {"L_tmpnam", 20}, {"GETS_MAX", 255}};
    for (const auto& d : defs) {
        // Each constant is an int global with its own 4 bytes, filled right after its definition.
        cs_sym* s = cs_define_global(st, d.name, st->t_int, nullptr, 0);
        std::memcpy(s->data, &d.value, 4);
    }
    // Other headers may have defined NULL already; the function then does nothing.
    cs_define_null(st);
}

void cs_setup_unistd(cs_interp* st) {
    cs_define_null(st);
    // These four are bound to the process's own getopt() variables, not to copies, so a change on
    // either side is seen on the other.
    cs_define_global(st, "optarg", st->t_char_ptr, reinterpret_cast<char*>(&optarg), 1);
    cs_define_global(st, "optind", st->t_int, reinterpret_cast<char*>(&optind), 1);
    cs_define_global(st, "opterr", st->t_int, reinterpret_cast<char*>(&opterr), 1);
    cs_define_global(st, "optopt", st->t_int, reinterpret_cast<char*>(&optopt), 1);
}

}  // namespace zem
