// C-script state shared with the program: the run flags, the script's tracked memory, the
// error reports and the interpreter exit, and the interpreter's types and memory blocks.
#include "cscript/cs_internal.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace zem {

int running_cscript = 0;
int doing_cscript_progress = 0;
int use_treelist_from_cscript = 0, use_charlist_from_cscript = 0, use_taxlist_from_cscript = 0;
unsigned char *treelist_from_cscript = nullptr, *charlist_from_cscript = nullptr,
              *taxlist_from_cscript = nullptr;
int save_tablevals_to_cscript = 0;
const cscript_parse_state_rec* ParseStateWas = nullptr;
int return_val_hook = 0;
cs_interp* pc_for_exit_func = nullptr;
int cscript_confined = 0;
long cscript_statement_limit = -1;


int cscript_console_file = 0;
int safe_cscript_mem = 5000;

// ---- tracked memory ----
// Each tracked block has an 8-byte header before the script's bytes holding its entry's
// index (-1: the table was full, the block is not tracked). The live blocks are also known by
// address, so that free() of anything else is refused without reading outside a block.
// Whatever the script holds (its blocks, tracked or not, and its globals) counts against the
// memory "mxram" allows: an allocation past it fails as the system's would.

namespace {
struct cs_mem_entry {
    char* block;  // header address, null when free
    int tag;
};
struct cs_live_block {
    int idx;      // entry, -1 untracked (a header all the same), -2 a system block (no header)
    size_t size;  // the bytes counted for it
};
// The entries in use so far; every entry past the last one is free. Entries are taken lowest
// first, so the table grows only as far as the most blocks the script held at once, whatever
// the capacity set.
std::vector<cs_mem_entry> cs_mem_table;
std::set<int> cs_mem_free;                             // free entries within the table
std::map<char*, cs_live_block> cs_mem_live;  // the script's address -> its block
int cs_mem_tag = 0;
int cs_mem_on = 0;
uint64_t cs_heap_bytes = 0;  // what the run holds
}  // namespace

uint64_t cs_heap_limit() { return Minram; }

bool cs_heap_room(uint64_t n) {
    uint64_t limit = cs_heap_limit();
    return n <= limit && cs_heap_bytes <= limit - n;
}

static void cs_heap_release(size_t n) { cs_heap_bytes -= n < cs_heap_bytes ? n : cs_heap_bytes; }

int64_t cs_object_limit(const cs_interp* st) {
    uint64_t most = cs_heap_limit();
    if (st->stack_size > most) most = st->stack_size;
    return most < static_cast<uint64_t>(INT32_MAX) ? static_cast<int64_t>(most) : INT32_MAX;
}

void safe_mem_init() {
    cs_mem_on = safe_cscript_mem > 0;
    cs_mem_tag = 0;
    cs_heap_bytes = 0;
    cs_mem_live.clear();
    cs_mem_free.clear();
    cs_mem_table.clear();
}

void safe_mem_free_all(int mode) {
    if (!cs_mem_on) return;
    for (auto it = cs_mem_live.begin(); it != cs_mem_live.end();) {
        if (it->second.idx < 0) {
            ++it;
            continue;
        }
        std::free(it->first - 8);
        cs_heap_release(it->second.size);
        it = cs_mem_live.erase(it);
    }
    // every entry is free again, as at the start of the run
    cs_mem_free.clear();
    cs_mem_table.clear();
    if (mode == 1) {
        cs_mem_table.shrink_to_fit();
        cs_mem_live.clear();
    }
}

static char* cs_mem_record(char* header, size_t size) {
    int64_t idx = -1;
    if (!cs_mem_free.empty()) {
        idx = *cs_mem_free.begin();
        cs_mem_free.erase(cs_mem_free.begin());
        cs_mem_table[static_cast<size_t>(idx)] = {header, cs_mem_tag};
    } else if (cs_mem_table.size() < static_cast<size_t>(safe_cscript_mem)) {
        idx = static_cast<int64_t>(cs_mem_table.size());
        cs_mem_table.push_back({header, cs_mem_tag});
    }
    std::memcpy(header, &idx, 8);
    cs_mem_live[header + 8] = {static_cast<int>(idx), size};
    cs_heap_bytes += size;
    return header + 8;
}

void* cscript_malloc(int64_t size, int zero) {
    if (size < 0) return nullptr;
    size_t n = static_cast<size_t>(size ? size : 1);
    if (!cs_mem_on) {
        if (!cs_heap_room(n)) return nullptr;
        char* p = static_cast<char*>(zero ? std::calloc(1, n) : std::malloc(n));
        if (!p) return nullptr;
        cs_mem_live[p] = {-2, n};
        cs_heap_bytes += n;
        return p;
    }
    n = static_cast<size_t>(size) + 8;
    if (!cs_heap_room(n)) return nullptr;
    char* h = static_cast<char*>(zero ? std::calloc(1, n) : std::malloc(n));
    if (!h) return nullptr;
    return cs_mem_record(h, n);
}

bool cscript_block_bounds(const void* p, int64_t* before, int64_t* after) {
    char* q = static_cast<char*>(const_cast<void*>(p));
    auto it = cs_mem_live.upper_bound(q);
    if (it == cs_mem_live.begin()) return false;
    --it;
    // a block with a header counts it in its size
    size_t bytes = it->second.size - (it->second.idx == -2 ? 0 : 8);
    size_t into = static_cast<size_t>(q - it->first);
    if (into > bytes) return false;
    *before = static_cast<int64_t>(into);
    *after = static_cast<int64_t>(bytes - into);
    return true;
}

int64_t cscript_block_room(const void* p) {
    int64_t before, after;
    return cscript_block_bounds(p, &before, &after) ? after : -1;
}

// Takes a live block out of the table; false when p is no live block.
static bool cs_mem_release(char* p) {
    auto it = cs_mem_live.find(p);
    if (it == cs_mem_live.end()) return false;
    int idx = it->second.idx;
    cs_heap_release(it->second.size);
    cs_mem_live.erase(it);
    if (idx >= 0) {
        cs_mem_table[static_cast<size_t>(idx)] = {nullptr, 0};
        cs_mem_free.insert(idx);
    }
    return true;
}

void cscript_free(void* p, const cs_node* at) {
    if (!p) return;
    if (!cs_mem_on) {
        // every block a script may free is one of this run's (strdup() makes them too):
        // anything else (a global, a local, an address inside a block) is refused
        char* q = static_cast<char*>(p);
        if (!cs_mem_release(q)) cs_fail_node(at, "call to free invalid pointer (freed before?)");
        std::free(p);
        return;
    }
    if (!cs_mem_release(static_cast<char*>(p))) cs_fail_node(at, "call to free invalid pointer (freed before?)");
    std::free(static_cast<char*>(p) - 8);
}

// The old address of a moved block is only a name in the tables here, never read through.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
void* cscript_realloc(void* p, int64_t size, const cs_node* at) {
    if (!cs_mem_on) {
        if (size < 0) return nullptr;
        auto it = cs_mem_live.find(static_cast<char*>(p));
        bool known = it != cs_mem_live.end();
        if (p && !known) cs_fail_node(at, "call to free invalid pointer (freed before?)");
        size_t was = known ? it->second.size : 0;
        size_t n = static_cast<size_t>(size);
        if (n > was && !cs_heap_room(n - was)) return nullptr;
        char* q = static_cast<char*>(std::realloc(p, n));
        if (!q && n) return nullptr;  // the old block stays as it was
        if (known) {
            cs_mem_live.erase(it);
            cs_heap_release(was);
        }
        if (q) {
            cs_mem_live[q] = {-2, n};
            cs_heap_bytes += n;
        }
        return q;
    }
    if (!p) return cscript_malloc(size, 0);
    char* user = static_cast<char*>(p);
    auto it = cs_mem_live.find(user);
    if (it == cs_mem_live.end() || it->second.idx == -2)
        cs_fail_node(at, "call to free invalid pointer (freed before?)");
    if (size == 0) {
        cs_mem_release(user);
        std::free(user - 8);
        return nullptr;
    }
    if (size < 0) return nullptr;
    size_t n = static_cast<size_t>(size) + 8, was = it->second.size;
    if (n > was && !cs_heap_room(n - was)) return nullptr;
    char* h = static_cast<char*>(std::realloc(user - 8, n));
    if (!h) return nullptr;
    int idx = it->second.idx;
    cs_mem_live.erase(it);
    cs_mem_live[h + 8] = {idx, n};
    cs_heap_bytes += n;
    cs_heap_release(was);
    if (idx >= 0) cs_mem_table[static_cast<size_t>(idx)].block = h;
    return h + 8;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

int cscript_tagmem(const cs_node* at) {
    if (!cs_mem_on) cs_fail_node(at, "Function \"tagmem()\" requires that memory is being tracked");
    return ++cs_mem_tag;
}

void cscript_freetag(int tag, const cs_node* at) {
    if (!cs_mem_on) cs_fail_node(at, "Function \"freetag()\" requires that memory is being tracked");
    for (size_t i = 0; i < cs_mem_table.size(); ++i) {
        cs_mem_entry& e = cs_mem_table[i];
        if (e.block && e.tag >= tag) {
            auto it = cs_mem_live.find(e.block + 8);
            if (it != cs_mem_live.end()) {
                cs_heap_release(it->second.size);
                cs_mem_live.erase(it);
            }
            std::free(e.block);
            e = {nullptr, 0};
            cs_mem_free.insert(static_cast<int>(i));
        }
    }
    if (tag - 1 < cs_mem_tag) cs_mem_tag = tag - 1;
    if (cs_mem_tag < 0) cs_mem_tag = 0;
}

char* cs_run_text(cs_interp* st, const char* s, size_t n) {
    const char* text = cs_intern(st, s, n);
    char*& copy = st->literals[text];
    if (!copy) {
        copy = cs_heap_block(st, n + 1);
        std::memcpy(copy, s, n);
    }
    return copy;
}

// ---- reports ----

// Types of any depth: the pointer and array steps are walked in a loop, the innermost type
// first, then the steps outwards.
void cs_print_type(const cs_type* t, std::string& out) {
    static const char* names[] = {"void", "int", "short", "char", "long", "unsigned int",
                                  "unsigned short", "unsigned char", "unsigned long", "double",
                                  "function", "macro"};
    std::vector<const cs_type*> steps;
    while (t && (t->base == BtPointer || t->base == BtArray)) {
        steps.push_back(t);
        t = t->from;
    }
    if (t) {
        switch (t->base) {
        case BtStruct: out += "struct "; out += t->name; break;
        case BtUnion: out += "union "; out += t->name; break;
        case BtEnum: out += "enum "; out += t->name; break;
        case BtGotoLabel: out += "goto label "; break;
        case BtType: out += "type "; break;
        default: out += names[t->base]; break;
        }
    }
    for (size_t i = steps.size(); i-- > 0;) {
        if (steps[i]->base == BtPointer) {
            out += "*";
        } else {
            out += "[";
            if (steps[i]->array_size) out += std::to_string(steps[i]->array_size);
            out += "]";
        }
    }
}

// The source line, a caret under the column and the header naming the script.
static void cs_print_position(const cs_pos& p) {
    std::string s;
    if (p.source) {
        const char* l = p.source;
        for (int line = 1; line < p.line && *l; ++l)
            if (*l == '\n') ++line;
        const char* e = l;
        while (*e && *e != '\n') ++e;
        s.append(l, static_cast<size_t>(e - l));
        if (!s.empty() && s.back() == '\r') s.pop_back();
        s += "\n";
        int col = 0;
        for (const char* q = l; q < e && (col < p.col || *q == ' ' || *q == '\t'); ++q, ++col)
            s += *q == '\t' ? '\t' : ' ';
    } else {
        s.append(static_cast<size_t>(p.col + 7), ' ');
    }
    std::fflush(stderr);
    std::fflush(stdout);
    char head[600];
    std::snprintf(head, sizeof head, "^\nC-script '%s' (%d:%d): ", p.file ? p.file : "", p.line, p.col);
    s += head;
    print_strings(s.c_str());
}

void cscript_exit(cs_interp* st, int value) {
    if (st) st->exit_value = value;
    running_cscript = 0;
    error_exit_list({});
}

static void cs_vreport(const cs_pos* p, const char* fmt, va_list ap) {
    if (p) cs_print_position(*p);
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    print_strings(buf, "\n");
}

void cs_fail_pos(const cs_pos& p, const char* fmt, ...) {
    silent = 0;
    va_list ap;
    va_start(ap, fmt);
    cs_vreport(&p, fmt, ap);
    va_end(ap);
    cscript_exit(pc_for_exit_func, 1);
}

void cs_fail_node(const cs_node* n, const char* fmt, ...) {
    silent = 0;
    cs_pos p{n->src->file, n->src->source, n->line, n->col};
    va_list ap;
    va_start(ap, fmt);
    cs_vreport(&p, fmt, ap);
    va_end(ap);
    cscript_exit(pc_for_exit_func, 1);
}

void cs_fail_nopos(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    cs_vreport(nullptr, fmt, ap);
    va_end(ap);
    cscript_exit(pc_for_exit_func, 1);
}

void cscript_fail(const cscript_parse_state_rec* where, const char* fmt, ...) {
    silent = 0;
    va_list ap;
    va_start(ap, fmt);
    cs_vreport(where, fmt, ap);
    va_end(ap);
    cscript_exit(pc_for_exit_func, 1);
}

// ---- interpreter memory and types ----

cs_interp::~cs_interp() { std::free(stack_base); }

const char* cs_intern(cs_interp* st, const char* s, size_t n) {
    return st->strings.emplace(s, n).first->c_str();
}

void* cs_arena(cs_interp* st, size_t n) {
    n = (n + 15) & ~static_cast<size_t>(15);
    if (n > st->arena_left) {
        size_t sz = n > 65536 ? n : 65536;
        st->arena_blocks.emplace_back(new char[sz]);
        st->arena_pos = st->arena_blocks.back().get();
        st->arena_left = sz;
    }
    void* p = st->arena_pos;
    st->arena_pos += n;
    st->arena_left -= n;
    return p;
}

char* cs_heap_block(cs_interp* st, size_t n) {
    char* b = cs_heap_room(n + 8) ? new (std::nothrow) char[n + 8]() : nullptr;
    if (!b) cs_fail_nopos("(VariableAlloc) out of memory");
    cs_heap_bytes += n + 8;
    st->blocks.emplace_back(b);
    return b;
}

static cs_type* cs_new_type(cs_interp* st, cs_base b, int size, int align, cs_type* from) {
    st->type_pool.push_back(cs_type{});
    cs_type* t = &st->type_pool.back();
    t->base = b;
    t->size = size;
    t->align = align;
    t->from = from;
    t->name = "";
    return t;
}

void cs_base_types_init(cs_interp* st) {
    st->t_root = cs_new_type(st, BtVoid, 0, 1, nullptr);
    st->t_int = cs_new_type(st, BtInt, 4, 4, st->t_root);
    st->t_short = cs_new_type(st, BtShort, 2, 2, st->t_root);
    st->t_char = cs_new_type(st, BtChar, 1, 1, st->t_root);
    st->t_long = cs_new_type(st, BtLong, 8, 8, st->t_root);
    st->t_uint = cs_new_type(st, BtUInt, 4, 4, st->t_root);
    st->t_ushort = cs_new_type(st, BtUShort, 2, 2, st->t_root);
    st->t_uchar = cs_new_type(st, BtUChar, 1, 1, st->t_root);
    st->t_ulong = cs_new_type(st, BtULong, 8, 8, st->t_root);
    st->t_double = cs_new_type(st, BtDouble, 8, 8, st->t_root);
    st->t_void = cs_new_type(st, BtVoid, 0, 1, st->t_root);
    st->t_type = cs_new_type(st, BtType, 8, 8, st->t_root);
    st->t_func = cs_new_type(st, BtFunction, 4, 4, st->t_root);
    st->t_macro = cs_new_type(st, BtMacro, 4, 4, st->t_root);
    st->t_label = cs_new_type(st, BtGotoLabel, 0, 1, st->t_root);
    st->t_char_arr = cs_derived(st, st->t_char, BtArray, 0);
    st->t_char_ptr = cs_pointer_to(st, st->t_char);
    st->t_char_pp = cs_pointer_to(st, st->t_char_ptr);
    st->t_void_ptr = cs_pointer_to(st, st->t_void);
}

cs_type* cs_derived(cs_interp* st, cs_type* parent, cs_base base, int array_size) {
    for (cs_type* d : parent->derived)
        if (d->base == base && d->array_size == array_size) return d;
    cs_type* t;
    if (base == BtPointer) t = cs_new_type(st, BtPointer, 8, 8, parent);
    else t = cs_new_type(st, BtArray, parent->size * array_size, parent->align, parent);
    t->array_size = array_size;
    parent->derived.push_back(t);
    return t;
}

cs_type* cs_pointer_to(cs_interp* st, cs_type* t) { return cs_derived(st, t, BtPointer, 0); }

cs_sk cs_storage_kind(const cs_type* t) {
    switch (t->base) {
    case BtInt: case BtEnum: return SkI32;
    case BtShort: return SkI16;
    case BtChar: return SkI8;
    case BtLong: case BtULong: case BtPointer: return SkI64;
    case BtUInt: return SkU32;
    case BtUShort: return SkU16;
    case BtUChar: return SkU8;
    case BtDouble: return SkD;
    case BtArray: case BtStruct: case BtUnion: return SkAgg;
    default: return SkNone;
    }
}

cs_cls cs_class_of(const cs_type* t) {
    switch (cs_storage_kind(t)) {
    case SkD: return ClsD;
    case SkAgg: return ClsA;
    case SkNone: return ClsV;
    default: return ClsI;
    }
}

int cs_compact_size(const cs_type* t) {
    int elements = 1;
    for (; t->base == BtArray; t = t->from) elements *= t->array_size;
    return elements * t->size;
}

cs_type* cs_opaque_struct(cs_interp* st, const char* name, int size) {
    cs_type* t = cs_new_type(st, BtStruct, size, 8, st->t_root);
    t->name = cs_intern(st, name);
    st->member_pool.emplace_back();
    t->members = &st->member_pool.back();
    st->t_root->derived.push_back(t);
    return t;
}

}  // namespace zem
