// A task's side of the control codes, queries, status reports, return keywords and results,
// in one process: a fake pool member on a thread serves the task's relayed MPI calls from a
// list of messages waiting for the task, and keeps what the task sends.
#include "parallel/mpi_relay.h"
#include "parallel/msg.h"
#include "parallel/pzem.h"
#include "parallel/sister.h"
#include "search/fuse.h"
#include "search/swappers.h"
#include "data/data.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/progress.h"
#include "interp/run_state.h"
#include "macro/macro_text.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

constexpr int PARENT = 5, SISTERS = 6;

struct fake_message {
    int comm, source, tag;
    std::vector<char> bytes;
};

// The member's side of the relay, on its own thread.
class fake_member {
public:
    std::mutex lock;
    std::deque<fake_message> inbox;  // waiting for the task
    std::vector<fake_message> sent;  // sent by the task

    fake_member() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
        fd_ = sv[0];
        char num[16];
        std::snprintf(num, sizeof num, "%i", sv[1]);
        setenv(RELAY_FD_VARIABLE, num, 1);
        thread_ = std::thread([this] { serve(); });
        thread_.detach();
    }

    // A message of a sister (the fake's probes do not tell its sources apart).
    void post_sister(int tag, double value, int source = 1) {
        std::lock_guard<std::mutex> g(lock);
        fake_message m{SISTERS, source, tag, std::vector<char>(sizeof value)};
        std::memcpy(m.bytes.data(), &value, sizeof value);
        inbox.push_back(m);
    }

    void post_sister_int(int tag, int32_t value, int source = 1) {
        std::lock_guard<std::mutex> g(lock);
        fake_message m{SISTERS, source, tag, std::vector<char>(sizeof value)};
        std::memcpy(m.bytes.data(), &value, sizeof value);
        inbox.push_back(m);
    }

    void post(int tag, const std::vector<int32_t>& ints) {
        std::lock_guard<std::mutex> g(lock);
        fake_message m{PARENT, 0, tag, {}};
        m.bytes.resize(ints.size() * 4);
        std::memcpy(m.bytes.data(), ints.data(), m.bytes.size());
        inbox.push_back(m);
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock);
        inbox.clear();
        sent.clear();
    }
    std::vector<fake_message> sent_now() {
        std::lock_guard<std::mutex> g(lock);
        return sent;
    }

private:
    int fd_;
    std::thread thread_;

    bool read_all(void* p, size_t n) {
        char* c = static_cast<char*>(p);
        while (n) {
            ssize_t r = read(fd_, c, n);
            if (r <= 0) return false;
            c += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    void write_all(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n) {
            ssize_t w = write(fd_, c, n);
            if (w <= 0) return;
            c += w;
            n -= static_cast<size_t>(w);
        }
    }
    std::deque<fake_message>::iterator find(int comm, int tag) {
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (it->comm == comm && (tag == MPX_ANY || it->tag == tag)) return it;
        return inbox.end();
    }
    void serve() {
        relay_request_head h;
        while (read_all(&h, sizeof h)) {
            std::vector<char> in(static_cast<size_t>(h.len));
            if (h.len && !read_all(in.data(), in.size())) return;
            relay_answer_head a{0, 0, 0, 0, 0};
            std::vector<char> out;
            {
                std::lock_guard<std::mutex> g(lock);
                switch (h.op) {
                case RELAY_HELLO:
                    a.a = PARENT;
                    a.b = SISTERS;
                    break;
                case RELAY_SEND:
                    sent.push_back({h.comm, h.rank, h.tag, in});
                    break;
                case RELAY_POST_EACH: {
                    // The ranks, then the message; no answer.
                    const size_t head = sizeof(int32_t) * static_cast<size_t>(h.rank);
                    for (int i = 0; i < h.rank; ++i) {
                        int32_t r = 0;
                        std::memcpy(&r, in.data() + sizeof r * static_cast<size_t>(i), sizeof r);
                        sent.push_back(
                            {h.comm, r, h.tag, std::vector<char>(in.begin() + head, in.end())});
                    }
                    continue;
                }
                case RELAY_PROBE_RECV:
                    // Every message that waits, each after its source, tag and size.
                    for (auto it = find(h.comm, h.tag); it != inbox.end();
                         it = find(h.comm, h.tag)) {
                        const int32_t mh[3] = {it->source, it->tag,
                                               static_cast<int32_t>(it->bytes.size())};
                        const char* c = reinterpret_cast<const char*>(mh);
                        out.insert(out.end(), c, c + sizeof mh);
                        out.insert(out.end(), it->bytes.begin(), it->bytes.end());
                        inbox.erase(it);
                        ++a.rc;
                    }
                    a.len = static_cast<int32_t>(out.size());
                    break;
                case RELAY_IPROBE: {
                    auto it = find(h.comm, h.tag);
                    if (it != inbox.end()) {
                        a.rc = 1;
                        a.a = it->source;
                        a.b = it->tag;
                        a.c = static_cast<int32_t>(it->bytes.size());
                    }
                    break;
                }
                case RELAY_RECV: {
                    auto it = find(h.comm, h.tag);
                    if (it != inbox.end()) {
                        out = it->bytes;
                        inbox.erase(it);
                    }
                    a.len = static_cast<int32_t>(out.size());
                    break;
                }
                case RELAY_SIZE:
                    a.rc = 1;
                    break;
                default:
                    break;
                }
            }
            write_all(&a, sizeof a);
            if (!out.empty()) write_all(out.data(), out.size());
        }
    }
};

fake_member& member() {
    static fake_member* m = [] {
        auto* f = new fake_member();
        relay_connect();
        return f;
    }();
    return *m;
}

// A task with a small data set (and the trees a search finds when asked for), between runs
// of its instructions.
void as_task(bool with_trees = false) {
    iamslave = 0;
    test::read_matrix("'four' 6 4 a 000000 b 011000 c 011110 d 111111 ;", 1);
    if (with_trees) {
        bool ok = true;
        test::run_commands("mult=rep 1 hold 2;", &ok);
    }
    member().clear();
    iamslave = 1;
    mpi = 1;
    mpi_parentcomm = PARENT;
    mpi_sisters = SISTERS;
    slave_initial_nt = nt;
    run_is_finished = report_to_dad = already_reported_end = skip_queries = 0;
    interrupted_wait = interrupted_calc = interrupted_loop = interrupted_search = 0;
    rewind_instructions = monitoring = slave_paused = 0;
    setting_pzem_tag = -1;
    doing_a_search = 0;
    attag = 0;
    current_command = "mult";
}

void done_as_task() { iamslave = 0; }

// One poll that does its work (its interval long passed).
int poll() {
    slave_last_poll = 1.0;
    return slave_poll_parent();
}

int32_t int_at(const fake_message& m, size_t i) {
    int32_t v = 0;
    std::memcpy(&v, m.bytes.data() + 4 * i, 4);
    return v;
}

}  // namespace

TEST(SlavePoll, ControlCodesAndWhatThePollAnswers) {
    as_task();
    struct Case {
        std::vector<int32_t> message;
        int finished;
        int result;
    } cases[] = {
        {{CODE_REPORTS_ON}, 0, 0},
        {{CODE_REPORTS_OFF}, 0, 0},
        {{CODE_ABANDON}, 0, 1},
        {{CODE_NO_QUERIES}, 0, 0},
        {{CODE_RESUME}, 0, 0},
        {{CODE_STOP}, 0, 1},
        {{CODE_STOP}, 1, 0},
        {{FLAG_GOTO, 0}, 0, 0},
        {{FLAG_GOTO, 5}, 0, 1},
        {{FLAG_GOTO | 1, 0}, 0, 0},
        {{FLAG_WAIT}, 0, 0},
        {{FLAG_LOOPS}, 0, 0},
        {{FLAG_SEARCH}, 0, 0},
        {{0x400}, 0, 0},
        {{99}, 0, 0},
        {{FLAG_CALC}, 1, 0},
        {{FLAG_CALC}, 0, 1},
    };
    for (const Case& c : cases) {
        run_is_finished = c.finished;
        member().post(TAG_CONTROL, c.message);
        EXPECT_EQ(poll(), c.result) << c.message[0];
    }
    EXPECT_EQ(skip_queries, 1);
    EXPECT_EQ(setting_pzem_tag, 5);
    EXPECT_EQ(interrupted_wait, 1);
    EXPECT_EQ(interrupted_loop, 1);
    EXPECT_EQ(interrupted_search, 1);
    EXPECT_EQ(interrupted_calc, 1);
    interrupted_calc = 0;
    // The first poll only notes the time; a poll within the interval does nothing.
    member().post(TAG_CONTROL, {CODE_ABANDON});
    slave_last_poll = 0;
    EXPECT_EQ(slave_poll_parent(), 0);
    EXPECT_EQ(slave_poll_parent(), 0);
    EXPECT_EQ(poll(), 1);
    // A slave waiting for its master takes an order at once, one after the other, within the
    // interval; with no order waiting, its poll keeps the interval (no report goes out).
    report_to_dad = 1;
    already_reported_end = 0;
    run_is_finished = 1;
    member().clear();
    member().post(TAG_CONTROL, {CODE_REPORTS_OFF});
    member().post(TAG_CONTROL, {CODE_NO_QUERIES});
    member().post(TAG_CONTROL, {CODE_ABANDON});
    skip_queries = 0;
    slave_last_poll = progress_clock();
    EXPECT_EQ(slave_poll_parent_waiting(), 0);
    EXPECT_EQ(report_to_dad, 0);
    EXPECT_EQ(slave_poll_parent_waiting(), 0);
    EXPECT_EQ(skip_queries, 1);
    EXPECT_EQ(slave_poll_parent_waiting(), 1);
    EXPECT_EQ(slave_poll_parent_waiting(), 0);
    EXPECT_EQ(member().sent_now().size(), 1u);  // the one report of the first poll
    interrupted_loop = 0;
    done_as_task();
}

TEST(SlavePoll, WhileACalculationIsAbandonedQueriesAndSpyRequestsAreStillAnswered) {
    as_task();
    interrupted_calc = 1;
    member().post(TAG_CONTROL, {CODE_QUERY, 0});
    EXPECT_EQ(poll(), 1);
    member().post(TAG_CONTROL, {CODE_SPY});
    EXPECT_EQ(poll(), 1);
    member().post(TAG_CONTROL, {CODE_REPORTS_ON});
    EXPECT_EQ(poll(), 1);
    EXPECT_EQ(report_to_dad, 0);
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 3u);  // the tree count, then the trees' count and tree (spy)
    EXPECT_EQ(sent[0].tag, 0);
    EXPECT_EQ(int_at(sent[0], 0), trees_in_mem);
    EXPECT_EQ(sent[1].tag, TAG_TREE_COUNT);
    EXPECT_EQ(sent[2].tag, TAG_SPY);
    interrupted_calc = 0;
    done_as_task();
}

TEST(SlavePoll, QueriesAreAnsweredOnTheirTags) {
    as_task();
    global_bigrearrangs = 2;
    global_numrearrangs = 500000000;
    best_score_in_all_run = 123.5;
    numreps_in_all_run = 7;
    attag = 9;
    run_is_finished = 1;
    for (int q : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11}) {
        member().post(TAG_CONTROL, {CODE_QUERY, q});
        EXPECT_EQ(poll(), 0) << q;
    }
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 8u);  // queries 3 and 11 have no answer
    int tags[] = {0, 1, 2, 4, 5, TAG_QUERY_TAG, 7, 8};
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].tag, tags[i]) << i;
    uint64_t rearr[2];
    std::memcpy(rearr, sent[1].bytes.data(), 16);
    EXPECT_EQ(rearr[0], 2u);
    EXPECT_EQ(rearr[1], 500000000u);
    double best;
    std::memcpy(&best, sent[2].bytes.data(), 8);
    EXPECT_EQ(best, 123.5);
    EXPECT_EQ(int_at(sent[3], 0), 1);  // finished
    EXPECT_EQ(int_at(sent[4], 0), 7);  // replications
    EXPECT_EQ(int_at(sent[5], 0), 9);  // the tag, on a tag of its own
    EXPECT_EQ(int_at(sent[6], 0), 9);  // done
    EXPECT_EQ(int_at(sent[7], 0), 0);  // no error
    global_bigrearrangs = global_numrearrangs = 0;
    best_score_in_all_run = -1;
    numreps_in_all_run = 0;
    done_as_task();
}

TEST(SlavePoll, AlgorithmCodesKeepNineForAFinishedRun) {
    as_task();
    doing_a_search = 1;
    struct Case {
        int alg;
        int code;
    } cases[] = {{ALG_WAG, 1}, {ALG_TBR, 3}, {ALG_PINON, 8}, {ALG_HYB, 10}, {ALG_REB, 11}};
    for (const Case& c : cases) {
        member().clear();
        curalg = c.alg;
        member().post(TAG_CONTROL, {CODE_QUERY, 7});
        poll();
        std::vector<fake_message> sent = member().sent_now();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(int_at(sent[0], 0), c.code) << c.alg;
    }
    doing_a_search = 0;
    done_as_task();
}

// While a search publishes the count of trees it is about to leave, that count is the task's
// trees, in the answer to query 0, in its status reports and in the trees a spy gets; while
// resampling, the replicates done are its replications.
TEST(SlavePoll, TreesOfASearchUnderWayAndReplicatesOfResamplingAreCounted) {
    as_task();
    const int kept_trees = trees_in_mem;
    trees_in_mem = 2;
    change_trees_in_mem = 5;
    numreps_in_all_run = 7;
    jaking = 1;
    autosave_num_jak_trees = 4;
    member().clear();
    member().post(TAG_CONTROL, {CODE_QUERY, 0});
    poll();
    member().post(TAG_CONTROL, {CODE_QUERY, 5});
    poll();
    slave_send_status();
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(int_at(sent[0], 0), 5);
    EXPECT_EQ(int_at(sent[1], 0), 4);
    ASSERT_EQ(sent[2].bytes.size(), 55u);
    EXPECT_EQ(int_at(sent[2], 0), 4);  // replications
    int32_t trees = 0;
    std::memcpy(&trees, sent[2].bytes.data() + 20, 4);
    EXPECT_EQ(trees, 5);
    // Spy trees while a search runs: the trees it is about to leave.
    jaking = 0;
    doing_a_search = 1;
    change_trees_in_mem = 1;
    member().clear();
    member().post(TAG_CONTROL, {CODE_SPY});
    poll();
    sent = member().sent_now();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].tag, TAG_TREE_COUNT);
    EXPECT_EQ(int_at(sent[0], 0), 1);
    EXPECT_EQ(sent[1].tag, TAG_SPY);
    EXPECT_EQ(int_at(sent[1], 0), 1);
    EXPECT_EQ(sent[1].bytes.size(), 4u * (1 + static_cast<size_t>(nodz)));
    doing_a_search = 0;
    member().clear();
    autosave_num_jak_trees = 0;
    change_trees_in_mem = -1;
    trees_in_mem = kept_trees;
    numreps_in_all_run = 0;
    member().post(TAG_CONTROL, {CODE_QUERY, 0});
    poll();
    sent = member().sent_now();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int_at(sent[0], 0), kept_trees);
    done_as_task();
}

TEST(SlaveStatus, ReportsGoOutOnceFinishedAndCarryTheStateBits) {
    as_task();
    numreps_in_all_run = 3;
    global_numrearrangs = 1999999999;
    attag = 4;
    member().post(TAG_CONTROL, {CODE_REPORTS_ON});
    poll();
    // The code itself sends the first report.
    ASSERT_EQ(member().sent_now().size(), 1u);
    EXPECT_EQ(member().sent_now()[0].tag, TAG_STATUS);
    member().clear();
    doing_a_search = 1;
    curalg = ALG_TBR;
    slave_paused = 1;
    slave_send_status();
    doing_a_search = 0;
    slave_paused = 0;
    run_is_finished = 1;
    slave_send_status();
    slave_send_status();  // the finished state is reported once
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 2u);
    for (const fake_message& m : sent) {
        EXPECT_EQ(m.tag, TAG_STATUS);
        ASSERT_EQ(m.bytes.size(), 55u);
    }
    EXPECT_EQ(int_at(sent[0], 0), 3);
    uint64_t units, billions;
    std::memcpy(&units, sent[0].bytes.data() + 4, 8);
    std::memcpy(&billions, sent[0].bytes.data() + 12, 8);
    EXPECT_EQ(units, 999999999u);
    EXPECT_EQ(billions, 1u);
    int32_t state0, state1, tag;
    std::memcpy(&state0, sent[0].bytes.data() + 24, 4);
    std::memcpy(&state1, sent[1].bytes.data() + 24, 4);
    std::memcpy(&tag, sent[0].bytes.data() + 28, 4);
    EXPECT_EQ(state0, 0x106);
    EXPECT_EQ(state1, 0x001);
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(std::string(sent[0].bytes.data() + 32, 4), "mult");
    numreps_in_all_run = 0;
    global_numrearrangs = 0;
    done_as_task();
}

// The best score of a status report (bytes 47 to 54) and of query 2.
double status_best(const fake_message& m) {
    double v = 0;
    std::memcpy(&v, m.bytes.data() + 47, 8);
    return v;
}

// A task that took its first search's stop order late finds the order of the second search
// (sent by a task 0 that ran both searches meanwhile) waiting with it: the second is kept for
// the second search, which would otherwise never be told to stop; an order of a search already
// over is dropped.
TEST(SisterStops, EachOrderEndsTheCoordinatedSearchItWasSentFor) {
    as_task();
    num_psisters = 3;
    myslavenum = 2;
    set_up_sisters();
    begin_coordinated_stops();
    const int first = stop_order_number();
    member().post_sister_int(TAG_SISTER_STOP, first, 0);
    member().post_sister_int(TAG_SISTER_STOP, first + 1, 0);
    EXPECT_EQ(take_stop_order(psister_ids, 0), 1);
    EXPECT_EQ(take_stop_order(psister_ids, 0), 0) << "nothing more for the first search";
    begin_coordinated_stops();
    EXPECT_EQ(take_stop_order(psister_ids, 0), 1) << "the second search's order was kept";
    EXPECT_EQ(take_stop_order(psister_ids, 0), 0);
    begin_coordinated_stops();
    member().post_sister_int(TAG_SISTER_STOP, first + 1, 0);
    EXPECT_EQ(take_stop_order(psister_ids, 0), 0) << "a late order of a search over is dropped";
    member().post_sister_int(TAG_SISTER_STOP, first + 2, 0);
    EXPECT_EQ(take_stop_order(psister_ids, 0), 1);
    stopped_by_coordinator = 0;
    myslavenum = num_psisters = 0;
    done_as_task();
}

TEST(SlaveStatus, TaskZeroOfSharedScoresReportsTheJobsBestAndTheScoresStayForTheSearch) {
    as_task();
    num_psisters = 3;
    myslavenum = 0;
    my_coordinator = -1;
    set_up_sisters();
    best_score_in_all_run = 16540;
    member().post_sister(TAG_SISTER_SCORE, 16531);
    // Outside a search whose scores are shared, task 0 reports its own best.
    slave_send_status();
    job_scores_shared = 1;
    slave_send_status();
    member().post(TAG_CONTROL, {CODE_QUERY, 2});
    poll();
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(status_best(sent[0]), 16540);
    EXPECT_EQ(status_best(sent[1]), 16531);
    double answer = 0;
    std::memcpy(&answer, sent[2].bytes.data(), 8);
    EXPECT_EQ(answer, 16531);
    // The score read for the report still reaches the search, once.
    EXPECT_EQ(collect_sister_scores(16540), 16531);
    EXPECT_EQ(collect_sister_scores(16540), 16540);
    // A task under a coordinator reports none in its status, its own when queried.
    member().clear();
    myslavenum = 1;
    my_coordinator = 0;
    slave_send_status();
    member().post(TAG_CONTROL, {CODE_QUERY, 2});
    poll();
    sent = member().sent_now();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(status_best(sent[0]), -1.0);
    std::memcpy(&answer, sent[1].bytes.data(), 8);
    EXPECT_EQ(answer, 16540);
    job_scores_shared = 0;
    my_coordinator = -1;
    myslavenum = num_psisters = 0;
    best_score_in_all_run = -1.0;
    done_as_task();
}

TEST(SlaveStatus, ABetterBestIsToldBetweenPollsTakingAWaitingOrderWhileReportsAreOff) {
    as_task();
    slave_forget_reported_best();
    const int interval_was = communication_interval;
    communication_interval = 1000;  // the poll's interval never passes, however slow the test
    best_score_in_all_run = 120;
    slave_last_poll = progress_clock();
    // Reports off and no order waiting: nothing to do.
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 0);
    EXPECT_EQ(slave_poll_parent(), 0);
    EXPECT_TRUE(member().sent_now().empty());
    // An order waiting, the same best: the slave does not look again (orders keep the pace
    // of the polls).
    member().post(TAG_CONTROL, {CODE_REPORTS_ON});
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 0);
    EXPECT_EQ(report_to_dad, 0);
    // A better best with the order that switches reports on waiting: the next poll takes it
    // at once, within the interval, and the first report carries the best.
    best_score_in_all_run = 118;
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 1);
    EXPECT_EQ(slave_poll_parent(), 0);
    EXPECT_EQ(report_to_dad, 1);
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(status_best(sent[0]), 118);
    // Reports on: a better best goes out at once, the same best not again.
    best_score_in_all_run = 110;
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 0);
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 0);
    sent = member().sent_now();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(status_best(sent[1]), 110);
    // Reports off again, an order waiting, but no better best: the order waits for the poll.
    report_to_dad = 0;
    member().post(TAG_CONTROL, {CODE_NO_QUERIES});
    skip_queries = 0;
    slave_best_news();
    EXPECT_EQ(slave_news_for_master(), 0);
    EXPECT_EQ(slave_poll_parent(), 0);
    EXPECT_EQ(skip_queries, 0);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(skip_queries, 1);
    skip_queries = 0;
    communication_interval = interval_was;
    best_score_in_all_run = -1.0;
    done_as_task();
}

TEST(SlaveReturn, KeywordsSetWhatTheResultsCarry) {
    test::init();
    returntrees = 1;
    returntxt = returnaval = returntgroups = 0;
    send_polytomized_tree_back = -1;
    test::set_input("notrees TEXT value 3.5 polytree tg frob;");
    test::capture out;
    parse_return_keywords();
    EXPECT_EQ(returntrees, 0);
    EXPECT_EQ(returntxt, 1);
    EXPECT_EQ(returnaval, 1);
    EXPECT_EQ(valreturnval, 3.5);
    EXPECT_EQ(send_polytomized_tree_back, 1);
    EXPECT_EQ(returntgroups, 1);
    EXPECT_NE(out.text().find("Unrecognized keyword in return command: frob (ignored)"),
              std::string::npos);
    test::set_input("t novalue nopolytree;");
    parse_return_keywords();
    EXPECT_EQ(returntrees, 1);
    EXPECT_EQ(returnaval, 0);
    EXPECT_EQ(send_polytomized_tree_back, 0);
    returntxt = returnaval = returntgroups = 0;
}

TEST(SlaveResults, TheResultsMessageFollowsItsTreeCountAndWaitsForTheGoAhead) {
    as_task(true);
    int n = trees_in_mem;
    ASSERT_GT(n, 0);
    returntrees = 1;
    returntxt = returntgroups = 0;
    returnaval = 1;
    valreturnval = 2.25;
    member().post(TAG_GOAHEAD, {54321});
    slave_send_results();
    std::vector<fake_message> sent = member().sent_now();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].tag, TAG_TREE_COUNT);
    EXPECT_EQ(int_at(sent[0], 0), n);
    EXPECT_EQ(sent[1].tag, TAG_RESULTS);
    EXPECT_EQ(int_at(sent[1], 0), 1);
    EXPECT_EQ(int_at(sent[1], 1), 0);
    EXPECT_EQ(int_at(sent[1], 2), 0);
    EXPECT_EQ(int_at(sent[1], 3), 1);
    double v;
    std::memcpy(&v, sent[1].bytes.data() + 16, 8);
    EXPECT_EQ(v, 2.25);
    EXPECT_EQ(int_at(sent[1], 6), n);
    EXPECT_EQ(sent[1].bytes.size(), static_cast<size_t>(16 + 8 + 4 + 4 * n * nodz));
    returnaval = 0;
    done_as_task();
}

// What a relayed task sends without waiting goes to each rank, and no answer is read (the next
// request is answered as its own); every message that waits is brought over by one look, and
// those beyond the first are answered by the task's next probes and receipts, in their order.
TEST(Relay, PostedSendsAndMessagesTakenTogether) {
    as_task();
    mpi = 1;
    msg_begin(8);
    msg_put_int(7);
    msg_put_int(8);
    const msg_peer to[2] = {{SISTERS, 2}, {SISTERS, 3}};
    msg_post(to, 2, 21);
    msg_end();
    member().post_sister(22, 1.5, 1);
    member().post_sister(22, 2.5, 2);
    member().post_sister(22, 3.5, 1);
    int from = -1;
    ASSERT_EQ(msg_take(msg_peer{SISTERS, MPX_ANY}, 22, &from), 1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(msg_get_double(), 1.5);
    msg_done();
    {
        const std::vector<fake_message> sent = member().sent_now();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].source, 2);
        EXPECT_EQ(sent[1].source, 3);
        EXPECT_EQ(int_at(sent[1], 1), 8);
        std::lock_guard<std::mutex> g(member().lock);
        EXPECT_TRUE(member().inbox.empty());
    }
    // The two kept: source 1's by a probe and receipt of source 1, then source 2's.
    ASSERT_EQ(msg_probe(msg_peer{SISTERS, 1}, 22), 1);
    ASSERT_EQ(msg_recv(msg_peer{SISTERS, 1}, 22), 0);
    EXPECT_EQ(msg_get_double(), 3.5);
    msg_done();
    EXPECT_EQ(msg_probe(msg_peer{SISTERS, 1}, 22), 0);
    ASSERT_EQ(msg_take(msg_peer{SISTERS, MPX_ANY}, 22, &from), 1);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(msg_get_double(), 2.5);
    msg_done();
    EXPECT_EQ(msg_take(msg_peer{SISTERS, MPX_ANY}, 22, &from), 0);
    done_as_task();
}
