// The progress table of searches and the search counters: the rows a search reports, the
// counts of rearrangements and their text, and the text of a score. Rows go only through the
// output path (and, unforced, to the screen); nothing here changes trees.
#pragma once
#include <cstdint>

namespace zem {

// Rearrangements examined: numrearrangs stays below 1,000,000,000 and bigrearrangs counts the
// thousands of millions; acceprearrangs counts the accepted ones.
extern uint64_t numrearrangs, bigrearrangs, acceprearrangs;
// Adds n rearrangements, carrying into bigrearrangs.
inline void count_rearrangs(uint64_t n) {
    numrearrangs += n;
    while (numrearrangs > 999999999) {
        numrearrangs -= 1000000000;
        ++bigrearrangs;
    }
}

// The algorithm shown in the second column, an index into curalgstring.
enum : int {
    ALG_WAG = 0,
    ALG_SPR = 1,
    ALG_TBR = 2,
    ALG_SECT = 3,
    ALG_DRIFT = 4,
    ALG_RAT = 5,
    ALG_FUSE = 6,
    ALG_PINON = 7,
    ALG_HYB = 8,
    ALG_REB = 9
};
extern int curalg;
extern const char curalgstring[10][8];
extern int current_replication;  // first column; negative shows "---"
extern int current_treenum;      // the tree being worked on
extern int wagner_percentage;    // of the Wagner tree built; 0 when none is being built
// Non-zero when the table is shown: every driver sets it at its start to report_status plus
// the three forcing settings of "report".
extern int xreports;

// One row of the table (at most one a second unless forced); also the heartbeat of a search:
// automatic saving, the time-out and the interruption poll. A negative score shows dashes.
void search_report(double score, int force);
// The same row while a Wagner tree is built: dashes for the score, forced only by the time
// setting of "report".
void search_report_wagner();
// The count of rearrangements with thousands separators (a static buffer).
const char* rearrangs_text();
// A score as the table and the messages show it (a static buffer, overwritten by the next call).
const char* score_text(double score);
// The same text for a score no tree of this task has: a target, a give-up score, another
// task's score. It is no candidate for the best score of a slave's run.
const char* bound_text(double score);
// "Total rearrangements examined: N." and a line end.
void report_rearrangs();
double rearrangs_as_double();
void print_progress_dot();

}  // namespace zem
