// The command table and run_one_command: every command, from whatever source, reaches its
// handler here.
#pragma once
#include <cstdint>
#include <ctime>

namespace zem {

struct command_row {
    const char* name;
    void (*handler)();
    uint32_t timed;
    uint32_t fenced;  // FENCED, FENCED_LOOP: refused in a confined run (see check_fenced)
    uint32_t topics;
};

// Rows a confined run (the fuzzing harness: commands from outside input, in one process that
// must go on) refuses: those that leave the process or reach outside it (files, shell,
// other processes), wait for keys, change the arena's size, jump or loop, or run for a time
// that grows with their arguments.
constexpr uint32_t FENCED = 1;
// Rows that steer macro loops: refused in a confined run unless it lets loops run
// (confined_loops), which it does only with a budget of loop passes that ends them.
constexpr uint32_t FENCED_LOOP = 2;
extern int confined_loops;

// Help-topic bits.
enum : uint32_t {
    TOPIC_INPUT = 0x1,
    TOPIC_OUTPUT = 0x2,
    TOPIC_SAVE = 0x4,
    TOPIC_MAPPING = 0x8,
    TOPIC_SEARCHING = 0x10,
    TOPIC_DIAGNOSIS = 0x20,
    TOPIC_COMPARE = 0x40,
    TOPIC_CONSENSUS = 0x80,
    TOPIC_SETTINGS = 0x200,
    TOPIC_VARIOUS = 0x400,
    TOPIC_SCRIPTS = 0x800,
    TOPIC_MEMORY = 0x1000,
    TOPIC_SUPPORTS = 0x2000,
    TOPIC_TREES = 0x4000,
    TOPIC_CHARACTERS = 0x8000,
    TOPIC_WEIGHTS = 0x10000,
};

constexpr int NUM_COMMAND_ROWS = 204;
extern command_row command_table[NUM_COMMAND_ROWS + 1];
extern const command_row run_file_row;
const char* topic_name(uint32_t bit);  // the topic word of one bit, or nullptr

extern const char* current_command;
extern int getting_cmd;
extern time_t startime;

int find_command_row(const char* name);  // index of the row named exactly so, or -1
// Index of the first row, in table order, whose name begins with the word, or -1.
int command_row_by_prefix(const char* word);
void set_command_handler(const char* name, void (*handler)());
// Refuses a fenced row while a confined run reads its input (below the harness's own level).
void check_fenced(const command_row* row);

void run_one_command();
// The row a mistyped command word most likely meant (a slip or two from its name or from the
// start of it), or nullptr when none is that near.
const char* nearest_command(const char* word);
// Refuses the command word in cmdname: "DORV: command ... not recognized" at the terminal,
// "Unknown command:" from elsewhere, both naming the nearest command when there is one.
[[noreturn]] void unknown_command(bool at_terminal);
// Skips blanks and ";" before a command word; 0, with the command loop ended, when the input
// is used up.
int skip_to_command_word();
int find_run_file();
int find_run_file_in_rundir(const char* directory);
int cmdname_matches_option(const char* option);
void no_time_report();
void echo_command_name(const char* name, const char* prefix);

}  // namespace zem
