// The harness's frame around one input: state reset, the input registered in memory, the
// harness's commands run from the bottom level until it is used up, the log captured, and the
// state reset again.
#include "harness.h"
#include "test_support.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "search/schsup/search_frame.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem::fuzz {

constexpr uint64_t HARNESS_ARENA_BYTES = 64ull << 20;

const char* const small_data_text = "xread\n10 8\n"
                                    "t0 0000000000\n"
                                    "t1 1100000000\n"
                                    "t2 1111000000\n"
                                    "t3 1111110000\n"
                                    "t4 1111111100\n"
                                    "t5 1111111111\n"
                                    "t6 0101010101\n"
                                    "t7 0011001100\n"
                                    ";\nproc/;\n";

void harness_init() {
    static bool done = false;
    if (done) return;
    done = true;
    test::init();  // the interpreter set up once, in background mode
    iamslave = 0;
    breakable = 0;
    report_status = 0;
    silent = 2;
    execute_count = -1;  // no execute files from the working directory
    autoset_ram = 0;
    ram_arena_resize(HARNESS_ARENA_BYTES);
    // The history file is read from memory too.
    setenv("HOME", "/nonexistent-zem-fuzz-home", 1);
}

namespace {

struct run_ctx {
    const char* commands;
    void (*direct)();
};

void run_bottom_commands(void* p) {
    auto* ctx = static_cast<run_ctx*>(p);
    if (ctx->direct) {
        ctx->direct();
        return;
    }
    std::snprintf(procnest->text, INPUT_TEXT_SIZE, "%s", ctx->commands);
    procnest->stream = nullptr;
    procnest->eof = 0;
    procnest->nul_line = 0;
    set_read_pos(procnest->text);
    loop_running = 1;
    while (loop_running) {
        command_frame();
        end_search();
        flush_log();
    }
}

}  // namespace

std::string run_input(const char* commands, const uint8_t* data, size_t size,
                      const run_options& opt) {
    harness_init();
    reset_state();
    register_memory_input(opt.input_name, data, size);
    if (opt.small_data)
        register_memory_input(DATA_NAME, small_data_text, std::strlen(small_data_text));
    char* text = nullptr;
    size_t text_size = 0;
    FILE* log = open_memstream(&text, &text_size);
    logfile = log;
    confined_run = 1;
    confined_run_ended = 0;
    run_ctx ctx{commands, opt.direct};
    framed_call(run_bottom_commands, &ctx);
    confined_run = 0;
    close_all_inputs();
    flush_log();
    if (trulogfile == log) trulogfile = nullptr;
    logfile = stderr;
    std::fclose(log);
    std::string out(text, text_size);
    std::free(text);
    if (opt.after) out += opt.after();
    clear_memory_inputs();
    // The state is put back after the input too, so that a fault in wiping what it left (a
    // lock, a hang) is laid at its door rather than at the next input's.
    reset_state();
    return out;
}

}  // namespace zem::fuzz
