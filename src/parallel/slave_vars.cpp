// User variables between a master and its tasks: the commands "slaveget" and "slaveset", the
// master's request and its reception of the values (each task's slice of the target, or all
// combined through an operator), and the task's side: the "set" text it runs and the values
// it answers with. One form serves both back ends.
#include "parallel/pzem.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/array_ops.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/slave_transfer.h"
#include <cstring>
#include <string>

namespace zem {

constexpr int TAG_VARIABLE_ANSWER = 13;

// ---- The commands ---------------------------------------------------------------------------------

static void transfer_guards(const char* word) {
    if (std::strcmp(cmdname, word) != 0) error_exit("Command", word, "can't be truncated");
    if (macprotmod != 2) error_exit("P-ZEM:", word, "requires protection mode 2");
}

// "[" J [T] "]": the job's entry and the task (-1 for all).
static int read_transfer_job(int* task) {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    int e = find_job_arg();
    *task = read_int_arg();
    expect_closing_bracket();
    const job_rec& job = jobs_in_force()[e];
    if (*task >= job.tasks) error_printf("P-ZEM: no task %i in job %s", *task, job.name);
    return e;
}

// slaveget [J T] target [operator] source ;
void cmd_slaveget() {
    transfer_guards("slaveget");
    int task;
    int e = read_transfer_job(&task);
    job_rec& job = jobs_in_force()[e];
    if (task < 0 && job.tasks == 1) task = 0;
    parse_slaveget(&job, task);
}

int read_condition_string() {
    if (peek_nonblank() == ';') return 0;
    return read_condition_text(0) + 1;
}

// slaveset [J T] text ;
void cmd_slaveset() {
    transfer_guards("slaveset");
    int task;
    int e = read_transfer_job(&task);
    job_rec& job = jobs_in_force()[e];
    int n = read_condition_string();
    if (!n) return;
    msg_begin(static_cast<uint64_t>(n) + 8);
    msg_put_int(CODE_CONDITION);
    msg_put_int(n);
    msg_put_bytes(condstring, n);
    for (int t = 0; t < job.tasks; ++t)
        if (task < 0 || task == t) msg_send(task_peer(job, t), TAG_CONTROL, 5.0);
    msg_end();
}

// ---- The master's side of slaveget ------------------------------------------------------------------

namespace {

struct transfer_target {
    int var;
    int totdims;
    int subs[MAX_VAR_DIMS];
};

int transfer_cell(const transfer_target& t) {
    int cell = t.var;
    if (t.totdims > 0) {
        cell = t.var + t.subs[0];
        for (int k = 1; k < t.totdims; ++k)
            cell = static_cast<int>(cell_as_number(cell)) + t.subs[k];
    }
    return cell;
}

// Walks the cells below dimension dim in row order: mode 1 reads each from the message and
// combines it in, -1 stores -1, 0 sets the operator's starting value.
void walk_transfer_cells(transfer_target& t, int dim, int mode) {
    if (dim < t.totdims) {
        int extent = static_cast<int>(var_dim_size(t.var, dim));
        for (int i = 0; i < extent; ++i) {
            t.subs[dim] = i;
            walk_transfer_cells(t, dim + 1, mode);
        }
        return;
    }
    if (mode == 0) {
        combine_into_variable_checked(transfer_cell(t), 1);
    } else {
        double v = mode > 0 ? msg_get_double() : -1.0;
        combine_into_variable(t.var, t.subs, t.totdims, v);
    }
}

}  // namespace

void slaveget_receive(int var, int given, const int32_t dims[5], job_rec* job, int task) {
    int totdims = var_dims(var);
    bool slices = task < 0 && daopis < 0;
    int first = given + (slices ? 1 : 0);
    int len = static_cast<int>(std::strlen(junkstr)) + 1;
    msg_begin(static_cast<uint64_t>(len) + 40);
    msg_put_int(CODE_VARIABLE);
    msg_put_int(len);
    msg_put_bytes(junkstr, len);
    msg_put_int(totdims - first > 0 ? totdims - first : 0);
    for (int k = first; k < totdims; ++k) msg_put_int(dims[k]);
    for (int t = 0; t < job->tasks; ++t)
        if (task < 0 || task == t) msg_send(task_peer(*job, t), TAG_CONTROL, 5.0);
    msg_end();

    print_formatted("Copying from %s (task", job->name);
    if (task < 0)
        print_formatted("s 0-%i) to var. ", job->tasks - 1);
    else
        print_formatted(" %i) to var. ", task);
    print_user_variable_name(var, 0, 0, nullptr);
    print_newline();
    if (!inbground) set_stdin_nonblocking(1);

    transfer_target target{var, totdims, {0, 0, 0, 0, 0}};
    for (int k = 0; k < given; ++k) target.subs[k] = dims[k];
    if (daopis > 0) {
        if (given >= totdims)
            combine_into_variable_checked(transfer_cell(target), 1);
        else
            walk_transfer_cells(target, given, 0);
    }
    std::vector<uint8_t> mark(static_cast<size_t>(job->tasks), 0);
    int pending = 0;
    for (int t = 0; t < job->tasks; ++t)
        if (task < 0 || task == t) ++pending;
    double began = progress_clock();
    int late = 0, turns = 0;
    bool stop = false;
    while (pending > 0 && !stop) {
        if (giveuptime && progress_clock() - began > giveuptime) {
            began = progress_clock();
            if (++late >= 3) break;
        }
        if (check_master_interrupts()) break;
        for (int t = 0; t < job->tasks; ++t) {
            if ((task >= 0 && task != t) || mark[static_cast<size_t>(t)]) continue;
            msg_peer p = task_peer(*job, t);
            if (msg_probe(p, TAG_VARIABLE_ANSWER) <= 0) {
                // A task that is gone cannot answer.
                if (task_gone(*job, t)) {
                    mark[static_cast<size_t>(t)] = 255;
                    --pending;
                }
                continue;
            }
            int status = 0;
            if (msg_recv(p, TAG_VARIABLE_ANSWER) == 0) status = msg_get_int();
            --pending;
            if (status != 1) {
                msg_done();
                print_formatted("P-ZEM: slaveget: syntax error in task %i", t);
                print_newline();
                mark[static_cast<size_t>(t)] = 255;
                continue;
            }
            if (slices) target.subs[given] = t;
            if (first >= totdims)
                combine_into_variable(var, target.subs, totdims, msg_get_double());
            else
                walk_transfer_cells(target, first, 1);
            msg_done();
            mark[static_cast<size_t>(t)] = 1;
        }
        if (pending > 0 && !late) poll_nap(&turns);
    }
    if (daopis < 0 || task >= 0)
        for (int t = 0; t < job->tasks; ++t) {
            if ((task >= 0 && task != t) || mark[static_cast<size_t>(t)] == 1) continue;
            if (slices) target.subs[given] = t;
            if (first >= totdims)
                combine_into_variable(var, target.subs, totdims, -1.0);
            else
                walk_transfer_cells(target, first, -1);
        }
    if (!inbground) set_stdin_nonblocking(0);
}

void mpi_slaveget_receive(int var, int given, const int32_t dims[5], job_rec* job, int task) {
    slaveget_receive(var, given, dims, job, task);
}

// ---- The task's side ---------------------------------------------------------------------------

// Code 10: the text of a "set" command, run as if the task's input had said it.
void slave_receive_condition() {
    int n = msg_get_length(CONDSTRING_SIZE - 1);
    msg_get_bytes(condstring, n);
    condstring[n] = 0;
    msg_done();
    // A text whose expression is left open would be read on past its end, into the task's
    // own instructions: it meets a character no expression takes instead, and fails there (the
    // task then goes back to its return command, as after any failing command).
    std::string text(condstring);
    text += " `";
    run_set_from_text(text.data());
}

static void answer_variable_status(int status) {
    msg_begin(4);
    msg_put_int(status);
    msg_send(parent_peer(), TAG_VARIABLE_ANSWER);
    msg_end();
}

static void pack_variable_cells(int v, int* subs, int dim, int totdims) {
    if (dim < totdims) {
        int extent = static_cast<int>(var_dim_size(v, dim));
        for (int i = 0; i < extent; ++i) {
            subs[dim] = i;
            pack_variable_cells(v, subs, dim + 1, totdims);
        }
        return;
    }
    msg_put_double(user_variable_value(v, subs, totdims));
}

// Code 11: the values of the variable the master names, in the shape it expects. Whatever
// the task cannot answer it answers with status 0 first, so that the master never waits for
// an answer that will not come.
void slave_send_variable() {
    int len = msg_get_length(CONDSTRING_SIZE - 1);
    msg_get_bytes(condstring, len);
    condstring[len] = 0;
    int d = msg_get_int();
    if (d < 0 || d > MAX_VAR_DIMS) msg_damaged();
    int32_t expected[MAX_VAR_DIMS] = {0};
    msg_get_ints(expected, d);
    msg_done();
    int v;
    try {
        v = read_variable_for_transfer(condstring);
    } catch (const unwind&) {
        // The reader of the reference gave the macro reader its place back after the error
        // had moved it to the return command: it goes there again.
        answer_variable_status(0);
        if (!rewind_instructions) goto_last_return();
        throw;
    }
    int given = numdims;
    int totdims = var_dims(v);
    int left = totdims - given;
    if (left != d) {
        print_formatted("P-ZEM: parent expects %i dimensions back, var. ", d);
        print_user_variable_name(v, 0, given, dimis);
        print_formatted(" has %i dimensions left", left);
        print_newline();
        answer_variable_status(0);
        error_exit();
    }
    for (int j = 0; j < d; ++j) {
        if (expected[j] == static_cast<int32_t>(var_dim_size(v, given + j))) continue;
        print_strings("P-ZEM: parent expects back ", "[");
        for (int k = 0; k < d; ++k) print_formatted(" %i", expected[k]);
        print_strings("], ");
        print_user_variable_name(v, 0, 0, nullptr);
        print_strings(" has ", "[");
        for (int k = given; k < totdims; ++k)
            print_formatted(" %i", static_cast<int>(var_dim_size(v, k)));
        print_strings("]", " left");
        print_newline();
        answer_variable_status(0);
        error_exit();
    }
    int subs[MAX_VAR_DIMS] = {0};
    for (int k = 0; k < given; ++k) subs[k] = dimis[k];
    uint64_t cells = 1;
    for (int k = given; k < totdims; ++k) cells *= var_dim_size(v, k);
    msg_begin(8 * (cells + 1));
    msg_put_int(1);
    if (left == 0)
        msg_put_double(user_variable_value(v, subs, given));
    else
        pack_variable_cells(v, subs, given, totdims);
    msg_send(parent_peer(), TAG_VARIABLE_ANSWER);
    msg_end();
}

}  // namespace zem
