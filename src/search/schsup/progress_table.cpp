// The progress table of searches: the header, the rows, the poll that every search makes
// through it, and the counter and score texts. Every text is formatted into a buffer of fixed
// size, whatever the numbers; no trees or scores are changed here except overall_bestscore.
#include "search/schsup/progress_table.h"
#include "data/data.h"
#include "parallel/parallel.h"
#include "data/minmax.h"
#include "engine/packed.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

uint64_t numrearrangs = 0, bigrearrangs = 0, acceprearrangs = 0;
int curalg = ALG_WAG;
const char curalgstring[10][8] = {"WAG", "SPR",  "TBR",   "SECT", "DRIFT",
                                  "RAT", "FUSE", "PINON", "HYB",  "REB"};
int current_replication = -1;
int current_treenum = 0;
int wagner_percentage = 0;
int xreports = 0;

namespace {

double poll_timer = 0;  // the last one-second poll, shared by all searches of the process
int building_row = 0;   // set while a row is built: the count may carry the landmark margin
char replication_txt[7];
char wagner_txt[64];
char score_txt[30];
char numrearrangstxt[64];

constexpr const char* table_header =
    " Algor.     Tree        Score       Best Score   Time       Rearrangs.\n";

const char* replication_text() {
    if (current_replication < 0) return "---";
    std::snprintf(replication_txt, sizeof replication_txt, "%i", current_replication);
    return replication_txt;
}

const char* algorithm_label() { return curalg >= 0 && curalg < 10 ? curalgstring[curalg] : ""; }

void poll_for_interruption() {
    if (breakable || inbground) check_user_interrupt(1);
}

// Step 2: without a table (or in a slave) the routine only polls, once a second. Returns 1
// when a row is to be built after all (a slave that shows its table outside resampling).
int poll_without_table(double now) {
    int first = 0;
    if (no_reports_yet) {
        poll_timer = now;
        first = 1;
        no_reports_yet = 0;
    } else if (now - poll_timer < 1.0) {
        // Between its polls a slave tells its master a better best score, polling at once
        // when an order of the master waits for it (the poll takes the order in any case).
        if (iamslave && slave_news_for_master()) check_user_interrupt(1);
        return 0;
    } else {
        // Inside a sector the timer belongs to the whole search.
        if (ntax == realntax) poll_timer = now;
    }
    autosave_trees();
    if (mytimeout && search_timed_out()) return 0;
    // A slave would hand the score to the best-score record of its run here; the parallel
    // layer keeps no such record yet.
    if (first) no_reports_yet = 1;
    poll_for_interruption();
    return iamslave && xreports && !jaking;
}

// The row in junkstr (with its leading carriage return); the score texts are copied first,
// since score_text reuses one buffer.
void build_row(double score) {
    char scoretxt[sizeof score_txt], besttxt[sizeof score_txt];
    std::snprintf(scoretxt, sizeof scoretxt, "%s", score_text(score));
    std::snprintf(besttxt, sizeof besttxt, "%s", score_text(overall_bestscore));
    int n;
    if (xmulting || curalg == ALG_REB)
        n = std::snprintf(junkstr, sizeof junkstr, "\r%-5s %-5s %6i           %-11s",
                          replication_text(), algorithm_label(), current_treenum, scoretxt);
    else
        n = std::snprintf(junkstr, sizeof junkstr, "\r%-5s %-5s %6i of %-6i %-11s",
                          replication_text(), algorithm_label(), current_treenum, trees_in_mem,
                          scoretxt);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof junkstr)) n = static_cast<int>(sizeof junkstr) - 1;
    char* rest = junkstr + n;
    size_t room = sizeof junkstr - static_cast<size_t>(n);
    if (curalg == ALG_WAG && !xmulting && wagner_percentage) {
        std::snprintf(wagner_txt, sizeof wagner_txt, "%i%%", wagner_percentage);
        std::snprintf(rest, room, " %-12s %-10s    %3s    ", besttxt, elapsed_hms(), wagner_txt);
    } else {
        building_row = 1;
        const char* count = rearrangs_text();
        building_row = 0;
        std::snprintf(rest, room, " %-12s %-10s %-13s", besttxt, elapsed_hms(), count);
    }
}

// Unforced rows overwrite each other on the screen only; forced rows stay in the screen, the
// log and the display buffer.
void print_row(int force) {
    bool screen = (silent & 2) == 0;
    if (!force) {
        if (screen) {
            std::fputs(junkstr, stderr);
            std::fflush(stderr);
        }
        return;
    }
    if (screen) {
        std::fputc('\r', stderr);
        std::fflush(stderr);
    }
    print_strings(junkstr + 1);
    print_newline();
    flush_log();
}

void report_row(double score, int force, bool wagner) {
    double now = progress_clock();
    if (!xreports || iamslave)
        if (!poll_without_table(now)) return;
    if (no_reports_yet) {
        bool iterations = curalg == ALG_DRIFT || curalg == ALG_RAT || curalg == ALG_REB;
        print_strings(iterations ? "Iter." : "Repl.", table_header);
        poll_timer = now;
        no_reports_yet = 0;
    }
    if (xreport_status_time && now - last_record >= xreport_status_time) {
        force = 1;
        last_record = now;
    }
    if (!force) {
        if (now - poll_timer < 1.0) return;
        poll_timer = now;
        autosave_trees();
        if (mytimeout && search_timed_out()) return;
        poll_for_interruption();
        if (userstop) return;
    }
    if (!wagner && !perturbating &&
        ((score >= 0 && score < overall_bestscore) || overall_bestscore < 0))
        overall_bestscore = score;
    build_row(score);
    print_row(force);
}

}  // namespace

void search_report(double score, int force) {
    if (emulating_tradrat) score = -1.0;
    report_row(score, force, false);
}

void search_report_wagner() { report_row(-1.0, 0, true); }

const char* rearrangs_text() {
    char digits[48];
    if (bigrearrangs == 0)
        std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(numrearrangs));
    else
        std::snprintf(digits, sizeof digits, "%lu%09lu", static_cast<unsigned long>(bigrearrangs),
                      static_cast<unsigned long>(numrearrangs));
    int len = static_cast<int>(std::strlen(digits));
    char* out = numrearrangstxt;
    for (int i = 0; i < len; ++i) {
        if (i && (len - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    *out = '\0';
    // Inside a row, a landmark search with margin stages shows the margin in force while a
    // stage remains or the margin moves by itself; blanks keep the columns otherwise.
    if (building_row && actlandnc && numstages_plandsch_errmarg) {
        const size_t room = sizeof numrearrangstxt - static_cast<size_t>(out - numrearrangstxt);
        if (at_stage_plandsch_errmarg < numstages_plandsch_errmarg || dyno_errmarg)
            std::snprintf(out, room, " em=%.1f", plandsch_errmarg * 100);
        else
            std::snprintf(out, room, "         ");
    }
    return numrearrangstxt;
}

const char* score_text(double score) {
    // Every score a search shows is also a slave's candidate for the best score of its run.
    if (score >= 0 && score < 1e10) update_best_score_in_run(score);
    return bound_text(score);
}

const char* bound_text(double score) {
    if (score < 0)
        std::snprintf(score_txt, sizeof score_txt, "------  ");
    else if (score == 1e10)
        std::snprintf(score_txt, sizeof score_txt, "(none)");
    else if (dovodu || actlandnc)
        std::snprintf(score_txt, sizeof score_txt, "%.5f", score);
    else if (true_num_cont)
        std::snprintf(score_txt, sizeof score_txt, "%.3f", score);
    else if (score < 2147483648.0)
        std::snprintf(score_txt, sizeof score_txt, "%i", static_cast<int>(score));
    else  // beyond an int the whole part is written as a double would be, never converted
        std::snprintf(score_txt, sizeof score_txt, "%.0f", std::trunc(score));
    return score_txt;
}

void report_rearrangs() {
    print_strings("Total rearrangements examined: ", rearrangs_text(), ".");
    print_newline();
}

double rearrangs_as_double() {
    return static_cast<double>(numrearrangs) + 1e9 * static_cast<double>(bigrearrangs);
}

void print_progress_dot() { print_strings("."); }

}  // namespace zem
