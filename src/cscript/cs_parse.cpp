// The C-script statement compiler: the token reader with its conditional directives, types and
// declarations, function definitions and macros, and the statement trees. Top-level statements
// are compiled and run one at a time; a function's body is compiled at its first call.
#include "cscript/cs_compile.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace zem {

// ---- the token reader ----

[[noreturn]] void cs_fail_here(cs_comp& c, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The place reported is the token at the current position, so after a cs_next() the message
    // points at the token that follows the one just read.
    const cs_token& t = c.tx->toks[static_cast<size_t>(c.cs.pos)];
    cs_pos p{c.src->file, c.src->source, t.line, t.col};
    cs_fail_pos(p, "%s", buf);
}

static const cs_token& cs_raw_next(cs_comp& c) {
    const cs_token& t = c.tx->toks[static_cast<size_t>(c.cs.pos)];
    // The end token is not stepped over: reading on at the end gives it again and pos stays inside
    // the token array.
    if (t.code != TokenEOF) ++c.cs.pos;
    return t;
}

// Applies the conditional directives at the position and steps over inactive tokens.
static void cs_settle(cs_comp& c) {
    // level is the number of open conditionals, and active is how many of them, counted from the
    // outside, are in a branch that is taken. Tokens count only while the two are equal. The loop
    // ends at an ordinary token in a taken branch or at the end of the text.
    for (;;) {
        const cs_token& t = c.tx->toks[static_cast<size_t>(c.cs.pos)];
        switch (t.code) {
        case TkHashIfdef:
        case TkHashIfndef: {
            ++c.cs.pos;
            // Read raw, because the operand must be the very next token; cs_next() would call this
            // function again.
            const cs_token& n = cs_raw_next(c);
            if (n.code != TkIdent) cs_fail_here(c, "identifier expected");
            // Any global name counts as defined here, a variable, function or type as well as a
            // macro.
            bool def = cs_lookup_global(c.st, n.v.s) != nullptr;
            if (t.code == TkHashIfndef) def = !def;
            // A branch can be taken only where its surroundings are: at level 1 with active 0, a
            // nested directive gives level 2 and active stays 0, whatever the test says.
            if (c.cs.active == c.cs.level && def) ++c.cs.active;
            ++c.cs.level;
            continue;
        }
        case TkHashIf: {
            ++c.cs.pos;
            cs_token v = cs_raw_next(c);
            if (v.code == TkIdent) {
                cs_sym* s = cs_lookup_global(c.st, v.v.s);
                if (!s) cs_fail_here(c, "'%s' is undefined", v.v.s);
                if (s->kind != SymMacro) cs_fail_here(c, "value expected");
                // A macro stands for its first token alone, so the body "2 + 3" tests 2. An empty
                // body has start equal to end, and the code set next makes it fail below.
                v = s->macro->text->toks[static_cast<size_t>(s->macro->start)];
                if (s->macro->start >= s->macro->end) v.code = TokenNone;
            }
            if (v.code != TkIntConst && v.code != TkCharConst) cs_fail_here(c, "value expected");
            if (c.cs.active == c.cs.level && v.v.i != 0) ++c.cs.active;
            ++c.cs.level;
            continue;
        }
        case TkHashElse:
            ++c.cs.pos;
            // Turns the innermost conditional round: active goes from level - 1 to level or back.
            // A smaller active means that an outer branch is being skipped, and nothing changes.
            if (c.cs.active == c.cs.level - 1) c.cs.active = c.cs.level;
            else if (c.cs.active == c.cs.level) {
                if (c.cs.level == 0) cs_fail_here(c, "#else without #if");
                c.cs.active = c.cs.level - 1;
            }
            continue;
        case TkHashEndif:
            if (c.cs.level == 0) cs_fail_here(c, "#endif without #if");
            ++c.cs.pos;
            --c.cs.level;
            // Closing a taken branch leaves active one above level, so it is cut back; closing a
            // skipped one leaves the two as they should be.
            if (c.cs.active > c.cs.level) c.cs.active = c.cs.level;
            continue;
        default:
            // The end of the text is handed out even inside a skipped branch, so that callers see
            // it and stop.
            if (t.code == TokenEOF || c.cs.level <= c.cs.active) return;
            ++c.cs.pos;
        }
    }
}

// Peeking may move the position past directives and skipped tokens. Code that looks ahead and
// comes back therefore saves the whole of c.cs, counters included, not just the position.
const cs_token& cs_peek_tok(cs_comp& c) {
    cs_settle(c);
    return c.tx->toks[static_cast<size_t>(c.cs.pos)];
}
int cs_peek(cs_comp& c) { return cs_peek_tok(c).code; }
const cs_token& cs_next(cs_comp& c) {
    cs_settle(c);
    return cs_raw_next(c);
}
// Fails before the token is consumed, so the message points at what stands in place of the
// expected token.
void cs_expect(cs_comp& c, int code, const char* msg) {
    if (cs_peek(c) != code) cs_fail_here(c, "%s", msg);
    cs_next(c);
}

cs_sym* cs_lookup_global(cs_interp* st, const char* name) {
    auto it = st->globals.find(name);
    return it == st->globals.end() ? nullptr : it->second;
}

static cs_sym* cs_add_global(cs_comp* c, cs_interp* st, const char* name, cs_sym_kind kind,
                             const cs_pos* where) {
    // The lookup itself creates the slot, which is null until a symbol is attached; a filled slot
    // is a second definition. Without compiler state the error carries no place.
    cs_sym*& slot = st->globals[name];
    if (slot) {
        if (c) cs_fail_here(*c, "'%s' is already defined", name);
        cs_fail_nopos("'%s' is already defined", name);
    }
    // The table keeps the symbol's address, so the pool must not move its elements as it grows.
    st->sym_pool.push_back(cs_sym{});
    slot = &st->sym_pool.back();
    slot->kind = kind;
    if (where) slot->file = where->file, slot->line = where->line, slot->col = where->col;
    return slot;
}

cs_sym* cs_define_global(cs_interp* st, const char* name, cs_type* t, char* data, int writable) {
    cs_sym* s = cs_add_global(nullptr, st, cs_intern(st, name), SymVar, nullptr);
    s->type = t;
    // Storage given by the caller is used in place, so program and script see the same variable.
    // Otherwise a block of at least 8 bytes is made.
    s->data = data ? data : cs_heap_block(st, static_cast<size_t>(t->size > 8 ? t->size : 8));
    s->writable = static_cast<uint8_t>(writable);
    return s;
}

// The bytes of a variable's own cell.
static int cs_cell_bytes(const cs_type* t) {
    // An unsized array has a fixed cell instead of one by its own size; smaller types are raised
    // to 8 bytes.
    if (cs_is_unsized_array(t)) return cs_unsized_cell_bytes;
    return t->size < 8 ? 8 : t->size;
}

// Reserves a frame slot and returns its offset. The frame only grows here, so blocks do not share
// slots. With 8 bytes in use, a 12-byte array of alignment 4 gets offset 8 and the frame becomes
// 24.
int cs_alloc_local(cs_comp& c, cs_type* t) {
    if (t->size > (1 << 30) || c.frame_size > (1 << 30)) cs_fail_here(c, "(VariableAlloc) out of memory");
    int al = t->align < 1 ? 1 : t->align;
    if (al < 8 && (cs_is_num(t) || cs_is_unsized_array(t))) al = 8;  // scalars are read whole
    int off = (c.frame_size + al - 1) / al * al;
    int sz = cs_cell_bytes(t);
    c.frame_size = off + (sz + 7) / 8 * 8;
    return off;
}

// ---- types ----

static int64_t cs_fold_int(cs_comp& c, cs_node* e);

// An object of this many bytes must fit the script's memory (and a type's size, an int).
static void cs_check_object_size(cs_comp& c, int64_t bytes, const char* what) {
    if (bytes > cs_object_limit(c.st)) cs_fail_here(c, "%s too large", what);
}

// The innermost local of this name in scope (a variable or a type name), or null.
static const cs_local* cs_visible_local(const cs_comp& c, const char* name) {
    // Names are compared by address, so each name put into locals must be interned text. The walk
    // from the end meets the latest declaration first.
    for (size_t i = c.locals.size(); i-- > 0;)
        if (c.locals[i].name == name && !c.locals[i].hidden) return &c.locals[i];
    return nullptr;
}

bool cs_is_type_start(cs_comp& c) {
    const cs_token& t = cs_peek_tok(c);
    // The words that can begin a declaration must stay one run of token codes, with typedef as the
    // exception inside it.
    if (t.code >= TkInt && t.code <= TkUnsigned && t.code != TkTypedef) return true;
    if (t.code == TkIdent) {
        // A local decides alone: where a variable hides a global type name, "T * x" is an
        // expression.
        if (const cs_local* l = cs_visible_local(c, t.v.s)) return l->is_typedef;
        cs_sym* s = cs_lookup_global(c.st, t.v.s);
        return s && s->kind == SymTypedef;
    }
    return false;
}

// Called after the word struct or union. Finds or makes the type under the root type and fills it
// in if a "{" follows. Without one the type is returned as it is, perhaps still without members,
// which allows pointers to a struct defined later.
static cs_type* cs_struct_part(cs_comp& c, bool is_union) {
    const char* name;
    if (cs_peek(c) == TkIdent) {
        name = cs_next(c).v.s;
    } else {
        char buf[32];
        // A nameless struct gets a name with a running number, such as ^s0007 when the counter is
        // 7, so that two of them stay separate types.
        std::snprintf(buf, sizeof buf, "^s%04d", c.st->anon_count++);
        name = cs_intern(c.st, buf);
    }
    cs_base b = is_union ? BtUnion : BtStruct;
    cs_type* t = nullptr;
    // Structs and unions share one set of names: the search takes either kind.
    for (cs_type* d : c.st->t_root->derived)
        if ((d->base == BtStruct || d->base == BtUnion) && d->name == name && d->array_size == 0) t = d;
    if (!t) {
        c.st->type_pool.push_back(cs_type{});
        t = &c.st->type_pool.back();
        t->base = b;
        t->name = name;
        t->from = c.st->t_root;
        c.st->t_root->derived.push_back(t);
    }
    if (cs_peek(c) != TkLBrace) return t;
    if (t->members) {
        std::string s;
        cs_print_type(t, s);
        cs_fail_here(c, "data type '%s' is already defined", s.c_str());
    }
    if (c.fn) cs_fail_here(c, "struct/union definitions can only be globals");
    // a definition nested in a member's type is parsed by recursion
    if (++c.depth > 400 || cs_native_stack_low()) cs_fail_here(c, "nesting too deep");
    cs_next(c);
    // The list lives in the pool because the type keeps its address. The type gets it only after
    // the closing brace, together with the size and alignment.
    c.st->member_pool.emplace_back();
    std::vector<cs_member>* mem = &c.st->member_pool.back();
    int size = 0, align = 1;
    while (cs_peek(c) != TkRBrace) {
        if (cs_peek(c) == TokenEOF) cs_fail_here(c, "invalid type in struct");
        cs_type* bt = cs_parse_type_spec(c, nullptr);
        if (!bt) cs_fail_here(c, "invalid type in struct");
        const char* mname = nullptr;
        cs_type* mt = cs_parse_declarator(c, bt, &mname);
        if (!mname || mt->base == BtVoid) cs_fail_here(c, "invalid type in struct");
        for (const cs_member& m : *mem)
            if (m.name == mname) cs_fail_here(c, "member '%s' already defined", mname);
        int al = mt->align < 1 ? 1 : mt->align;
        // Union members all lie at offset 0. In a struct the running size is rounded up to the
        // member's alignment: after a member ending at byte 1, one of alignment 4 starts at (1 +
        // 3) / 4 * 4 = 4.
        int off = is_union ? 0 : (size + al - 1) / al * al;
        mem->push_back({mname, mt, off});
        // with room for the padding of the next member (no alignment is above 8)
        if (!is_union) cs_check_object_size(c, static_cast<int64_t>(off) + mt->size + 8, "struct");
        if (is_union) size = size > mt->size ? size : mt->size;
        else size = off + mt->size;
        if (al > align) align = al;
        // A member type takes one name: "int a, b;" stops here at the comma, unlike a declaration
        // of variables.
        if (cs_peek(c) != TkSemi) cs_fail_here(c, "semicolon expected");
        cs_next(c);
    }
    cs_next(c);
    --c.depth;
    // The end is padded to the largest alignment, so that the elements of an array of it stay
    // aligned: 9 bytes with alignment 8 become 16.
    t->size = (size + align - 1) / align * align;
    t->align = align;
    t->members = mem;
    return t;
}

// Hands back the plain int type whether or not a list follows, so an enum variable is an ordinary
// int. The enum type itself only keeps the name and whether it is defined.
static cs_type* cs_enum_part(cs_comp& c) {
    const char* name;
    if (cs_peek(c) == TkIdent) {
        name = cs_next(c).v.s;
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "^e%04d", c.st->anon_count++);
        name = cs_intern(c.st, buf);
    }
    cs_type* t = nullptr;
    for (cs_type* d : c.st->t_root->derived)
        if (d->base == BtEnum && d->name == name) t = d;
    if (t && cs_peek(c) == TkLBrace) cs_fail_here(c, "data type '%s' is already defined", name);
    if (!t) {
        c.st->type_pool.push_back(cs_type{});
        t = &c.st->type_pool.back();
        t->base = BtEnum;
        t->name = name;
        t->size = 4;
        t->align = 4;
        t->from = c.st->t_root;
        c.st->t_root->derived.push_back(t);
    }
    if (cs_peek(c) != TkLBrace) {
        if (!t->members) cs_fail_here(c, "enum '%s' isn't defined", name);
        return c.st->t_int;
    }
    if (c.fn) cs_fail_here(c, "enum definitions can only be globals");
    cs_next(c);
    c.st->member_pool.emplace_back();
    // The list stays empty; having one at all is the mark that the enum is defined.
    t->members = &c.st->member_pool.back();
    // The value of the next name: {A, B = 5, C} gives 0, 5 and 6.
    int64_t value = 0;
    while (cs_peek(c) != TkRBrace) {
        const cs_token& id = cs_peek_tok(c);
        if (id.code != TkIdent) cs_fail_here(c, "identifier expected");
        const char* mname = id.v.s;
        cs_next(c);
        if (cs_peek(c) == TkAssign) {
            cs_next(c);
            cs_node* e = cs_parse_assignment(c);
            if (!e) cs_fail_here(c, "expression expected");
            value = cs_fold_int(c, e);
        }
        cs_pos where{c.src->file, c.src->source, id.line, id.col};
        cs_sym* s = cs_add_global(&c, c.st, mname, SymVar, &where);
        s->type = c.st->t_int;
        // Each constant is a global int with a cell of its own, marked as not writable, so
        // expressions reach it by the same lookup as a variable.
        s->data = cs_heap_block(c.st, 8);
        *reinterpret_cast<int32_t*>(s->data) = static_cast<int32_t>(value);
        s->writable = 0;
        ++value;
        // A comma before the closing brace is accepted, since the loop then finds the brace.
        if (cs_peek(c) == TkComma) cs_next(c);
        else if (cs_peek(c) != TkRBrace) cs_fail_here(c, "comma expected");
    }
    cs_next(c);
    return c.st->t_int;
}

// The words C lets follow "long" and "short": "long long" is the one 64-bit long, and a
// trailing "int" changes nothing.
static void cs_skip_width_words(cs_comp& c, bool is_long) {
    if (is_long && cs_peek(c) == TkLong) cs_next(c);
    if (cs_peek(c) == TkInt) cs_next(c);
}

// Returns null when no type stands here, with nothing but storage words consumed, and leaves the
// error to the caller. A name is taken only if it is a visible typedef.
cs_type* cs_parse_type_spec(cs_comp& c, int* is_static) {
    if (is_static) *is_static = 0;
    for (;;) {
        int k = cs_peek(c);
        // static is reported only to a caller that asks for it; auto, register and extern are read
        // and change nothing.
        if (k == TkStatic && is_static) *is_static = 1;
        if (k == TkStatic || k == TkAuto || k == TkRegister || k == TkExtern) cs_next(c);
        else break;
    }
    cs_interp* st = c.st;
    const cs_token& t = cs_peek_tok(c);
    switch (t.code) {
    case TkSigned:
    case TkUnsigned: {
        // t refers into the token array, so its code can still be read after cs_next() has moved
        // on.
        bool u = t.code == TkUnsigned;
        cs_next(c);
        switch (cs_peek(c)) {
        case TkInt: cs_next(c); return u ? st->t_uint : st->t_int;
        case TkChar: cs_next(c); return u ? st->t_uchar : st->t_char;
        case TkLong: cs_next(c); cs_skip_width_words(c, true); return u ? st->t_ulong : st->t_long;
        case TkShort: cs_next(c); cs_skip_width_words(c, false); return u ? st->t_ushort : st->t_short;
        // signed or unsigned alone means int; the word that follows is left unread.
        default: return u ? st->t_uint : st->t_int;
        }
    }
    case TkInt: cs_next(c); return st->t_int;
    case TkChar: cs_next(c); return st->t_char;
    // float is the same type as double here, so it has the size and precision of a double.
    case TkFloat: case TkDouble: cs_next(c); return st->t_double;
    case TkVoid: cs_next(c); return st->t_void;
    case TkLong: cs_next(c); cs_skip_width_words(c, true); return st->t_long;
    case TkShort: cs_next(c); cs_skip_width_words(c, false); return st->t_short;
    case TkStruct: case TkUnion: cs_next(c); return cs_struct_part(c, t.code == TkUnion);
    case TkEnum: cs_next(c); return cs_enum_part(c);
    case TkIdent: {
        if (const cs_local* l = cs_visible_local(c, t.v.s)) {
            if (!l->is_typedef) return nullptr;
            cs_next(c);
            return l->type;
        }
        cs_sym* s = cs_lookup_global(st, t.v.s);
        if (s && s->kind == SymTypedef) {
            cs_next(c);
            return s->type;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

// Whether a tree can be worked out while compiling: no locals, no calls.
static bool cs_foldable(const cs_node* n) {
    // Globals are let through, which is what makes enum constants, being global ints, usable in
    // array bounds. Locals and calls are refused because no frame exists while compiling.
    if (!n) return true;
    if (n->op == OpLocal || n->op == OpLoadLocal || n->op == OpCall || n->op == OpLibCall ||
        n->op == OpCompound || n->op == OpFail)
        return false;
    return cs_foldable(n->a) && cs_foldable(n->b) && cs_foldable(n->c);
}

static int64_t cs_fold_int(cs_comp& c, cs_node* e) {
    e = cs_to_int(c, e);
    // A failed conversion comes back as a node that carries its message; here it is raised at
    // once, as the value is needed now.
    if (e->op == OpFail) cs_fail_here(c, "%s", e->k.s);
    if (!cs_foldable(e)) cs_fail_here(c, "constant expression expected");
    return cs_ev_i(e);
}

// The count of an array bound: a constant that is a positive whole number. A double is judged
// before any conversion, which would cut or saturate it.
static int64_t cs_array_count(cs_comp& c, cs_node* e) {
    e = cs_rvalue(c, e);
    if (e->op == OpFail) cs_fail_here(c, "%s", e->k.s);
    if (e->cls == ClsD) {
        if (!cs_foldable(e)) cs_fail_here(c, "constant expression expected");
        double d = cs_ev_d(e);
        // 3.0 passes as 3, while 2.5 and 0.5 fail. Written with "not", the first test also catches
        // a NaN, for which each comparison is false.
        if (!(d >= 1.0) || d != std::floor(d))
            cs_fail_here(c, "array size must be a positive integer");
        if (d > static_cast<double>(INT32_MAX)) cs_fail_here(c, "array too large");
        return static_cast<int64_t>(d);
    }
    int64_t n = cs_fold_int(c, e);
    bool is_unsigned = e->type && (e->type->base == BtUInt || e->type->base == BtUShort ||
                                   e->type->base == BtUChar || e->type->base == BtULong);
    // A negative number of an unsigned type stands for a huge count, so the message speaks of size
    // and not of sign.
    if (n < 0 && is_unsigned) cs_fail_here(c, "array too large");
    if (n <= 0) cs_fail_here(c, "array size must be a positive integer");
    return n;
}

// Reads the brackets from left to right but builds the type from the inside: for "int a[2][3]" the
// recursion makes the array of 3 ints first, then the array of 2 of those. Empty brackets leave n
// at 0, which marks an unsized array.
static cs_type* cs_parse_array_bounds(cs_comp& c, cs_type* t) {
    if (cs_peek(c) != TkLBracket) return t;
    cs_next(c);
    int64_t n = 0;
    if (cs_peek(c) == TkRBracket) {
        cs_next(c);
    } else {
        cs_node* e = cs_parse_expression(c);
        if (!e) cs_fail_here(c, "expression expected");
        n = cs_array_count(c, e);
        cs_expect(c, TkRBracket, "']' expected");
    }
    t = cs_parse_array_bounds(c, t);
    // no count past INT32_MAX fits a type; below it, the product with an int size fits 64 bits
    if (n > INT32_MAX) cs_fail_here(c, "array too large");
    cs_check_object_size(c, static_cast<int64_t>(t->size) * n, "array");
    return cs_derived(c.st, t, BtArray, static_cast<int>(n));
}

// Reads stars, then a name if there is one, then its array bounds. Each star wraps the type read
// so far. *name stays null without a name, which parameters allow and other callers turn into an
// error or handle themselves. A null base fails here, so callers may pass on what
// cs_parse_type_spec() gave.
cs_type* cs_parse_declarator(cs_comp& c, cs_type* base, const char** name) {
    cs_type* t = base;
    *name = nullptr;
    for (;;) {
        int k = cs_peek(c);
        if (k == TkStar) {
            if (!t) cs_fail_here(c, "bad type declaration");
            cs_next(c);
            t = cs_pointer_to(c.st, t);
        } else if (k == TkIdent && !cs_is_type_start(c)) {
            if (!t || *name) cs_fail_here(c, "bad type declaration");
            *name = cs_next(c).v.s;
            break;
        } else if (k == TkIdent) {
            // The type has been read already, so a type name standing here is the name being
            // declared; this lets a local hide a global type.
            if (*name) cs_fail_here(c, "bad type declaration");
            *name = cs_next(c).v.s;
            break;
        } else if (k == TkLParen && !*name) {
            // a bracketed declarator (a pointer to an array or to a function) is no form of
            // this language: a type stands before it
            cs_fail_here(c, "bad type declaration");
        } else {
            break;
        }
    }
    if (!t) cs_fail_here(c, "bad type declaration");
    // Brackets are read only after a name; in a nameless declarator they stay unread for the
    // caller.
    if (*name) t = cs_parse_array_bounds(c, t);
    return t;
}

// ---- statements ----

static cs_stmt* cs_new_stmt(cs_comp& c, cs_stmt_kind k) {
    auto* s = static_cast<cs_stmt*>(cs_arena(c.st, sizeof(cs_stmt)));
    // Zeroing makes parts that are left out, such as an else branch or a loop condition, null
    // pointers.
    std::memset(s, 0, sizeof *s);
    s->kind = k;
    s->src = c.src;
    // The statement is placed at the token just read, so callers step over the keyword before they
    // make the node.
    const cs_token& t = c.tx->toks[static_cast<size_t>(c.cs.pos > 0 ? c.cs.pos - 1 : 0)];
    s->line = t.line;
    s->col = t.col;
    return s;
}

static cs_stmt* cs_parse_statement(cs_comp& c, bool need_semi);

static cs_stmt* cs_list_stmt(cs_comp& c, std::vector<cs_stmt*>& v) {
    cs_stmt* b = cs_new_stmt(c, SkBlock);
    b->n = static_cast<int>(v.size());
    // The extra slot keeps the request above zero for an empty block.
    b->list = static_cast<cs_stmt**>(cs_arena(c.st, sizeof(cs_stmt*) * (v.size() + 1)));
    for (size_t i = 0; i < v.size(); ++i) b->list[i] = v[i];
    return b;
}

static cs_stmt* cs_expr_stmt(cs_comp& c, cs_node* e) {
    cs_stmt* s = cs_new_stmt(c, SkExpr);
    s->e = e;
    return s;
}

static void cs_scope_enter(cs_comp& c, int* saved) {
    *saved = c.block_id;
    // next_block does not go back when a block closes, so two blocks in sequence have different
    // numbers and their locals are kept apart.
    c.block_id = ++c.next_block;
}
static void cs_scope_leave(cs_comp& c, int saved) {
    // The records are hidden, not erased; a lookup skips them from here on.
    for (cs_local& l : c.locals)
        if (l.block == c.block_id) l.hidden = 1;
    c.block_id = saved;
}

// Stores of a brace initialiser into the array at `lv`; returns the elements counted.
static int cs_init_list(cs_comp& c, cs_node* lv, std::vector<cs_stmt*>& out) {
    cs_next(c);  // "{"
    cs_type* t = lv->type;
    if (t->base != BtArray) {
        std::string s;
        cs_print_type(t, s);
        cs_fail_here(c, "can't assign %s from array initializer", s.c_str());
    }
    cs_type* et = t->from;
    // total counts the elements of this level and flat_total the innermost cells: for int a[2][3]
    // they start as 2 and end as 6. A zero switches the limit tests off.
    int64_t total = t->array_size, flat_total = total;
    cs_type* leaf = et;
    while (leaf->base == BtArray) {
        flat_total *= leaf->array_size;
        leaf = leaf->from;
    }
    // n counts elements of this level and flat the innermost cells. Braced rows advance by n and
    // bare values by flat, and each sets the other, so that the two forms can be mixed.
    int n = 0;
    int64_t flat = 0;
    while (cs_peek(c) != TkRBrace) {
        if (cs_peek(c) == TkLBrace) {
            if (total && n >= total) cs_fail_here(c, "too many array elements");
            // The node names element n as an array of its own, so the recursion fills it in the
            // same way as the outermost one.
            cs_node* row = cs_new_node(c, OpIndex, ClsA, et);
            row->a = lv;
            row->b = cs_new_node(c, OpConstI, ClsI, c.st->t_int);
            row->b->k.i = n;
            row->aux = cs_compact_size(et);
            row->k.i = t->array_size;
            cs_init_list(c, row, out);
            ++n;
            // flat goes to the first cell after the row, even if the braces held fewer values:
            // with 3 cells in a row and n = 1 it becomes 3.
            flat = static_cast<int64_t>(n) * (et->base == BtArray ? et->size / (leaf->size ? leaf->size : 1) : 1);
        } else if (cs_peek(c) == TkStrConst && et->base == BtArray && et->from->base == BtChar) {
            if (total && n >= total) cs_fail_here(c, "too many array elements");
            cs_node* row = cs_new_node(c, OpIndex, ClsA, et);
            row->a = lv;
            row->b = cs_new_node(c, OpConstI, ClsI, c.st->t_int);
            row->b->k.i = n;
            row->aux = cs_compact_size(et);
            row->k.i = t->array_size;
            cs_node* v = cs_parse_assignment(c);
            out.push_back(cs_expr_stmt(c, cs_make_store(c, row, v, 1)));
            ++n;
        } else {
            if (flat_total && flat >= flat_total) cs_fail_here(c, "too many array elements");
            cs_node* v = cs_parse_assignment(c);
            if (!v) cs_fail_here(c, "expression expected");
            // A bare value is stored by its flat position, as if the array had one dimension:
            // position 4 in int a[2][3] is a[1][1].
            cs_node* cell = cs_new_node(c, OpIndex, ClsA, leaf);
            cell->a = lv;
            cell->b = cs_new_node(c, OpConstI, ClsI, c.st->t_int);
            cell->b->k.i = flat;
            cell->aux = cs_compact_size(leaf);
            cell->k.i = flat_total;
            out.push_back(cs_expr_stmt(c, cs_make_store(c, cell, v, 1)));
            ++flat;
            // Rounds up, so that a row just begun counts: after four bare values in rows of 3, n
            // is (4 + 3 - 1) / 3 = 2.
            n = static_cast<int>(et->base == BtArray ? (flat + (et->size / leaf->size) - 1) / (et->size / leaf->size) : flat);
        }
        if (cs_peek(c) == TkComma) cs_next(c);
        else if (cs_peek(c) != TkRBrace) cs_fail_here(c, "comma expected");
    }
    cs_next(c);
    return n;
}

static int cs_count_init(cs_comp& c) {
    // elements of a brace initialiser at the top level of the braces
    cs_cond_state save = c.cs;
    // Only counts, without compiling, since the size must be known before storage is reserved. The
    // state saved above is put back, and cs_init_list() reads the same tokens again.
    cs_next(c);
    // any tells whether something stands after the last comma: {1, 2, 3} has two commas and adds
    // one for the 3, while {1, 2, } stays at 2.
    int depth = 0, n = 0;
    bool any = false;
    for (;;) {
        int k = cs_peek(c);
        if (k == TokenEOF) break;
        cs_next(c);
        // Commas inside brackets or inner braces do not count, so {f(1, 2), 3} has two elements
        // and an inner {...} is one.
        if (k == TkLBrace || k == TkLParen || k == TkLBracket) ++depth, any = true;
        else if (k == TkRParen || k == TkRBracket) --depth;
        else if (k == TkRBrace) {
            if (depth == 0) break;
            --depth;
        } else if (k == TkComma && depth == 0) ++n, any = false;
        else any = true;
    }
    c.cs = save;
    return n + (any ? 1 : 0);
}

static void cs_parse_function_definition(cs_comp& c, cs_type* ret, const char* name,
                                         const cs_token& at, cs_handler handler);

// A declaration: variables (with their initialisers as statements) or a function definition.
// Returns false after a function definition (no ";" follows).
static bool cs_parse_declaration(cs_comp& c, std::vector<cs_stmt*>& out) {
    // The opening word is kept because a declaration without a name is accepted after struct,
    // union, enum and void.
    int first = cs_peek(c);
    int is_static = 0;
    cs_type* bt = cs_parse_type_spec(c, &is_static);
    if (!bt) cs_fail_here(c, "bad type declaration");
    for (;;) {
        const cs_token& at = cs_peek_tok(c);
        const char* name = nullptr;
        cs_type* t = cs_parse_declarator(c, bt, &name);
        if (!name) {
            if (first == TkVoid || first == TkEnum || first == TkStruct || first == TkUnion) {
                if (cs_peek(c) != TkComma) return true;
                cs_next(c);
                continue;
            }
            cs_fail_here(c, "identifier expected");
        }
        if (cs_peek(c) == TkLParen) {
            cs_parse_function_definition(c, t, name, at, nullptr);
            // cs_parse_function_definition() leaves the ";" of a prototype unread; it then becomes
            // an empty statement of its own.
            return false;
        }
        if (t->base == BtVoid) cs_fail_here(c, "can't define a void variable");
        // A struct without members has no size yet, so no variable of it can be laid out. A
        // pointer to one passes, as its own base is the pointer.
        const cs_type* inner = t;  // a struct or union, or an array of one at any depth
        while (inner->base == BtArray) inner = inner->from;
        if ((inner->base == BtStruct || inner->base == BtUnion) && !inner->members) {
            std::string s;
            cs_print_type(t, s);
            cs_fail_here(c, "type '%s' isn't defined", s.c_str());
        }
        bool unsized = t->base == BtArray && t->array_size == 0;
        if (unsized && cs_peek(c) == TkAssign) {
            // the size comes from the initialiser
            cs_cond_state save = c.cs;
            cs_next(c);
            int n = 0;
            if (cs_peek(c) == TkLBrace) n = cs_count_init(c);
            else if (cs_peek(c) == TkStrConst && t->from->base == BtChar)
                n = static_cast<int>(std::strlen(cs_peek_tok(c).v.s)) + 1;
            c.cs = save;
            if (n > 0) t = cs_derived(c.st, t->from, BtArray, n);
        }
        cs_node* lv;
        char* flag = nullptr;
        // Block 0 lies outside all braces, so at the top level a variable declared inside braces
        // is a local. A static takes this path wherever it stands, as it must outlive the call.
        if (is_static || (c.top_level && !c.fn && c.block_id == 0)) {
            // a global, or a static kept in the global table under its mangled name
            const char* gname = name;
            if (is_static) {
                // A static n in function f of the file a.c is kept as "/a.c/f/n", and outside a
                // function as "/a.c/n", so equal names in different functions stay apart.
                std::string m = std::string("/") + c.src->file;
                if (c.fn) m += std::string("/") + c.fn->name;
                m += std::string("/") + name;
                if (m.size() > 255) m.resize(255);
                gname = cs_intern(c.st, m.c_str());
            }
            cs_sym* s = cs_lookup_global(c.st, gname);
            // A static that exists is used again. An existing global goes on to cs_add_global(),
            // which reports it as already defined.
            if (!is_static || !s) {
                if (cscript_confined && t->size > (1 << 20)) cs_fail_here(c, "a global over 1 MB is refused in a confined run");
                // The byte after the variable's cell is the flag handed to the SkStaticInit
                // statement, so the block is one byte larger than the cell.
                size_t bytes = static_cast<size_t>(cs_cell_bytes(t)) + 1;
                if (!cs_heap_room(bytes + 8)) cs_fail_here(c, "(VariableAlloc) out of memory");
                cs_pos where{c.src->file, c.src->source, at.line, at.col};
                s = cs_add_global(&c, c.st, gname, SymVar, &where);
                s->type = t;
                s->data = cs_heap_block(c.st, bytes);
                s->writable = 1;
            }
            flag = s->data + cs_cell_bytes(t);
            if (is_static) {
                // The static also enters the locals under its plain name, with a data address and
                // offset -1 in place of a frame slot; otherwise this scope could not find it, as
                // the table holds the mangled name.
                c.locals.push_back({name, t, -1, s->data, 1, c.block_id, 0, c.src->file, at.line, at.col, 0});
                lv = cs_local_addr(c, c.locals.back());
            } else {
                lv = cs_new_node(c, OpGlobal, ClsA, t);
                lv->k.p = s->data;
                lv->aux = 1;
                lv = cs_variable_view(c, lv, false);
            }
        } else {
            // a local: one frame slot for this declaration, found again when it runs again
            bool found = false;
            for (cs_local& l : c.locals)
                if (l.name == name && l.line == at.line && l.col == at.col && l.file == c.src->file && l.block == c.block_id) {
                    l.hidden = 0;
                    found = true;
                    lv = cs_local_addr(c, l);
                }
            if (!found) {
                // A second variable of that name is an error only in the same block; one in an
                // inner block hides the outer.
                for (cs_local& l : c.locals)
                    if (l.name == name && l.block == c.block_id && !l.hidden)
                        cs_fail_here(c, "'%s' is already defined", name);
                c.locals.push_back({name, t, cs_alloc_local(c, t), nullptr, 1, c.block_id, 0, c.src->file, at.line, at.col, 0});
                lv = cs_local_addr(c, c.locals.back());
            }
        }
        if (cs_peek(c) == TkAssign) {
            cs_next(c);
            std::vector<cs_stmt*> init;
            if (cs_peek(c) == TkLBrace) {
                cs_init_list(c, lv, init);
            } else {
                cs_node* v = cs_parse_assignment(c);
                if (!v) cs_fail_here(c, "expression expected");
                init.push_back(cs_expr_stmt(c, cs_make_store(c, lv, v, 1)));
            }
            if (flag) {
                // statics and globals: the initialiser runs at the first visit only
                cs_stmt* s = cs_new_stmt(c, SkStaticInit);
                s->flag = flag;
                s->s1 = cs_list_stmt(c, init);
                out.push_back(s);
            } else {
                // A local's initialisers are plain stores, so they run each time control passes
                // the declaration.
                for (cs_stmt* s : init) out.push_back(s);
            }
        }
        if (cs_peek(c) != TkComma) return true;
        cs_next(c);
    }
}

// Moves over a "{ ... }" body, applying the directives, and returns the position after it.
static void cs_skip_body(cs_comp& c) {
    int depth = 0;
    for (;;) {
        int k = cs_peek(c);
        // The end must be caught before cs_next(), which does not step over it: the loop would
        // otherwise never finish.
        if (k == TokenEOF) cs_fail_here(c, "function definition expected");
        cs_next(c);
        if (k == TkLBrace) ++depth;
        else if (k == TkRBrace && --depth == 0) return;
    }
}

// Starts at the "(" and registers the function under its name. A script function passes a null
// handler and, if it has a body, keeps only the token range of that body; a library row passes its
// handler and ends as a prototype.
static void cs_parse_function_definition(cs_comp& c, cs_type* ret, const char* name,
                                         const cs_token& at, cs_handler handler) {
    if (c.fn) cs_fail_here(c, "nested function definitions are not allowed");
    cs_next(c);  // "("
    c.st->func_pool.push_back(cs_func{});
    cs_func* f = &c.st->func_pool.back();
    f->name = name;
    f->ret = ret;
    f->handler = handler;
    if (cs_peek(c) != TkRParen) {
        for (;;) {
            if (cs_peek(c) == TkEllipsis) {
                cs_next(c);
                f->varargs = 1;
                if (cs_peek(c) != TkRParen) cs_fail_here(c, "bad parameter");
                break;
            }
            cs_type* pt = cs_parse_type_spec(c, nullptr);
            if (!pt) cs_fail_here(c, "bad parameter");
            const char* pn = nullptr;
            pt = cs_parse_declarator(c, pt, &pn);
            // As in C, an array parameter becomes a pointer to its element, so the callee works on
            // the caller's array.
            if (pt->base == BtArray) pt = cs_pointer_to(c.st, pt->from);
            // A plain void is not stored, so f(void) has an empty parameter list.
            if (pt->base != BtVoid) {
                if (f->params.size() >= 16) cs_fail_here(c, "too many parameters (%d allowed)", 16);
                f->params.push_back(pt);
                f->pnames.push_back(pn);
            }
            int k = cs_peek(c);
            if (k == TkComma) {
                cs_next(c);
                continue;
            }
            if (k == TkRParen) break;
            cs_fail_here(c, "bad parameter");
        }
    }
    cs_next(c);  // ")"
    if (std::strcmp(name, "main") == 0) {
        if (ret->base != BtInt && ret->base != BtVoid) cs_fail_here(c, "main() should return an int or void");
        if (!(f->params.empty() || (f->params.size() == 2 && f->params[0]->base == BtInt)))
            cs_fail_here(c, "bad parameters to main()");
    }
    cs_sym* old = cs_lookup_global(c.st, name);
    if (cs_peek(c) == TkSemi) {
        // A prototype needs a free name, so repeating one is an error.
        if (old) cs_fail_here(c, "'%s' is already defined", name);
    } else if (cs_peek(c) == TkLBrace) {
        // A body may follow an earlier name only if that is a function with neither text nor
        // handler, which is a bare prototype; library functions therefore cannot be defined again.
        if (old && !(old->kind == SymFunc && !old->fn->text && !old->fn->handler))
            cs_fail_here(c, "'%s' is already defined", name);
        // the body is compiled from this text at the first call: the text must stay
        ++cs_functions_compiled;
        f->text = c.tx;
        f->body_start = c.cs.pos;
        // Directives in the body are applied here to find its end, and again when it is compiled,
        // each time against the globals known at that moment.
        cs_skip_body(c);
        f->body_end = c.cs.pos;
        // Return type, parameter types and the ellipsis must agree, the types being compared by
        // address.
        if (old && old->fn->ret == ret && old->fn->params == f->params && old->fn->varargs == f->varargs) {
            // the definition of a prototype: calls compiled meanwhile name the prototype's
            // record, so the body goes there
            old->fn->pnames = f->pnames;
            old->fn->text = f->text;
            old->fn->body_start = f->body_start;
            old->fn->body_end = f->body_end;
            old->file = c.src->file, old->line = at.line, old->col = at.col;
            // f is still the last record in the pool, since nothing on the way creates another
            // function, so this drops exactly that one.
            c.st->func_pool.pop_back();
            return;
        }
        // With a different signature the prototype's entry is removed, so that the definition can
        // be registered as new below.
        if (old) c.st->globals.erase(name);
    } else {
        cs_fail_here(c, "bad function definition");
    }
    cs_pos where{c.src->file, c.src->source, at.line, at.col};
    cs_sym* s = cs_add_global(&c, c.st, name, SymFunc, &where);
    s->fn = f;
    s->type = c.st->t_func;
}

static void cs_parse_define(cs_comp& c) {
    // Tokens of the definition are read raw, so no directive is applied while its name, parameters
    // and body are taken.
    const cs_token& id = cs_raw_next(c);
    if (id.code != TkIdent) cs_fail_here(c, "identifier expected");
    c.st->macro_pool.push_back(cs_macro{});
    cs_macro* m = &c.st->macro_pool.back();
    ++cs_functions_compiled;  // its body is kept with the texts
    // The bracket that opens a parameter list has a token code of its own; any other token here
    // means a macro without parameters.
    if (c.tx->toks[static_cast<size_t>(c.cs.pos)].code == TkOpenMacroBracket) {
        ++c.cs.pos;
        m->has_params = 1;
        if (c.tx->toks[static_cast<size_t>(c.cs.pos)].code != TkRParen) {
            for (;;) {
                const cs_token& p = cs_raw_next(c);
                if (p.code != TkIdent) cs_fail_here(c, "identifier expected");
                m->params.push_back(p.v.s);
                const cs_token& k = cs_raw_next(c);
                if (k.code == TkComma) continue;
                if (k.code == TkRParen) break;
                cs_fail_here(c, k.code == TokenEOF ? "close bracket expected" : "comma expected");
            }
        } else {
            ++c.cs.pos;
        }
    }
    // The body runs up to the first token that begins a line; if that is the next one, the body is
    // empty and m->end becomes 0. The end token of a text must carry bol too, or the scan would
    // run past the array.
    int start = c.cs.pos;
    while (!c.tx->toks[static_cast<size_t>(c.cs.pos)].bol) ++c.cs.pos;
    // the body is read again at every use: a copy of its tokens ended by an end of text, so
    // that reading it never runs on into the lines after it
    auto body = std::make_unique<cs_text>();
    body->file = c.tx->file;
    body->toks.assign(c.tx->toks.begin() + start, c.tx->toks.begin() + c.cs.pos);
    // The end token is a copy of the one after the body, so it keeps a line and column for
    // messages.
    cs_token end = c.tx->toks[static_cast<size_t>(c.cs.pos)];
    end.code = TokenEOF;
    body->toks.push_back(end);
    m->text = body.get();
    m->start = 0;
    m->end = c.cs.pos - start;
    // texts takes ownership. The pointer in m stays valid, because moving a unique_ptr leaves the
    // object where it is.
    c.st->texts.push_back(std::move(body));
    cs_pos where{c.src->file, c.src->source, id.line, id.col};
    // Macros share the global table, so defining a name that a variable, function or macro already
    // has is an error.
    cs_sym* s = cs_add_global(&c, c.st, id.v.s, SymMacro, &where);
    s->macro = m;
    s->type = c.st->t_macro;
}

static cs_stmt* cs_sub_statement(cs_comp& c) {
    cs_stmt* s = cs_parse_statement(c, true);
    if (!s) cs_fail_here(c, "statement expected");
    return s;
}

static cs_node* cs_condition(cs_comp& c) {
    cs_expect(c, TkLParen, "'(' expected");
    cs_node* e = cs_parse_expression(c);
    if (!e) cs_fail_here(c, "expression expected");
    cs_expect(c, TkRParen, "')' expected");
    return cs_to_int(c, e);
}

static void cs_semi(cs_comp& c, bool need) {
    if (!need) return;
    cs_expect(c, TkSemi, "';' expected");
}

// Compiles one statement; null at the end of the text.
static cs_stmt* cs_parse_statement(cs_comp& c, bool need_semi) {
    // The depth is lowered again on both ways out, at the end of the text and after the switch.
    // The limits stop deeply nested input before the recursion exhausts the native stack.
    if (++c.depth > 400 || cs_native_stack_low()) cs_fail_here(c, "nesting too deep");
    const cs_token& t = cs_peek_tok(c);
    cs_stmt* s = nullptr;
    switch (t.code) {
    case TokenEOF: --c.depth; return nullptr;
    case TkSemi: cs_next(c); s = cs_new_stmt(c, SkEmpty); break;
    case TkIdent: {
        cs_sym* g = cs_lookup_global(c.st, t.v.s);
        if (cs_is_type_start(c)) goto declaration;
        // A name before ":" is a label only if it is neither a global nor a visible local. The
        // token after it can be read directly, as a name is never the last token of a text.
        if (c.tx->toks[static_cast<size_t>(c.cs.pos + 1)].code == TkColon && !g) {
            bool local = false;
            for (const cs_local& l : c.locals)
                if (l.name == t.v.s && !l.hidden) local = true;
            if (!local) {
                cs_next(c);
                cs_next(c);
                s = cs_new_stmt(c, SkLabel);
                s->label = t.v.s;
                break;
            }
        }
        goto expression;
    }
    case TkAmp: case TkStar: case TkInc: case TkDec: case TkLParen:
    case TkIntConst: case TkFPConst: case TkStrConst: case TkCharConst: case TkMinus:
    case TkPlus: case TkNot: case TkTilde: case TkSizeof:
    expression: {
        cs_node* e = cs_parse_expression(c);
        if (!e) cs_fail_here(c, "expression expected");
        s = cs_expr_stmt(c, e);
        cs_semi(c, need_semi);
        break;
    }
    case TkLBrace: {
        cs_next(c);
        int saved;
        cs_scope_enter(c, &saved);
        std::vector<cs_stmt*> v;
        for (;;) {
            if (cs_peek(c) == TkRBrace) break;
            cs_stmt* x = cs_parse_statement(c, true);
            // Null means that the text ended before the closing brace.
            if (!x) cs_fail_here(c, "'}' expected");
            v.push_back(x);
        }
        cs_next(c);
        cs_scope_leave(c, saved);
        s = cs_list_stmt(c, v);
        break;
    }
    case TkInt: case TkChar: case TkFloat: case TkDouble: case TkVoid: case TkEnum: case TkLong:
    case TkSigned: case TkShort: case TkStatic: case TkAuto: case TkRegister: case TkExtern:
    case TkStruct: case TkUnion: case TkUnsigned:
    declaration: {
        std::vector<cs_stmt*> v;
        bool semi = cs_parse_declaration(c, v);
        if (semi) cs_expect(c, TkSemi, "';' expected");
        // One initialiser is returned without a block around it; a declaration with none gives an
        // empty block.
        s = v.size() == 1 ? v[0] : cs_list_stmt(c, v);
        s->kind = v.size() == 1 ? s->kind : SkBlock;
        break;
    }
    case TkTypedef: {
        cs_next(c);
        cs_type* bt = cs_parse_type_spec(c, nullptr);
        if (!bt) cs_fail_here(c, "bad type declaration");
        const char* name = nullptr;
        cs_type* tt = cs_parse_declarator(c, bt, &name);
        if (!name) cs_fail_here(c, "identifier expected");
        if (c.fn) {
            // inside a function the name belongs to the block that defines it
            for (const cs_local& l : c.locals)
                if (l.name == name && l.block == c.block_id && !l.hidden)
                    cs_fail_here(c, "'%s' is already defined", name);
            // The offset -1, the null address and the closing 1 mark a type name: no storage is
            // reserved for it.
            c.locals.push_back({name, tt, -1, nullptr, 0, c.block_id, 0, c.src->file, t.line, t.col, 1});
        } else {
            cs_pos where{c.src->file, c.src->source, t.line, t.col};
            cs_sym* g = cs_add_global(&c, c.st, name, SymTypedef, &where);
            g->type = tt;
        }
        s = cs_new_stmt(c, SkEmpty);
        cs_semi(c, need_semi);
        break;
    }
    case TkContinue:
    case TkBreak:
        cs_next(c);
        s = cs_new_stmt(c, t.code == TkBreak ? SkBreak : SkContinue);
        cs_semi(c, need_semi);
        break;
    case TkGoto: {
        cs_next(c);
        const cs_token& id = cs_peek_tok(c);
        if (id.code != TkIdent) cs_fail_here(c, "identifier expected");
        cs_next(c);
        s = cs_new_stmt(c, SkGoto);
        // Only the name is kept and no target is looked up here, so the label may stand further on
        // in the text.
        s->label = id.v.s;
        cs_semi(c, need_semi);
        break;
    }
    case TkIf: {
        cs_next(c);
        s = cs_new_stmt(c, SkIf);
        s->e = cs_condition(c);
        s->s1 = cs_sub_statement(c);
        // an else-if chain is compiled in a loop, so that it nests no deeper however long
        for (cs_stmt* last = s; cs_peek(c) == TkElse;) {
            cs_next(c);
            if (cs_peek(c) != TkIf) {
                last->s2 = cs_sub_statement(c);
                break;
            }
            cs_next(c);
            // The new if is the else branch of the one before, and last moves on to it, so the
            // tree is the same as a recursive parse would give.
            last = last->s2 = cs_new_stmt(c, SkIf);
            last->e = cs_condition(c);
            last->s1 = cs_sub_statement(c);
        }
        break;
    }
    case TkWhile: {
        cs_next(c);
        s = cs_new_stmt(c, SkWhile);
        s->e = cs_condition(c);
        s->s1 = cs_sub_statement(c);
        break;
    }
    case TkDo: {
        cs_next(c);
        s = cs_new_stmt(c, SkDo);
        s->s1 = cs_sub_statement(c);
        cs_expect(c, TkWhile, "'while' expected");
        s->e = cs_condition(c);
        cs_semi(c, need_semi);
        break;
    }
    case TkFor: {
        cs_next(c);
        int saved;
        // The scope opens before the first part, so a variable declared in it belongs to the loop
        // and is hidden after the body.
        cs_scope_enter(c, &saved);
        s = cs_new_stmt(c, SkFor);
        cs_expect(c, TkLParen, "'(' expected");
        // The first part is a whole statement that reads its own ";"; left out, it is an empty
        // statement.
        s->s3 = cs_parse_statement(c, true);
        if (!s->s3) cs_fail_here(c, "statement expected");
        // A condition left out keeps s->e null, and a step left out likewise keeps s->inc null.
        if (cs_peek(c) != TkSemi) {
            cs_node* e = cs_parse_expression(c);
            if (!e) cs_fail_here(c, "expression expected");
            s->e = cs_to_int(c, e);
        }
        cs_expect(c, TkSemi, "';' expected");
        if (cs_peek(c) != TkRParen) s->inc = cs_parse_expression(c);
        cs_expect(c, TkRParen, "')' expected");
        s->s1 = cs_sub_statement(c);
        cs_scope_leave(c, saved);
        break;
    }
    case TkSwitch: {
        cs_next(c);
        s = cs_new_stmt(c, SkSwitch);
        s->e = cs_condition(c);
        if (cs_peek(c) != TkLBrace) cs_fail_here(c, "'{' expected");
        ++c.in_switch;
        s->s1 = cs_sub_statement(c);
        --c.in_switch;
        break;
    }
    case TkCase: {
        cs_next(c);
        s = cs_new_stmt(c, SkCase);
        cs_node* e = cs_parse_expression(c);
        if (!e) cs_fail_here(c, "expression expected");
        // The value is kept as a tree and not folded here, so it need not be a constant. The
        // statements after the colon are not held by this node; they follow it in the block of the
        // switch.
        s->e = cs_to_int(c, e);
        cs_expect(c, TkColon, "':' expected");
        break;
    }
    case TkDefault:
        cs_next(c);
        s = cs_new_stmt(c, SkDefault);
        cs_expect(c, TkColon, "':' expected");
        break;
    case TkReturn: {
        cs_next(c);
        s = cs_new_stmt(c, SkReturn);
        cs_node* e = nullptr;
        if (cs_peek(c) != TkSemi) e = cs_parse_expression(c);
        // A wrong return is stored as a node that carries the error, so it does not stop the
        // compiling. At the top level there is no return type, and the value is taken as it
        // stands.
        if (c.fn && c.fn->ret->base == BtVoid) {
            if (e) e = cs_fail_node_later(c, "value in return from a void function");
        } else {
            if (!e) e = cs_fail_node_later(c, "value required in return");
            else if (c.fn) e = cs_convert(c, e, c.fn->ret, nullptr, 0);
            else e = cs_rvalue(c, e);
        }
        s->e = e;
        cs_semi(c, need_semi);
        break;
    }
    case TkHashDefine: cs_next(c); cs_parse_define(c); s = cs_new_stmt(c, SkEmpty); break;
    case TkHashInclude: {
        cs_next(c);
        const cs_token& n = cs_peek_tok(c);
        if (n.code != TkStrConst) cs_fail_here(c, "\"filename.h\" expected");
        cs_next(c);
        cs_pos where{c.src->file, c.src->source, n.line, n.col};
        // The header is taken in while compiling and not when the statement runs, so the text
        // after it can use its names.
        cs_include_header(c.st, n.v.s, where);
        s = cs_new_stmt(c, SkEmpty);
        break;
    }
    case TkDelete: {
        if (cscript_confined) cs_fail_here(c, "\"delete\" is refused in a confined run");
        cs_next(c);
        const cs_token& id = cs_peek_tok(c);
        if (id.code != TkIdent) cs_fail_here(c, "identifier expected");
        cs_next(c);
        // the name goes when the statement runs (not in a branch that never does)
        s = cs_new_stmt(c, SkDelete);
        s->label = id.v.s;
        cs_semi(c, need_semi);
        break;
    }
    default: cs_fail_here(c, "parse error");
    }
    --c.depth;
    return s;
}

// ---- entry points ----

static const cs_srcref* cs_new_src(cs_interp* st, cs_text* tx) {
    // The record points into the text's own source string, so the text must outlive the statements
    // and messages that refer to it.
    st->src_pool.push_back({tx->file, tx->source.c_str()});
    return &st->src_pool.back();
}

// Each statement has run before the next is parsed, so a directive or an array bound can depend on
// what the earlier ones did. Locals and frame slots last for one top-level statement.
void cs_script_parse(cs_interp* st, const char* file, const char* text, size_t len) {
    cs_text* tx = cs_tokenize(st, cs_intern(st, file), text, len);
    cs_comp c{};
    c.st = st;
    c.tx = tx;
    c.src = cs_new_src(st, tx);
    c.top_level = 1;
    // a goto at the top level seeks its label in the statements after its own (forward only)
    const char* seeking = nullptr;
    cs_pos goto_at{};
    while (cs_peek(c) != TokenEOF) {
        // what blocks of earlier statements declared stays known as out of scope
        c.frame_size = 0;
        for (cs_local& l : c.locals) l.hidden = 1;
        // Back to the outermost block, where declarations make globals. next_block is left alone,
        // so the numbers of earlier blocks are not used again.
        c.block_id = 0;
        cs_stmt* s = cs_parse_statement(c, true);
        if (!s) break;
        bool was_seeking = seeking != nullptr;
        cs_run_toplevel_seeking(st, s, c.frame_size, &seeking);
        // The place is noted only when the search begins, so the error after the loop points at
        // the goto and not at the last statement passed.
        if (seeking && !was_seeking) goto_at = cs_pos{s->src->file, s->src->source, s->line, s->col};
    }
    if (seeking) cs_fail_pos(goto_at, "couldn't find goto label '%s'", seeking);
}

// Raised for each function body met, each macro defined and each body compiled; it is not lowered
// here.
int cs_functions_compiled = 0;

void cs_compile_function(cs_interp* st, cs_func* f) {
    // The flag is not cleared, so a body is compiled once, and a further request for the same
    // function returns at once.
    if (f->compiling) return;
    f->compiling = 1;
    ++cs_functions_compiled;
    cs_comp c{};
    c.st = st;
    c.tx = f->text;
    c.src = cs_new_src(st, f->text);
    c.fn = f;
    // The counters in cs start at 0, so the body is read as standing outside any conditional that
    // surrounded its definition.
    c.cs.pos = f->body_start;
    // Parameters take the first frame slots in order. A nameless one gets an offset too, so that
    // poffsets stays in step with the arguments.
    for (size_t i = 0; i < f->params.size(); ++i) {
        int off = cs_alloc_local(c, f->params[i]);
        f->poffsets.push_back(off);
        // Block -1 is no real scope, so leaving a block does not hide the parameters, and a local
        // of the same name in the body is allowed and hides the parameter.
        if (f->pnames[i]) c.locals.push_back({f->pnames[i], f->params[i], off, nullptr, 1, -1, 0, nullptr, 0, 0, 0});
    }
    f->body = cs_parse_statement(c, true);
    // Rounded up to a multiple of 16: 24 becomes 32.
    f->frame_size = (c.frame_size + 15) / 16 * 16;
}

// Registers the rows of a library table as functions with handlers.
void cs_register_library(cs_interp* st, const cs_library_row* rows) {
    const char* file = cs_intern(st, "c library");
    for (; rows->prototype; ++rows) {
        cs_text* tx = cs_tokenize(st, file, rows->prototype, std::strlen(rows->prototype));
        cs_comp c{};
        c.st = st;
        c.tx = tx;
        c.src = cs_new_src(st, tx);
        c.top_level = 1;
        const cs_token& at = cs_peek_tok(c);
        // An unknown type gives null, which cs_parse_declarator() turns into an error.
        cs_type* bt = cs_parse_type_spec(c, nullptr);
        const char* name = nullptr;
        cs_type* t = cs_parse_declarator(c, bt, &name);
        if (!name || cs_peek(c) != TkLParen) cs_fail_here(c, "bad function definition");
        cs_parse_function_definition(c, t, name, at, rows->handler);
    }
}

}  // namespace zem
