// The C-script scanner: turns a whole text once into tokens (names and string texts interned,
// numbers converted), which the compiler then walks.
#include "cscript/cs_internal.h"
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zem {

namespace {

// Turns script text into a flat token array in one forward pass. cs_tokenize sets up a cursor over
// its own copy of the text and calls cs_lex_one until the end token is stored. cs_lex_one skips
// blanks, comments and line continuations, then reads one token, handing numbers, strings and
// escapes to helpers that move the same cursor. The cursor's mode carries context from one token
// to the next, because "<" after #include and "(" after a #define name depend on what came before.
// Errors go out through cs_lex_fail, which does not return.
struct cs_reserved_rec {
    const char* word;
    uint8_t code;
};
const cs_reserved_rec cs_reserved_words[] = {
    {"sizeof", TkSizeof}, {"int", TkInt}, {"char", TkChar}, {"float", TkFloat},
    {"double", TkDouble}, {"void", TkVoid}, {"enum", TkEnum}, {"long", TkLong},
    {"signed", TkSigned}, {"short", TkShort}, {"static", TkStatic}, {"auto", TkAuto},
    {"register", TkRegister}, {"extern", TkExtern}, {"struct", TkStruct}, {"union", TkUnion},
    {"unsigned", TkUnsigned}, {"typedef", TkTypedef}, {"continue", TkContinue}, {"do", TkDo},
    {"else", TkElse}, {"for", TkFor}, {"goto", TkGoto}, {"if", TkIf}, {"while", TkWhile},
    {"break", TkBreak}, {"switch", TkSwitch}, {"case", TkCase}, {"default", TkDefault},
    {"return", TkReturn}, {"#define", TkHashDefine}, {"#include", TkHashInclude},
    {"#if", TkHashIf}, {"#ifdef", TkHashIfdef}, {"#ifndef", TkHashIfndef},
    {"#else", TkHashElse}, {"#endif", TkHashEndif}, {"new", TkNew}, {"delete", TkDelete}};

// The cursor of one scan. pos and end point into out->source, so that string must not change while
// scanning. Code that moves pos has to keep line and col in step, since errors are reported from
// them.
struct cs_lexer {
    cs_interp* st;
    cs_text* out;
    const char* pos;
    const char* end;
    int line;
    int col;
    int mode;  // 0 normal, 1 after #include, 2 after #define, 3 #define and blank, 4 after name
    bool bol;
};

// Reports at the cursor's present place, which may be past the start of the token. c serves a "%c"
// in fmt and is ignored when fmt has none.
[[noreturn]] void cs_lex_fail(cs_lexer& lx, const char* fmt, int c) {
    cs_pos p{lx.out->file, lx.out->source.c_str(), lx.line, lx.col};
    cs_fail_pos(p, fmt, c);
}

// Leaves pos after the last character used. A character with no special meaning stands for itself,
// which is how \\, \" and \' work.
int cs_lex_escape(cs_lexer& lx) {
    // at a backslash: returns the character it stands for
    ++lx.pos;
    ++lx.col;
    if (lx.pos >= lx.end) return '\\';
    int c = static_cast<unsigned char>(*lx.pos++);
    ++lx.col;
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x': {
        int v = 0;
        for (int k = 0; k < 2 && lx.pos < lx.end && std::isxdigit(static_cast<unsigned char>(*lx.pos)); ++k) {
            int d = *lx.pos++;
            ++lx.col;
            // d | 32 folds upper case to lower, so "\x4A" gives 4, then 4 * 16 + 10 = 74.
            v = v * 16 + (d <= '9' ? d - '0' : (d | 32) - 'a' + 10);
        }
        return v;
    }
    default:
        // A first digit of at most 3 keeps three octal digits within a byte: "\101" is 65 and
        // "\377" is 255.
        if (c >= '0' && c <= '3') {
            int v = c - '0';
            for (int k = 0; k < 2 && lx.pos < lx.end && *lx.pos >= '0' && *lx.pos <= '7'; ++k) {
                v = v * 8 + (*lx.pos++ - '0');
                ++lx.col;
            }
            return v;
        }
        return c;
    }
}

// Expects pos just past the opening delimiter; endc is '"' for literals and '>' for header names.
// A bare newline is kept in the text and counted, and the end of the text also closes the string.
// The token keeps its starting line, which the caller has already stored.
void cs_lex_string(cs_lexer& lx, cs_token& t, char endc) {
    std::string s;
    while (lx.pos < lx.end && *lx.pos != endc) {
        if (*lx.pos == '\\') {
            // A backslash before LF or CRLF joins the lines and adds nothing to the string. This
            // must come before cs_lex_escape, which would return the line-end character itself.
            if (lx.pos + 1 < lx.end && (lx.pos[1] == '\n' || (lx.pos[1] == '\r' && lx.pos + 2 < lx.end && lx.pos[2] == '\n'))) {
                lx.pos += lx.pos[1] == '\n' ? 2 : 3;
                ++lx.line;
                lx.col = 0;
                continue;
            }
            s.push_back(static_cast<char>(cs_lex_escape(lx)));
            continue;
        }
        if (*lx.pos == '\n') {
            ++lx.line;
            lx.col = 0;
        } else {
            ++lx.col;
        }
        s.push_back(*lx.pos++);
    }
    if (lx.pos < lx.end) {
        ++lx.pos;
        ++lx.col;
    }
    t.code = TkStrConst;
    // The size is passed along because an escape such as "\0" can put a NUL inside the text.
    t.v.s = cs_run_text(lx.st, s.data(), s.size());
}

// Gives -1 both for a non-digit and for a digit too large for the base, such as '9' in base 8, so
// the callers' loops stop there.
int cs_digit_value(int c, int base) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return -1;
    return v < base ? v : -1;
}

void cs_lex_number(cs_lexer& lx, cs_token& t) {
    int base = 10;
    const char* p = lx.pos;
    // A lone "0" takes the octal path, finds no further digits and stays 0, while "0.5" stays
    // decimal.
    if (*p == '0' && p + 1 < lx.end) {
        if (p[1] == 'x' || p[1] == 'X') base = 16, p += 2;
        else if (p[1] == 'b' || p[1] == 'B') base = 2, p += 2;
        else if (p[1] != '.') base = 8, p += 1;
    }
    // Unsigned arithmetic makes overflow wrap modulo 2^64. 0xFFFFFFFFFFFFFFFF fills all the bits
    // and is stored as -1.
    uint64_t v = 0;
    int d;
    while (p < lx.end && (d = cs_digit_value(*p, base)) >= 0) {
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        ++p;
    }
    // Marks the end of the digits before a u or l suffix is skipped. strtod is used later only if
    // the fraction or exponent starts right here, as a suffix in between would stop it early.
    const char* digits_end = p;
    if (p < lx.end && (*p == 'u' || *p == 'U')) ++p;
    if (p < lx.end && (*p == 'l' || *p == 'L')) ++p;
    if (p >= lx.end || (*p != '.' && *p != 'e' && *p != 'E')) {
        t.code = TkIntConst;
        t.v.i = static_cast<int64_t>(v);
    } else {
        double f = static_cast<double>(v);
        if (*p == '.') {
            ++p;
            // The fraction is weighted in the constant's own base: 0x1.8 is 1 + 8/16 = 1.5.
            double scale = 1.0 / base;
            while (p < lx.end && (d = cs_digit_value(*p, base)) >= 0) {
                f += d * scale;
                scale /= base;
                ++p;
            }
        }
        if (p < lx.end && (*p == 'e' || *p == 'E')) {
            ++p;
            int neg = 0;
            if (p < lx.end && (*p == '+' || *p == '-')) neg = *p++ == '-';
            double n = 0;
            while (p < lx.end && (d = cs_digit_value(*p, base)) >= 0) {
                n = n * base + d;
                ++p;
            }
            // The exponent's digits and its power both use the constant's base, so 0b1e11 is 1 *
            // 2^3 = 8.
            f *= std::pow(static_cast<double>(base), neg ? -n : n);
        }
        // a decimal constant is the double nearest to it (summing digit by digit is not, and
        // 0.0e400 would give 0 times infinity); the program runs in the "C" locale
        if (base == 10 && (*digits_end == '.' || *digits_end == 'e' || *digits_end == 'E'))
            f = std::strtod(std::string(lx.pos, p).c_str(), nullptr);
        if (p < lx.end && (*p == 'f' || *p == 'F')) ++p;
        t.code = TkFPConst;
        t.v.d = f;
    }
    // The column must be moved first, because the length is measured from the old pos.
    lx.col += static_cast<int>(p - lx.pos);
    lx.pos = p;
}

// Scans one token into t; returns false at the end of the text.
void cs_lex_one(cs_lexer& lx, cs_token& t) {
    for (;;) {
        // Taken before blanks are skipped, and taken again after a newline, comment or
        // continuation.
        t.col = static_cast<uint16_t>(lx.col);
        while (lx.pos < lx.end && *lx.pos != '\n' && std::isspace(static_cast<unsigned char>(*lx.pos))) {
            // A blank after #define moves mode 2 to 3, ready for the macro name; a blank after
            // that name drops mode 4 to 0, so a later "(" is ordinary.
            if (lx.mode == 2 || lx.mode == 3) lx.mode = 3;
            else if (lx.mode == 4) lx.mode = 0;
            ++lx.pos;
            ++lx.col;
        }
        if (lx.pos < lx.end && *lx.pos == '\n') {
            ++lx.pos;
            ++lx.line;
            lx.col = 0;
            lx.mode = 0;
            lx.bol = true;
            continue;
        }
        // A NUL byte ends the scan just as the real end does.
        if (lx.pos >= lx.end || *lx.pos == 0) {
            t.code = TokenEOF;
            return;
        }
        int c = static_cast<unsigned char>(*lx.pos);
        // comments and line continuations
        if (c == '/' && lx.pos + 1 < lx.end && lx.pos[1] == '/') {
            while (lx.pos < lx.end && *lx.pos != '\n') ++lx.pos, ++lx.col;
            continue;
        }
        if (c == '/' && lx.pos + 1 < lx.end && lx.pos[1] == '*') {
            lx.pos += 2;
            lx.col += 2;
            while (lx.pos < lx.end && !(*lx.pos == '*' && lx.pos + 1 < lx.end && lx.pos[1] == '/')) {
                // Newlines in a block comment are counted without setting bol, so a #define body
                // goes on after the comment.
                if (*lx.pos == '\n') ++lx.line, lx.col = 0;
                else ++lx.col;
                ++lx.pos;
            }
            if (lx.pos < lx.end) lx.pos += 2, lx.col += 2;
            lx.mode = 0;
            continue;
        }
        if (c == '\\') {
            // A continuation leaves bol and mode alone, which keeps the next line in the same
            // logical line and lets a #define body span several lines.
            const char* q = lx.pos + 1;
            if (q < lx.end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')) {
                while (q < lx.end && *q != '\n') ++q;
                if (q < lx.end) ++q;
                lx.pos = q;
                ++lx.line;
                lx.col = 0;
                continue;
            }
            cs_lex_fail(lx, "illegal character '%c'", c);
        }
        break;
    }
    t.bol = lx.bol;
    lx.bol = false;
    t.line = lx.line;
    int c = static_cast<unsigned char>(*lx.pos);
    if (std::isalpha(c) || c == '_' || c == '#') {
        const char* s = lx.pos++;
        while (lx.pos < lx.end && (std::isalnum(static_cast<unsigned char>(*lx.pos)) || *lx.pos == '_')) ++lx.pos;
        lx.col += static_cast<int>(lx.pos - s);
        // The interned copy is terminated at the end of the word, as the strcmp below needs; the
        // source text is not.
        const char* name = cs_intern(lx.st, s, static_cast<size_t>(lx.pos - s));
        for (const cs_reserved_rec& r : cs_reserved_words)
            if (std::strcmp(r.word, name) == 0) {
                t.code = r.code;
                if (r.code == TkHashDefine) lx.mode = 2;
                if (r.code == TkHashInclude) lx.mode = 1;
                return;
            }
        t.code = TkIdent;
        t.v.s = name;
        if (lx.mode == 3) lx.mode = 4;
        return;
    }
    if (c >= '0' && c <= '9') {
        cs_lex_number(lx, t);
        return;
    }
    if (c < 33 || c > 126) cs_lex_fail(lx, "illegal character '%c'", c);
    // Lookahead past the end reads as 0, which matches no operator character.
    auto nx = [&](int k) -> int { return lx.pos + k < lx.end ? lx.pos[k] : 0; };
    int len = 1;
    uint8_t code;
    switch (c) {
    case '!': code = nx(1) == '=' ? (len = 2, TkNe) : TkNot; break;
    case '%': code = nx(1) == '=' ? (len = 2, TkModAssign) : TkPercent; break;
    case '&':
        code = nx(1) == '=' ? (len = 2, TkAndAssign) : nx(1) == '&' ? (len = 2, TkLogAnd) : TkAmp;
        break;
    case '*': code = nx(1) == '=' ? (len = 2, TkMulAssign) : TkStar; break;
    case '+':
        code = nx(1) == '=' ? (len = 2, TkAddAssign) : nx(1) == '+' ? (len = 2, TkInc) : TkPlus;
        break;
    case '-':
        code = nx(1) == '=' ? (len = 2, TkSubAssign)
             : nx(1) == '>' ? (len = 2, TkArrow)
             : nx(1) == '-' ? (len = 2, TkDec)
                            : TkMinus;
        break;
    case '.': code = nx(1) == '.' && nx(2) == '.' ? (len = 3, TkEllipsis) : TkDot; break;
    case '/': code = nx(1) == '=' ? (len = 2, TkDivAssign) : TkSlash; break;
    case '<':
        // Only after #include does "<" open a header name; it yields a TkStrConst, as a quoted
        // name does.
        if (lx.mode == 1) {
            ++lx.pos;
            ++lx.col;
            cs_lex_string(lx, t, '>');
            lx.mode = 0;
            return;
        }
        code = nx(1) == '=' ? (len = 2, TkLe)
             : nx(1) == '<' ? (nx(2) == '=' ? (len = 3, TkShlAssign) : (len = 2, TkShl))
                            : TkLt;
        break;
    case '=': code = nx(1) == '=' ? (len = 2, TkEq) : TkAssign; break;
    case '>':
        code = nx(1) == '=' ? (len = 2, TkGe)
             : nx(1) == '>' ? (nx(2) == '=' ? (len = 3, TkShrAssign) : (len = 2, TkShr))
                            : TkGt;
        break;
    case '^': code = nx(1) == '=' ? (len = 2, TkXorAssign) : TkXor; break;
    case '|':
        code = nx(1) == '=' ? (len = 2, TkOrAssign) : nx(1) == '|' ? (len = 2, TkLogOr) : TkOr;
        break;
    case ',': code = TkComma; break;
    case ':': code = TkColon; break;
    case ';': code = TkSemi; break;
    case '?': code = TkQuestion; break;
    case '[': code = TkLBracket; break;
    case ']': code = TkRBracket; break;
    case '{': code = TkLBrace; break;
    case '}': code = TkRBrace; break;
    case '~': code = TkTilde; break;
    case ')': code = TkRParen; break;
    case '(':
        // "#define F(x)" reaches here in mode 4 and gets TkOpenMacroBracket, while "#define F (x)"
        // gets TkLParen and the bracket belongs to the body.
        code = lx.mode == 4 ? TkOpenMacroBracket : TkLParen;
        lx.mode = 0;
        break;
    case '"':
        ++lx.pos;
        ++lx.col;
        cs_lex_string(lx, t, '"');
        return;
    case '\'': {
        ++lx.pos;
        ++lx.col;
        int v;
        if (lx.pos >= lx.end) {
            v = '\\';
        } else if (*lx.pos == '\\') {
            v = cs_lex_escape(lx);
        } else {
            v = static_cast<unsigned char>(*lx.pos++);
            ++lx.col;
        }
        t.code = TkCharConst;
        // Character constants are signed: '\xff' is read as 255 and stored as -1.
        t.v.i = static_cast<signed char>(v);
        if (lx.pos >= lx.end) return;
        if (*lx.pos != '\'') cs_lex_fail(lx, "expected \"'\"", 0);
        ++lx.pos;
        ++lx.col;
        return;
    }
    default: cs_lex_fail(lx, "illegal character '%c'", c);
    }
    // Reached only by operators and punctuation; strings, header names and character constants
    // have moved the cursor themselves and returned.
    lx.pos += len;
    lx.col += len;
    t.code = code;
}

}  // namespace

cs_text* cs_tokenize(cs_interp* st, const char* file, const char* text, size_t len) {
    auto owned = std::make_unique<cs_text>();
    cs_text* out = owned.get();
    // st owns the text before scanning starts, so the source handed to an error report is still
    // alive. The returned pointer stays good when the vector grows, since the vector holds
    // pointers.
    st->texts.push_back(std::move(owned));
    out->file = file;
    out->source.assign(text, len);
    cs_lexer lx{st, out, out->source.data(), out->source.data() + len, 1, 1, 0, true};
    out->toks.reserve(len / 3 + 4);
    for (;;) {
        cs_token t{};
        cs_lex_one(lx, t);
        if (t.code == TokenEOF) {
            t.line = lx.line;
            // The end token counts as starting a line, so a #define on the last line ends there
            // even without a newline.
            t.bol = 1;
        }
        out->toks.push_back(t);
        if (t.code == TokenEOF) break;
    }
    return out;
}

}  // namespace zem
