// The general settings commands (switches of program-wide settings, the seed, the working
// directory, the tree count) and the small routines of the same family.
#pragma once

namespace zem {

void cmd_absincl();
void cmd_beep();
void cmd_warn();
void cmd_echo();
void cmd_watch();
void cmd_keep();
void cmd_taxname();
void cmd_rseed();
void cmd_cdir();

void warn_slow_algorithm();
// Combinations of n things taken k at a time; k must be at least 1.
double binomial_coefficient(int k, int n);
// The stopwatch of "watch" starts now; the command loop calls it once when it starts.
void note_start_time();
// 1 when x satisfies op against a (and b): "=" equal, "<" below, ">" above, "[" at most,
// "]" at least, "(" from a to b inclusive; 0 otherwise and for any other operator.
int compare_by_operator(int op, double a, double b, double x);

}  // namespace zem
