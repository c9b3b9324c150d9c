// Parallel TBR: one tree swapped by TBR with the clips shared among the sister tasks of a job.
// Every sister holds the same tree; task 0 decides which of the moves found by the workers
// are taken, in which order, and tells every other sister, which takes the same moves in the
// same order. The swapping side lives in ptbr.cpp; the messages of both back ends, with the
// entries of their MPI form, in parallel/ptbr_msgs.cpp (tags 21 and 22).
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// One sister's move as task 0 and the workers keep it.
struct pswap_rec {
    int32_t clip;     // the clipped node; 0 none, and on task 0: this sister's share is done
    int32_t reroot;   // the node of the clipped subtree it is rerooted on
    int32_t dest;     // the node above which it goes
    int32_t pending;  // a message came for this record in the cycle under way
    int32_t msgnum;   // the sender's message number
    int32_t flag;     // 0 taken, 1 refused
    int32_t sender;   // the sister number
    double score;     // the sender's score with the move (modes 2 and 3); task 0's own -1.0
};

extern std::vector<pswap_rec> pswaplist;
extern int msgnum;         // this worker's next move message
extern int num_pworkers;   // sisters that swap
extern int pbegclipshif;   // 1 when task 0 only controls, else 0
extern int aborted_pswap;  // a run ended by a stop: its messages may still wait

// The tree under way and its score, shared by the exchange and the swapper.
extern int32_t* ptbr_tree;
extern double ptbr_score;

// The run of a task whose job swaps one tree (slave_on_ptbr set); ptbr_command runs it in a
// recovery frame of its own. An error inside it (a refusal included) tells the sisters first.
void ptbr_run();

// Moves. A worker's clipped subtree stays out of the tree while its own move waits for task
// 0's verdict; every other move is made as TBR swapping makes a better move: clip, the
// insertion evaluated, re-rooting, paste and the paths re-optimised, with no re-scoring of the
// whole tree (but with safe unclipping or asymmetric costs, where moves are made on the whole
// tree and re-scored). Every sister makes the same moves in the same order, and the parent
// vector a move gives does not depend on the working form's left and right children, so the
// copies stay equal.
// Whether another sister's move (clip, reroot, dest) fits the tree as it is now.
int ptbr_move_valid(const pswap_rec& rec);
// Clips clip, writes its home place on the tree as it is (target, reroot) into cur_dest and
// cur_reroot, and evaluates the insertion rerooted at reroot above dest with the evaluators in
// force: 1, with score lowered to the tree's score with the move, when it lowers the score.
// The subtree stays clipped either way.
int ptbr_apply_move(int clip, int reroot, int dest, int* cur_dest, int* cur_reroot,
                    double* score);
// The clipped subtree back home when (reroot, dest) is its home place (home_reroot,
// home_dest), else the move made for good (ptbr_move_check).
void ptbr_eval_move(int clip, int reroot, int home_reroot, int dest, int home_dest,
                    double* score);
// Makes the move of the clipped subtree; score, the tree's score with it, may be corrected (an
// exact fit, a full re-scoring, continuous lengths cut to thousandths).
void ptbr_move_check(int clip, int reroot, int dest, double* score);
// A move of task 0's list on this sister's tree: this sister's own (the first of a list,
// while its subtree is out) or another's. check (task 0): a move that no longer lowers the
// score is refused (0) and the tree left as it was. 1 when the tree changed; -1 (a worker)
// when a constraint matrix refuses here a move that task 0 took: the copies differ.
int ptbr_take_own_move(const pswap_rec& rec);
int ptbr_take_move_of(const pswap_rec& rec, int check);
// Whether this sister's clipped subtree is out, waiting for the verdict on its move; puts it
// back home (nothing when none is out).
bool ptbr_clip_held();
void ptbr_put_back_held();

// The exchange after each clip of a worker's share: with found, the move (clip, reroot, dest)
// that lowers the score to score goes to task 0 (on task 0 into its own record). share_done:
// the share has been gone through on the present tree. The result says how the swapper goes
// on.
enum ptbr_next : int {
    PTBR_GO = 0,       // the next clip
    PTBR_CHANGED = 1,  // the tree changed: a new pass over the share
    PTBR_END = 2,      // the run is over (end order, stop, or task 0 lost)
};
int ptbr_exchange(int clip, int reroot, int dest, int found, double score, int share_done);
// Task 0: reads the tag-21 message in hand, which came from sister source, into the sender's
// record: 1 a move, 0 the end of the sender's share, -1 dropped (its sender field is not the
// sister it came from).
int ptbr_take_move(int source);
// The per-character step bases of the tree as it stands (the Sankoff characters' step counters,
// the complexes' lengths) into the tables the clip evaluators read under asymmetric costs;
// again after every move taken. Both back ends use it.
void mpi_pswap_save_steps();
// A checksum of this sister's tree (its parent vector). With ZEM_PTBR_CHECK set in the
// environment (the tests) task 0 sends it with every list, and every other sister compares its
// own with it once it has taken the list's moves.
uint32_t ptbr_tree_hash();
// Sets the counters of the messages at the start of a run.
void ptbr_start_messages();
// An error ended this task's run before its end: task 0 sends the end order to the others; a
// worker tells task 0, which ends the run for all, and waits for that end order.
void ptbr_run_failed();
// Task 0 as a controller that does not swap (mode 3).
void ptbr_controller();
// Drains the messages of an aborted run for up to seconds (0: none); prints the count.
void ptbr_clean_signals(int seconds);

// For the benchmark (ZEM_PTBR_TIME set in the environment): where a task's run went, in
// seconds and counts, printed after its run by ptbr_profile_print.
struct ptbr_profile_rec {
    bool on = false;
    double began = 0;  // the run's start (seconds of the system clock)
    double clips = 0;  // in its own clips
    int clip_count = 0;
    double ack_wait = 0;  // waiting for the verdicts on its moves
    double ack_max = 0;   // the longest of those waits
    int moves_sent = 0, refused = 0, redone = 0;
    double change_wait = 0;  // its share done, waiting for a change or the end
    int change_waits = 0;
    double reading = 0;    // reading and taking lists between clips
    int probes = 0;        // looks for messages between clips
    int others_taken = 0;  // moves of other sisters made on its tree
    double collect = 0;    // task 0: its cycles (reading, deciding, making, sending)
    int lists = 0, taken = 0, refusals = 0;
    double collect_read = 0, collect_make = 0, collect_send = 0;  // the cycles' parts
    int reads = 0;                          // task 0: looks for workers' messages
    double leader_wait = 0;                 // task 0: its share done, waiting for the workers
    double swap_began = 0, swap_ended = 0;  // the swap's loop (ptbr_profile_clock)
    double run_began = 0;                   // the run (ptbr_profile_clock)
    double cpu_began = 0;                   // the task's processor seconds at its start
};
extern ptbr_profile_rec ptbr_prof;
double ptbr_profile_clock();
double ptbr_profile_cpu();
void ptbr_profile_print(double run_seconds);

}  // namespace zem
