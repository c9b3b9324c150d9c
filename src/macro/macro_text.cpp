// The end of a text under the shared read pointer: the next line of the input, the resume
// point after a splice, or the next pass of a loop body (or its end). Also the splice buffer's
// placing of texts. Reads and writes raw text only; expansion is the layers above.
#include "macro/macro_text.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int interrupted_loop = 0;

static int pass_blank = 0;

int last_char_was_pass_blank() { return pass_blank; }
void clear_pass_blank() { pass_blank = 0; }

bool in_splice_buffer(const char* p) { return p >= str_space && p < str_space + STR_SPACE_SIZE; }

bool in_literal_splice() {
    return macro_read_ptr >= str_space && macro_read_ptr < splice_literal_end;
}

// ---- splices ----

void splice_text(const char* text, size_t len, bool literal) {
    static char assembled[STR_SPACE_SIZE];
    size_t rest = 0;
    const char* tail = nullptr;
    if (in_splice_buffer(macro_read_ptr) && macro_read_ptr) {
        tail = macro_read_ptr;
        rest = std::strlen(tail);
    } else {
        splice_resume = macro_read_ptr;
    }
    if (len + rest + 1 > STR_SPACE_SIZE)
        error_exit("Cannot make string conversion so long ( max. 8500)");
    std::memcpy(assembled, text, len);
    if (rest) std::memcpy(assembled + len, tail, rest);
    assembled[len + rest] = 0;
    std::memcpy(str_space, assembled, len + rest + 1);
    splice_end = str_space + len + rest + 1;
    splice_literal_end = literal ? str_space + len : str_space;
    macro_read_ptr = str_space;
}

// The rest of a splice kept by a loop level, put back when the loop finishes.
namespace {
struct loop_tail_rec {
    bool kept = false;
    std::string text;
    char* resume = nullptr;
};
std::vector<loop_tail_rec>& loop_tails() {
    static std::vector<loop_tail_rec> tails;
    return tails;
}
}  // namespace

void keep_splice_tail_for_loop(int level, const char* from) {
    auto& tails = loop_tails();
    if (static_cast<int>(tails.size()) <= level) tails.resize(static_cast<size_t>(level) + 1);
    loop_tail_rec& t = tails[static_cast<size_t>(level)];
    t.kept = from != nullptr;
    if (!from) return;
    t.text.assign(from);
    t.resume = splice_resume;
}

// Where reading goes on after loop level L finished.
static void leave_finished_loop(int level) {
    auto& tails = loop_tails();
    bool kept = static_cast<int>(tails.size()) > level && tails[static_cast<size_t>(level)].kept;
    if (!kept) {
        macro_read_ptr = loopreturn[level];
        finish_loop_level(level);
        return;
    }
    loop_tail_rec& t = tails[static_cast<size_t>(level)];
    t.kept = false;
    finish_loop_level(level);
    macro_read_ptr = t.resume;  // so that the tail resumes where the splice did
    splice_text(t.text.data(), t.text.size(), false);
}

literal_reading_on::literal_reading_on()
    : dollars(ignore_dollars), quotes(ignore_quotes), sectsch(reading_sectsch_insts) {
    ignore_dollars = ignore_quotes = reading_sectsch_insts = 1;
}

literal_reading_on::~literal_reading_on() {
    ignore_dollars = dollars;
    ignore_quotes = quotes;
    reading_sectsch_insts = sectsch;
}

// ---- the end-of-text step ----

static bool text_is_loop_body() {
    return !(atloop == macroswaploop || atloop == -1 || atloop == file_loop_base);
}

// The pointer is on a NUL. Leaves the pointer on the character returned (0 for the end of a
// rearrangement body), or at the start of the next pass (or past a loop) for the pass blank.
long macro_loop_budget = -1;

static int macro_end_of_text() {
    for (;;) {
        char* p = macro_read_ptr;
        if (*p) return static_cast<unsigned char>(*p);
        if (in_splice_buffer(p)) {
            macro_read_ptr = splice_resume ? splice_resume : get_read_pos();
            splice_resume = nullptr;
            continue;
        }
        if (!text_is_loop_body()) {
            if (macroswapping == 1) {
                macroswapping = -1;
                return 0;
            }
            set_read_pos(p);
            if (iamslave && curproc == procnest && input_from_master && curproc->eof)
                error_exit("P-ZEM: found end of instructions (possible syntax error)");
            char* q = next_input_line();
            macro_read_ptr = q;
            bufstart = q;
            unexpected_eof();
            macro_read_ptr = get_read_pos();
            continue;
        }
        // Loops poll for interruptions every few thousand passes; past the time-out every loop
        // running ends at the end of its pass, the inner ones first.
        const repeat_poll poll = poll_repeat_pass(1);
        // an execute file took over: the loops are gone and reading goes on in it
        if (poll == repeat_poll::taken_over) continue;
        int level = atloop;
        if (macro_loop_budget >= 0 && macro_loop_budget-- == 0)
            error_exit("Loop passes beyond the budget of this run");
        if (iamslave && interrupted_loop) {
            loopinc[level] = 1;
            loopend[level] = 0;
        }
        loopvalue[level] += loopinc[level];
        int inc = loopinc[level], value = loopvalue[level], end = loopend[level];
        if (poll == repeat_poll::time_out || (inc < 0 && value < end) || (inc > 0 && value > end)) {
            leave_finished_loop(level);
            repeat_ended();
        } else {
            macro_read_ptr = loopstart[level];
            trace_loop_if_reporting();
        }
        pass_blank = 1;
        return ' ';
    }
}

int macro_next_char_a() {
    pass_blank = 0;
    int c = static_cast<unsigned char>(*macro_read_ptr);
    if (!c) {
        c = macro_end_of_text();
        if (pass_blank || c == 0) return c;
    }
    ++macro_read_ptr;
    return c;
}

int macro_next_char_d() { return macro_next_char_a(); }

int macro_next_char_c() {
    pass_blank = 0;
    int c = static_cast<unsigned char>(*macro_read_ptr);
    return c ? c : macro_end_of_text();
}

int macro_next_char_e() { return macro_next_char_c(); }

int macro_next_char_b() {
    for (;;) {
        int c = macro_next_char_c();
        if (pass_blank) continue;
        if (c == 0 || c > 32) return c;
        if (c == '\n' && atloop < 0) count_input_line();
        ++macro_read_ptr;
    }
}

// A step back never leaves the level's text: at its first character the block before it is
// gone (the refill read over it), and the byte before the text is no text at all.
char* macro_unget_char() {
    if (pass_blank)
        pass_blank = 0;
    else if (!at_input_text_start(macro_read_ptr))
        --macro_read_ptr;
    return macro_read_ptr;
}

int macro_peek_char() {
    if (!*macro_read_ptr && !in_splice_buffer(macro_read_ptr)) {
        if (char* q = read_ahead_of_block(macro_read_ptr)) macro_read_ptr = bufstart = q;
    }
    return static_cast<unsigned char>(*macro_read_ptr);
}

void skip_macro_chars() {
    if (domacros) macro_read_ptr += 7;
}

}  // namespace zem
