// Messages between the tasks of one job ("sisters") for the coordinated combined search: the
// addresses, the send ring, one tree into the vault, the score sharing that task 0 leads and
// the consensus trees it gathers. Called in tasks only; nothing here decides how a search goes.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// The tags of the sister messages.
enum sister_msg_tags : int {
    TAG_SISTER_SCORE = 998877,    // double: a best score
    TAG_SISTER_END = 778899,      // double score, int stop state: a task has ended its hits
    TAG_SISTER_VERDICT = 667755,  // double best, int done: task 0's verdict
    TAG_SISTER_TREE = 99881,      // nodz ints: one tree
    TAG_SISTER_STOP = 99882,      // int: the number of the coordinated search to stop
    TAG_SISTER_CONSCORE = 8,      // double: score bound of the consensus tree that follows, or -1
};

extern std::vector<int32_t> psister_ids;  // the address of each task (job_data.cpp)
extern std::vector<double> psister_best_scores;
extern std::vector<uint8_t> psister_got_end;  // bit 0 ended, bit 1 ended by a stop

// Addresses set up for a coordinated search: under MPI entry i is i; task 0's score table at
// its start values.
void set_up_sisters();
// Starts a sister message of size bytes (the send ring under MPI).
void sister_msg_begin(int size);
// Sends the message begun to sister i, or to every sister but this task with i below 0.
void sister_msg_send(const std::vector<int32_t>& ids, int i, int tag);
// Under MPI: the message begun to entries from .. n - 1 of the table but entry me.
void sister_msg_send_each(const std::vector<int32_t>& ids, int n, int me, int tag, int from = 0);
// 1 when a message with the tag from sister i was waiting and has been received: its fields
// are then read with msg_get_* and msg_done ends it. Under MPI a message longer than 127
// bytes ends the command.
int sister_msg_receive(const std::vector<int32_t>& ids, int i, int tag);
// 1 when a message of any tag from sister i is waiting.
int sister_msg_waiting(const std::vector<int32_t>& ids, int i);
// Whether sister i is known to be gone: PVM says it no longer runs (a request to the daemon),
// or under MPI the pool member that served it said that it died (a probe).
int sister_gone(const std::vector<int32_t>& ids, int i);
// The least time between two such requests to the PVM daemon in a wait or a search's polls:
// a round trip to the local daemon, negligible once a second, while a sister that died is
// noticed within the second.
constexpr double PVM_LOOK_SECONDS = 1.0;
// Completes every send still pending (before the search's memory goes).
void sister_sends_finish();

// The tree vault through which the tasks of a coordinated search exchange trees ("pcoord" 2
// to 4): an empty one of at least `wanted` slots. A task that has no vault gets one carved
// from its tree buffer for the search, as long as the buffer keeps room for the trees it
// holds, and gives the slots back when the search ends (sister_vault_done). 1 when the vault
// is there.
int sister_vault_ready(int wanted);
void sister_vault_done();

void send_trees_to_fuser(const int32_t* tree, const std::vector<int32_t>& ids, int i);
// One tree of sister i into the next vault slot: 1 when stored, 0 when none was waiting
// (wait 0) or the vault is full (userstop 2).
int receive_trees_into_vault(const std::vector<int32_t>& ids, int i, int note_sender, int wait);

// Score sharing: a best score to task 0 (by task 0 to every other task); the lowest of own
// and the scores waiting; a task's end; one step of the agreement at the end of a search.
void send_best_score(double score);
double collect_sister_scores(double own);
void report_end_to_coordinator(int stop_state, double score);
double coordinate_scores(int* done, int stop_state, double own);
// A task whose coordinated search ends in an error leaves the score sharing (among all tasks,
// or among the fusers): task 0 (the first fuser) gives the verdict that all are done, and stops
// the searches of the others; any other task reports its end, stopped and without a score.
void leave_score_sharing(bool fusers);
// The same among the fusers of the groups ("pcoord 3"), task 0 the first fuser.
void send_best_score_fusers(double score);
void report_end_to_coordinator_2(int stop_state, double score);
double coordinate_scores_fusers(int* done, int stop_state, double own);

// Task 0 of a search whose tasks all share their scores ("pcoord" 1 and 4) speaks for the job
// in its status reports: job_scores_shared is set for the search's time, and
// sisters_best_known reads the scores the other tasks have sent since (they stay for the next
// collect_sister_scores) and gives the best of them, 1e10 when none is known.
extern int job_scores_shared;
double sisters_best_known();
// Task 0 chasing the job's best score (target), found by other tasks: 1 when every task
// holding it has ended its hits, the tasks still chasing it being then stopped and the others
// told that all are done; task 0 then ends its search as stopped by its coordinator.
int chasing_task0_may_stop(double target);

// A stop order carries the number of the coordinated search it ends: every task of a job
// counts its coordinated searches alike, so that an order that arrives late (its search
// already over, ended by another order or by a hit) is dropped, and one that arrives early
// (the sender already in a later search) is kept for that search instead of being taken by
// this one. begin_coordinated_stops counts a new search; stop_order_number is the number to
// send.
void begin_coordinated_stops();
int stop_order_number();
// Task 0's stop order to every other task; 1 when such an order (or a stop of this task's
// own) is waiting.
void broadcast_stop();
int check_stop_order();
// Takes every stop order waiting from sister from: 1 when one of them ends this search.
int take_stop_order(const std::vector<int32_t>& ids, int from);

}  // namespace zem

namespace zem {

// Consensus stabilization over the job: the strict consensus of the stored trees from index
// first on (with filter only those within target) into the next vault slot, sent to task 0
// (score bound on tag 8, then the tree) when send is set; -1.0 and no tree when none was new.
void send_consensus_trees(int first, int filter, int send, double target);
// In task 0: the other tasks' consensus messages, visited in turn from where the last call
// stopped, until want − have hits are counted. The hits, or -1 when a task reported a score
// below *target (which it becomes) or a stop is pending.
int receive_consensus_trees(int have, int want, double* target);

}  // namespace zem

namespace zem {

// Builders and fusers ("pcoord 2"): the groups' tables, as addresses (PVM task ids, MPI
// numbers): a fuser's own builders (entry 0 itself) and the job's fusers (entry 0 task 0).
enum sister_fuser_tags : int {
    TAG_FUSER_ANSWER = 99883,  // int code (2 drop, 4 retouch), int count
    TAG_FUSER_PAUSE = 99884,
    TAG_FUSER_RESUME = 99885,
    TAG_FUSER_SCORE = 99886,  // double: the fuser's best score at its end
    TAG_BUILDER_LEFT = 99887, // int: a builder's search (its number) ended in an error
};
extern int my_coord_fuser;  // a builder's fuser, -1 in a fuser
extern std::vector<int32_t> psister_builder_ids, psister_fuser_ids;
extern int num_pbuilders, num_pfusers;
extern std::vector<uint16_t> ptrees_processed_from;
extern int checking_nap_time, coordinator_wants_retouch;
// Set when this task's coordinator ordered it to stop (the end of a coordinated search).
extern int stopped_by_coordinator;

// Fuser: gathers builders' trees into the vault and moves up to n of them, and no more than it
// has builders, into the tree buffer through store (which stores one tree at the next slot);
// 1 when the search must stop.
int fuser_collect_trees(int n, void (*store)(const int32_t* tree));
void ask_builders_retouch();
void ack_builder_trees();
void signal_builders(double score);
void pause_builders();
void resume_builders();
// Builder: sends its trees from index first on, obeys its fuser; 1 when it must stop.
int builder_exchange_trees(int first);
// Builder whose search ends in an error: tells its fuser, which then waits for its trees no
// longer (as for a builder that died).
void leave_fuser();
// Builder, from the poll loop: sleeps while its fuser has paused it.
void builder_poll_fuser();
// Builder: the fuser's final score, or -1.0 when none came within the give-up time.
double receive_fuser_score();
// A fuser's score left unread by an earlier search of this builder (its wait gave up) is
// dropped before the next one begins.
void drop_stale_fuser_score();

}  // namespace zem
