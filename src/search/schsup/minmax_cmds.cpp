// The commands that show and steer minimum and maximum steps: "info", "minmax" and
// "usminmax" (user minima and user maximum states of Sankoff characters, and the minima of
// Sankoff characters found by a search on each alone). The steps themselves are computed in
// data/minmax.cpp; nothing here computes them.
#include "search/schsup/minmax_cmds.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/data_upcalls_state.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "links/links_state.h"
#include "search/mult.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf_state.h"
#include "trees/vault.h"
#include "weights/weights_state.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

constexpr int LANDMARK_TYPE = 16;

void set_title(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void set_title(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(tabletitle, sizeof tabletitle, fmt, ap);
    va_end(ap);
}

void release_search_locks() {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
}

void mark_all_stale() {
    for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
}

int active_taxa() {
    int k = 0;
    for (int t = 0; t < nt; ++t) k += taxact[t] != 0;
    return k;
}

bool in_complex(int c) { return inappnucs && isinnuc && isinnuc[c] >= 0; }

bool plain_sankoff(const char_code_rec& cc) {
    return cc.sankoff && !cc.continuous && cc.type != LANDMARK_TYPE;
}

// "minmax" options, read while one of them comes next.
struct minmax_options {
    bool pairs = false;
    bool active_only = false;
    int only = 0;  // '<' minima only, '>' maxima only
    int k = 0;     // active taxa, when the values are for them
};

// The values for the active taxa: the records keep them, marked stale so that the next
// computation brings back those for all taxa.
void compute_for_active_taxa(minmax_options& o) {
    o.k = active_taxa();
    check_only_active_taxa = 1;
    mark_all_stale();
    release_search_locks();
    ccodetag = 0;
    calc_minmax_steps();
    check_only_active_taxa = 0;
    ccodetag = 0;
    mark_all_stale();
}

minmax_options read_minmax_options() {
    minmax_options o;
    for (;;) {
        int ch = peek_nonblank();
        if (ch == '*') {
            gtch();
            o.pairs = true;
        } else if (ch == '-') {
            gtch();
            if (next_is_char('*')) o.pairs = true;
            o.active_only = true;
            compute_for_active_taxa(o);
        } else if (ch == '<' || ch == '>') {
            gtch();
            o.only = ch;
        } else if (ch == '+') {
            gtch();
        } else {
            return o;
        }
    }
}

// The note that the minima of discrete characters leave out their links; the integer tables'
// form ends with a full stop, the fraction tables' form without one.
void print_ambaln_note(bool full_stop) {
    print_strings("N.B.: minima/maxima for individual discrete characters are without links\n"
                  "      (i.e. without considering ambiguous homologies, which may add or\n"
                  "       subtract some steps to the total minimum/maximum)",
                  full_stop ? ".\n\n" : "\n\n");
}

// The minimum with ambiguous alignments: the weighted minima of the active characters outside
// complexes, and each complex's own minimum (less the steps its new states add).
double ambaln_minimum(double (*minimum)(const char_code_rec&)) {
    double total = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && !in_complex(c)) total += minimum(cc) * cc.weight;
    }
    for (int k = 0; k < inappnucs && xnuc; ++k)
        total += static_cast<double>(xnuc[k].min_steps) - xnuc[k].new_state_steps;
    return total;
}

double discrete_minimum(const char_code_rec& cc) { return cc.min_steps; }

// Of a landmark character the sum of its points' minima, of a continuous one its smallest
// length, of any other its minimum steps.
double fraction_minimum(const char_code_rec& cc) {
    if (cc.type == LANDMARK_TYPE || cc.continuous) return cc.cont_min;
    return cc.min_steps;
}

// Of a landmark character its steps on the bush, of a continuous one its greatest length, of
// any other its maximum steps.
double fraction_maximum(const char_code_rec& cc) {
    if (cc.type == LANDMARK_TYPE) return cc.real_steps;
    if (cc.continuous) return cc.cont_max;
    return cc.max_steps;
}

void print_int_minmax(const minmax_options& o) {
    int32_t* v = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    if (have_ambaln) print_ambaln_note(true);
    const double with_links = have_ambaln ? ambaln_minimum(discrete_minimum) : 0;
    long long min_total = 0, max_total = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        min_total += static_cast<long long>(cc.min_steps) * cc.weight;
        max_total += static_cast<long long>(cc.max_steps) * cc.weight;
    }
    auto fill = [&](bool minima) {
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            v[c] = !cc.active ? TABLE_DASH : minima ? cc.min_steps : cc.max_steps;
        }
    };
    if (o.pairs) {
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            v[c] = !cc.active
                       ? TABLE_DASH
                       : static_cast<int32_t>((static_cast<uint32_t>(cc.min_steps) & 0xFFFF) |
                                              static_cast<uint32_t>(cc.max_steps) << 16);
        }
        if (o.k)
            set_title("Minimum/Maximum numbers of steps, for %i active taxa (total = %lli/%lli)",
                      o.k, min_total, max_total);
        else
            set_title("Minimum/Maximum numbers of steps (total = %lli/%lli)", min_total, max_total);
        print_double_table = 1;
        ischartable = 1;
        printable(0, nc, v);
        print_double_table = 0;
        if (have_ambaln)
            print_formatted("Minimum possible steps considering ambiguous alignments: %.0f\n\n",
                            with_links);
        return;
    }
    if (o.only != '>') {
        fill(true);
        if (o.k)
            set_title("Minimum steps for %i active taxa (total = %lli)", o.k, min_total);
        else
            set_title("Minimum possible steps (total = %lli)", min_total);
        ischartable = 1;
        printable(0, nc, v);
        if (have_ambaln)
            print_formatted("Minimum possible steps considering ambiguous alignments: %.0f\n\n",
                            with_links);
    }
    if (o.only != '<') {
        fill(false);
        if (o.k)
            set_title("Maximum steps for %i active taxa (total = %lli)", o.k, max_total);
        else
            set_title("Maximum possible steps (total = %lli)", max_total);
        ischartable = 1;
        printable(0, nc, v);
    }
}

// Fraction tables: continuous characters show their steps in units, landmark characters
// their approximate minima and their steps on the bush.
void print_float_minmax(const minmax_options& o, int saved_breakable, int saved_precision) {
    double* v = ram_low_array<double>(static_cast<uint64_t>(nc));
    auto fill = [&](double (*value)(const char_code_rec&)) {
        double total = 0;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            const double x = value(cc);
            v[c] = cc.active ? x : static_cast<double>(TABLE_DASH);
            if (cc.active) total += x * cc.weight;
        }
        return total;
    };
    const char* kind = actlandnc ? "%.5f" : "%.3f";
    char form[96];
    double total = fill(fraction_minimum);
    if (o.k) {
        std::snprintf(form, sizeof form, "Minimum steps for %%i active taxa (total = %s)", kind);
        set_title(form, o.k, total);
    } else {
        set_title("Minimum possible steps (total = %.3f)", total);
    }
    ischartable = 1;
    breakable = 0;
    if (actlandnc)
        print_strings("\nN.B.: minima/maxima for landmark characters are approximate\n\n");
    else
        table_precision = 3;
    if (have_ambaln) print_ambaln_note(false);
    if (o.only != '>') {
        printable_floats(0, nc, v);
        if (have_ambaln) {
            std::snprintf(form, sizeof form,
                          "Minimum possible steps considering ambiguous alignments: %s\n\n", kind);
            print_formatted(form, ambaln_minimum(fraction_minimum));
        }
    }
    breakable = saved_breakable;
    table_precision = saved_precision;
    total = fill(fraction_maximum);
    if (o.k) {
        std::snprintf(form, sizeof form, "Maximum steps for %%i active taxa (total = %s)", kind);
        set_title(form, o.k, total);
    } else {
        set_title("Maximum possible steps (total = %.3f)", total);
    }
    breakable = 0;
    if (!actlandnc) table_precision = 3;
    if (o.only != '<') printable_floats(0, nc, v);
    breakable = saved_breakable;
    table_precision = saved_precision;
}

// --- usminmax ------------------------------------------------------------------------------

void switch_user_maxstate(int on) {
    if (on != user_maxstate) {
        user_maxstate = on;
        bool any = false;
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            if (!plain_sankoff(cc) || cc.state_tree) continue;
            cc.stale = 1;
            any = true;
        }
        if (any) {
            ccodetag = 0;
            release_search_locks();
            calc_minmax_steps();
        }
    }
    if (report_status)
        print_strings("User-defined maximum state for Sankoff characters",
                      on ? " applied, when defined\n" : " not in effect\n");
}

void write_user_minima() {
    int n = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.sankoff) continue;
        if (!n)
            print_strings("usmin \n   ");
        else if (n % 10 == 0)
            print_strings("\n   ");
        print_formatted("%3i =%-3i ", c, static_cast<int>(cc.user_min));
        ++n;
    }
    if (n % 10 != 9) print_newline();
    print_strings(";\n");
}

void list_user_maxstates() {
    if (!user_maxstate) {
        print_strings("User-defined maximum state not in effect for any character\n");
        return;
    }
    int32_t* v = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        int m = static_cast<int>(cc.cont_max);
        v[c] = plain_sankoff(cc) && cc.cont_max > 0 ? m : TABLE_DASH;
    }
    set_title("Sankoff characters with user-defined maximum state");
    printable(0, nc, v);
    print_newline();
}

void set_user_maxstates() {
    if (peek_nonblank() == ';') {
        list_user_maxstates();
        return;
    }
    int m;
    int ch = peek_nonblank();
    if (ch >= '0' && ch <= '9') {
        m = read_int_arg();
    } else {
        ch = gtch();
        uint32_t set = ch >= 0 && ch < 257 ? tmpmask[ch] : 0;
        if (!set) error_printf("Unexpected symbol reading maximum state: '%c'", ch);
        m = highest_bit(set);
    }
    if (m > 31) error_printf("Cannot define maximum as %i (maximum must be 0-31)", m);
    if ((m > 7 && celldim == 1) || (m > 15 && celldim == 2))
        error_printf("Cannot set maximum to %i (number of states is %i)", m, 8 * celldim);
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    parse_scope_list(marks, 0, nc, "character", charnames);
    int count = 0;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (marks[c] != SCOPE_LISTED || cc.continuous || cc.type == LANDMARK_TYPE) continue;
        if (in_complex(c)) error_exit("Cannot change user maximum states after defining links!");
        ++count;
        if (cc.sankoff && !cc.state_tree && cc.cont_max != m) cc.stale = 1;
        cc.cont_max = m;
    }
    if (report_status)
        print_formatted("Setting user maximum state to %i for %i discrete chars.\n", m, count);
    user_maxstate = 1;
    ccodetag = 0;
    release_search_locks();
    calc_minmax_steps();
}

void list_user_minima() {
    int32_t* v = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        v[c] = !cc.sankoff ? TABLE_DASH : cc.user_min ? static_cast<int32_t>(cc.user_min) : TABLE_X;
    }
    set_title("Sankoff characters with user defined minimum");
    printable(0, nc, v);
}

void set_user_minima() {
    calc_minmax_steps();
    if (peek_nonblank() == ';') {
        list_user_minima();
        return;
    }
    bool changed = false;
    uint8_t* marks = ram_low_array<uint8_t>(static_cast<uint64_t>(nc) + 1);
    while (peek_nonblank() != ';') {
        std::memset(marks, 0, static_cast<size_t>(nc) + 1);
        if (!parse_scope_list(marks, 0, nc, "character", charnames))
            error_exit("Must specify character(s) (or end with semicolon)");
        if (peek_nonblank() != '=') error_exit("Character list must be followed by \"=\"");
        gtch();
        int n = read_int_arg();
        if (n < 0) error_exit("Must specify value of user minimum after \"=\"");
        for (int c = 0; c < nc; ++c) {
            if (marks[c] != SCOPE_LISTED) continue;
            char_code_rec& cc = charcodes[c];
            bool own = cc.sankoff && !cc.state_tree;
            if (static_cast<int>(cc.user_min) != n) {
                changed = true;
                if (own) {
                    release_search_locks();
                    ccodetag = 0;
                    cc.stale = 1;
                }
            }
            cc.user_min = static_cast<uint32_t>(n);
            if (!own || !n) continue;
            cc.min_steps = n;
            if (n >= cc.max_steps) {
                warn_printf("Maximum possible steps for char. %i is %i; a user minimum of %i (or "
                            "more) makes it \"uninformative\"",
                            c, cc.max_steps, n);
                cc.variable = 0;
                cc.min_steps = cc.max_steps;
            }
        }
    }
    if (!changed) return;
    int with_minimum = 0;
    for (int c = 0; c < nc; ++c) with_minimum += charcodes[c].sankoff && charcodes[c].user_min;
    print_formatted("User-minimum defined for %i sankoff char(s)\n", with_minimum);
}

}  // namespace

// info [+|-] ;   marks the informative characters ("-": the uninformative ones)
void cmd_info() {
    require_data("displaying info/uninfo chars.");
    calc_minmax_steps();
    int ch = peek_nonblank();
    bool uninformative = ch == '-';
    if (ch == '+' || ch == '-') gtch();
    char* mark = ram_low_mark();
    int32_t* v = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    print_newline();
    set_title(uninformative ? "Uninformative characters" : "Informative characters");
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        bool informative = cc.continuous ? cc.cont_min != cc.cont_max || std::isnan(cc.cont_min) ||
                                               std::isnan(cc.cont_max)
                                         : cc.min_steps != cc.max_steps;
        v[c] = informative != uninformative ? TABLE_X : TABLE_EMPTY;
    }
    ischartable = 1;
    printable(0, nc, v);
    print_newline();
    ram_release_low(mark);
}

// minmax [*] [-[*]] [<|>] [+] ;   tables of minimum and maximum steps ("-": active taxa only)
void cmd_minmax() {
    require_data("displaying min/max steps");
    int saved_precision = table_precision, saved_breakable = breakable;
    // "-" pops the search locks, which frees the arena above them: the mark comes after it.
    minmax_options o = read_minmax_options();
    if (xlinks_allowed) {
        release_search_locks();
        if (o.active_only) check_only_active_taxa = 1;
        links_hooks.pack_complexes();
        check_only_active_taxa = 0;
    }
    if (landnc) {
        // The values for all taxa again, whatever "-" left; the titles still count the active
        // taxa.
        calc_minmax_steps();
        if (!o.active_only) o.k = active_taxa();
        // The maxima of landmark characters are their lengths on a bush of the active taxa.
        lm_score_bush();
        ram_unlock(&opttag);
    } else if (!o.active_only) {
        calc_minmax_steps();
    }
    // The optimization locks its set-up above what it took: the tables come after it.
    char* mark = ram_low_mark();
    if (num_continuous_chars || landnc) {
        print_float_minmax(o, saved_breakable, saved_precision);
        ram_release_low(mark);
        if (o.active_only) calc_minmax_steps();
        return;
    }
    breakable = 0;
    print_int_minmax(o);
    breakable = saved_breakable;
    ram_release_low(mark);
}

namespace {

// --- Sankoff minima by searches --------------------------------------------------------------

// The slots the stored trees move up by while the searches use the buffer.
constexpr int MINIMA_SLOTS_ASIDE = 4;

// What sankoff_minima_by_search changes, put back by finish() or, when an error ends the
// command half way, by the destructor (directly, without running commands).
class minima_search {
public:
    minima_search()
        : dovodu_(dovodu), report_(report_status), silent_(silent), breakable_(breakable),
          autogroups_(autotreegroups), trees_(trees_in_mem), real_maxtrees_(real_maxtrees),
          rule_(get_collapse_rule()) {}
    ~minima_search() {
        if (done_) return;
        jaking = 0;
        doing_a_search = 0;
        put_trees_back();
        put_activity_back();
        put_settings_back();
    }

    int run();  // the number of Sankoff characters whose minimum was searched

private:
    enum class aside { none, moved_up, vaulted };

    void set_trees_aside();
    void search_character(int c, int i, int k);
    void reduce_taxa(int c);
    void put_trees_back();
    void put_activity_back();
    void put_settings_back();

    unsigned char dovodu_, report_, silent_;
    int breakable_, autogroups_, trees_, real_maxtrees_;
    char* mark_ = nullptr;  // the arena's low end each search gives back to
    int rule_;
    aside aside_ = aside::none;
    int vault_base_ = 0;  // the vault's own trees, before those set aside
    bool settings_saved_ = false, chars_hidden_ = false, done_ = false;
    std::vector<uint8_t> taxa_;  // the taxa's activity, once saved
};

void minima_search::set_trees_aside() {
    if (!trees_in_mem) return;
    if (maxtrees - trees_in_mem > MINIMA_SLOTS_ASIDE - 1) {
        const size_t tree_bytes = sizeof(int32_t) * static_cast<size_t>(nodz);
        const size_t group_bytes = sizeof(uint32_t) * static_cast<size_t>(treegroupcells);
        for (int t = trees_in_mem - 1; t >= 0; --t) {
            std::memcpy(mem_tree[t + MINIMA_SLOTS_ASIDE], mem_tree[t], tree_bytes);
            std::memcpy(treegroup[t + MINIMA_SLOTS_ASIDE], treegroup[t], group_bytes);
        }
        aside_ = aside::moved_up;
        return;
    }
    if (have_vault && trees_in_mem <= max_vault_trees) {
        // The vault's own trees stay, after them when there is room, else after the warning.
        if (trees_in_mem > max_vault_trees - trees_in_vault) {
            warn_user("Setting Sankoff minima with searches will discard the trees in vault");
            trees_in_vault = 0;
        }
    } else {
        if (have_vault && trees_in_vault)
            warn_user("Setting Sankoff minima with searches will discard the trees in vault");
        trees_in_vault = 0;
        char text[64];
        std::snprintf(text, sizeof text, " %i / %i ; ", maxtrees, trees_in_mem);
        run_task_commands(text);
        cmd_hold();
        close_input_source();
    }
    vault_base_ = trees_in_vault;
    for (int t = 0; t < trees_in_mem; ++t) copy_tree_to_vault(vault_base_ + t, t);
    trees_in_vault = vault_base_ + trees_in_mem;
    aside_ = aside::vaulted;
}

void minima_search::put_trees_back() {
    if (aside_ == aside::none) return;
    const size_t tree_bytes = sizeof(int32_t) * static_cast<size_t>(nodz);
    const size_t group_bytes = sizeof(uint32_t) * static_cast<size_t>(treegroupcells);
    // The searches' own trees (in packed numbering) are overwritten, never unpacked.
    trees_are_packed = 0;
    if (aside_ == aside::moved_up) {
        for (int t = 0; t < trees_; ++t) {
            std::memcpy(mem_tree[t], mem_tree[t + MINIMA_SLOTS_ASIDE], tree_bytes);
            std::memcpy(treegroup[t], treegroup[t + MINIMA_SLOTS_ASIDE], group_bytes);
        }
    } else {
        for (int t = 0; t < trees_; ++t) copy_tree_from_vault(vault_base_ + t, t);
        trees_in_vault = vault_base_;
        recalctree = 1;
    }
    trees_in_mem = trees_;
    aside_ = aside::none;
}

void minima_search::put_activity_back() {
    if (!taxa_.empty()) std::memcpy(taxact, taxa_.data(), taxa_.size());
    if (!chars_hidden_) return;
    for (int c = 0; c < nc; ++c) charcodes[c].active = ref_steps[c] != 0;
    chars_hidden_ = false;
}

void minima_search::put_settings_back() {
    if (settings_saved_) save_restore_addseq_settings(0);
    defined_ref = 0;
    autotreegroups = autogroups_;
    dovodu = dovodu_;
    breakable = breakable_;
    silent = silent_;
    report_status = report_;
    ram_unlock(&schtag);
    set_collapse_rule(rule_);
    real_maxtrees = real_maxtrees_;
}

// Taxa of the same cell reduced to one (the outgroup always stays); with three or fewer left,
// the first inactive taxon comes back.
void minima_search::reduce_taxa(int c) {
    int counted = 0, first_inactive = -1;
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) {
            if (first_inactive < 0) first_inactive = t;
            continue;
        }
        if (t == outgroup) continue;
        ++counted;
        uint32_t cell = cell_at(t, c);
        if (cell == MISSING) continue;
        for (int u = t + 1; u < nt; ++u)
            if (taxact[u] && u != outgroup && cell_at(u, c) == cell) taxact[u] = 0;
    }
    if (counted <= 3 && first_inactive >= 0) taxact[first_inactive] = 1;
}

void minima_search::search_character(int c, int i, int k) {
    char_code_rec& cc = charcodes[c];
    cc.user_min = 1;
    cc.active = 1;
    trees_in_mem = 0;
    if (taxa_.empty()) taxa_.assign(taxact, taxact + nt);
    {
        unsigned char s = silent, r = report_status;
        silent = 0;
        report_status = report_;
        report_progress(i, k, "Checking");
        silent = s;
        report_status = r;
    }
    reduce_taxa(c);
    jaking = 1;
    pack_data(1, 1);
    ram_lock(&schtag);
    run_task_commands("1=ho1 tbr ; ");
    // The search runs as the command loop would run it: its frame first, then the handler.
    prepare_search_command(cmd_mult, ';');
    cmd_mult();
    if (trees_in_mem > 0)
        cc.user_min = static_cast<uint32_t>(tree_score(schgettree(mem_tree[0]), 1));
    close_input_source();
    doing_a_search = 0;
    jaking = 0;
    unpack_trees();
    std::memcpy(taxact, taxa_.data(), taxa_.size());
    cc.scored_steps = 1;
    cc.active = 0;
    // Its minimum steps follow the new user minimum at the next recomputation.
    cc.stale = 1;
    ccodetag = 0;
    ram_unlock(&schtag);
    // Releasing the search lock may have taken the low end below the mark already.
    if (ram_low_mark() > mark_) ram_release_low(mark_);
}

int minima_search::run() {
    if (maxtrees < 5)
        error_exit("To set Sankoff minima with searches must set maxtrees to 5 or more");
    silent = 7;
    save_restore_addseq_settings(1);
    settings_saved_ = true;
    set_trees_aside();
    trees_in_mem = 0;
    silent = silent_;
    real_maxtrees = maxtrees;
    ram_unlock(&opttag);
    if (!schtag) pack_data(0, 1);
    ram_unlock(&schtag);
    dovodu = 0;
    if (rule_ > 0) set_collapse_rule(0);

    int k = 0;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        ref_steps[c] = cc.active ? 1.0 : 0.0;
        if (cc.active && cc.sankoff) ++k;
        cc.active = 0;
    }
    chars_hidden_ = true;
    // Taken once the trees are aside: a vault made for them rebuilds the buffer's region.
    mark_ = ram_low_mark();
    silent = 7;
    report_status = 0;
    breakable = 0;
    autotreegroups = 0;
    for (int c = 0, i = 0; c < nc; ++c)
        if (ref_steps[c] != 0 && charcodes[c].sankoff) search_character(c, i++, k);

    save_restore_addseq_settings(0);
    settings_saved_ = false;
    defined_ref = 0;
    trees_in_mem = 0;
    autotreegroups = autogroups_;
    put_trees_back();
    dovodu = dovodu_;
    breakable = breakable_;
    silent = silent_;
    report_status = report_;
    clear_progress_line();
    put_activity_back();
    ram_unlock(&schtag);
    set_collapse_rule(rule_);
    // The capacity the searches kept is no search's to put back later.
    real_maxtrees = real_maxtrees_;
    done_ = true;
    return k;
}

}  // namespace

void sankoff_minima_by_search() {
    minima_search search;
    int k = search.run();
    print_formatted("Calculated minimum steps for %i Sankoff characters\n", k);
}

// usminmax [ | ] | ! | * | + [;|N list] | [;|list = N ...] ;   user limits of Sankoff
// characters: maximum states ("+", switched by "[" and "]") and minima
void cmd_usminmax() {
    check_not_resampling();
    require_data("setting user minima");
    ccodetag = 0;
    release_search_locks();
    int ch = peek_nonblank();
    switch (ch) {
    case '[':
    case ']':
        gtch();
        switch_user_maxstate(ch == '[');
        return;
    case '!':
        gtch();
        sankoff_minima_by_search();
        return;
    case '*':
        gtch();
        write_user_minima();
        return;
    case '+':
        gtch();
        if (xlinks_allowed) links_hooks.links_rebuild();
        set_user_maxstates();
        return;
    default:
        set_user_minima();
    }
}

// The data room's door to the searches for minima (data/data_upcalls_state.h).
extern const data_search_row data_search_calls = {sankoff_minima_by_search};

}  // namespace zem
