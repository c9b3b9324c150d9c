// The coordinated combined search among the tasks of one job ("xmult ... pcoord N"): the
// checks and set-up of the command, the score sharing at the end of each hit and the agreement
// at the end of the search, and the groups of builders and fusers. The xmult driver calls these
// from its hit loop; the messages themselves are the parallel room's (parallel/sister.h).
#pragma once

namespace zem {

// The refusals of "pcoord" at command start, then the note on "*" without "prvmix".
void xmult_coord_checks();
// Set-up after the driver's buffers: addresses, task 0's score table, the coordinator.
void xmult_coord_setup();
// Scores are shared among the tasks now (modes 1 and 4).
bool xmult_coord_sharing();
// A replication's score: sent to the sisters at once when it beats the target.
void xmult_coord_replication_score(double score);
// A hit's better score, sent to the sisters.
void xmult_coord_better_score(double score);
// The score after a round of recombination (hybridization or fusing) of any task. A score
// better than the task's best is news for the master at once: it hears it with the task's
// next look (a tenth of a second) instead of at the end of the hit. (Sisters sharing scores
// hear it at the end of the hit: a score sent sooner would only make them drop their hits'
// trees sooner.) A fuser sends it to the other fusers when it is its best so far; a lower
// score becomes its target (trees kept from slot 0) and lowers a give-up score.
void xmult_coord_round_score(double score);
// The best score of the sisters taken in: the target is updated (the "N.B." lines) and the
// counts of the search restart when another task did better. min(s, bescore, their best).
double sync_target_with_sisters(double s);
// Set by sync_target_with_sisters when the counts restarted; the driver clears its own.
extern int xmult_coord_restart;
// Mode 1's end of the hits: the end reported to task 0 and the wait for the job's verdict.
// 1 when the search resumes with a better target found by another task, 0 when it ends.
int xmult_shared_scores(int H);
// The end of a coordinated search: no coordinator, the user's command name and give-up score
// back, pending sends completed.
void xmult_coord_end();
// Consensus stabilization is run over the whole job (mode 4).
bool xmult_coord_consensus();
// Mode 4's end of a hit whose new trees are stored from first on. A task other than 0 sends
// the consensus of its new trees and learns whether task 0 ordered the stop (1). Task 0 puts
// its own into the vault and counts in *hits the other tasks' hits, until want − have are in:
// 0 go on, 1 end (a stop), -1 a better target from another task (the vault emptied).
int xmult_coordinated_consensus(int H, int first, int have, int want, int* hits);
// After the hit count of task 0 in mode 4: the hits are the whole job's.
void xmult_coord_note_hits();
// This task builds trees for its group's fuser, or fuses its builders' trees ("pcoord 2").
bool xmult_coord_builder();
bool xmult_coord_fuser();
// After the hit loop: a stop ordered by the coordinator is no interruption.
void xmult_coord_after_loop();
// The name this task shows in its status reports ("build", "fuse", "done?", ...).
void xmult_coord_show(const char* name);
// The fuser of each of n tasks in groups of about g (builders plus their fuser) into groups.
void assign_fuser_groups(int* groups, int n, int g);

}  // namespace zem
