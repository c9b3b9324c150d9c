// A slave's end of a run: the return command of its instructions and the wait there, new
// instructions and trees from the master, and what it hands back: the results at quit, the
// text buffer, and the trees a spy or an automatic save asks for.
#include "parallel/pzem.h"
#include "parallel/sector_data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/display_buffer.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_text.h"
#include "parallel/mpi_ops.h"
#include "search/fuse.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "data/data.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem {

// The instruction texts received: the one in force and the one it replaced (which the reader
// may still point into until it is moved to the new text).
static std::string instructions_now, instructions_before;

// ---- The return command ------------------------------------------------------------------------

void parse_return_keywords() {
    for (;;) {
        if (read_word() == 0) break;
        std::string word = cmdname;
        for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        int f = 1;
        if (word.size() > 2 && word.compare(0, 2, "no") == 0) {
            f = 0;
            word = word.substr(2);
        }
        auto is = [&](const char* key) { return match_option(word.c_str(), key) == 0; };
        if (is("trees")) {
            returntrees = f;
        } else if (is("text")) {
            returntxt = f;
        } else if (is("value")) {
            returnaval = f;
            if (f) valreturnval = read_macro_value();
        } else if (is("polytree")) {
            send_polytomized_tree_back = f;
        } else if (is("nopolytree")) {
            send_polytomized_tree_back = 0;
        } else if (is("tgroups")) {
            returntgroups = f;
        } else {
            print_message("Unrecognized keyword in return command:", cmdname, "(ignored)");
        }
    }
    int c = read_nonblank();
    if (c != ';') ungtch();
}

int slave_return() {
    if (!iamslave || curproc != procnest) return 0;
    current_command = slave_in_error ? "ERROR" : "return";
    set_prompt(current_command);
    parse_return_keywords();
    run_is_finished = 1;
    // A monitoring master hears of the end at once, not with the next poll.
    if (report_to_dad) slave_send_status();
    int saved_interval = communication_interval;
    communication_interval = 0;
    setting_pzem_tag = -1;
    interrupted_search = interrupted_loop = interrupted_calc = 0;
    int turns = 0;
    while (!skip_queries) {
        if (slave_poll_parent_waiting()) break;
        poll_nap(&turns);
    }
    if (rewind_instructions) {
        interrupted_search = interrupted_loop = interrupted_calc = 0;
        just_rewinded = rewind_instructions = 0;
        slave_in_error = 0;
        already_reported_end = run_is_finished = 0;
        communication_interval = saved_interval;
        slave_receive_trees();
        return 1;
    }
    if (setting_pzem_tag >= 0) {
        slave_in_error = 0;
        userstop = 0;
        master_stop_clock = -1;
        already_reported_end = run_is_finished = 0;
        check_user_interrupt(2);
        return 1;
    }
    rewind_instructions = 0;
    cmd_exit();
    return 1;
}

void slave_receive_instructions() {
    print_newline();
    print_strings("Receiving new set of instructions from master...");
    print_newline();
    int L = msg_get_length(INT32_MAX - 2);
    if (L < 2) {
        // The operands of a short text are read all the same.
        std::string drop(static_cast<size_t>(L), 0);
        msg_get_bytes(drop.data(), L);
        print_strings("Previous instructions will be repeated...");
        print_newline();
    } else {
        instructions_before.swap(instructions_now);
        instructions_now.assign(static_cast<size_t>(L), 0);
        msg_get_bytes(instructions_now.data(), L);
        input_from_master = instructions_now.c_str();
    }
    char* start = const_cast<char*>(input_from_master);
    procnest->resume_pos = start;
    set_read_pos(start);
    set_macro_read_pointer(start);
    userstop = 0;
    master_stop_clock = -1;
    attag = 0;
    global_numrearrangs = global_bigrearrangs = 0;
    best_score_in_all_run = -1.0;
    slave_forget_reported_best();
    current_replication = 0;
    numreps_in_all_run = 0;
}

void slave_receive_trees() {
    int old = trees_in_mem;
    msg_peer dad = parent_peer();
    int tag = mpi ? TAG_JOB_DATA : TAG_SETUP;
    time_t minute = now_time(nullptr);
    int minutes = 0, turns = 0;
    while (msg_probe(dad, tag) <= 0) {
        poll_nap(&turns);
        if (seconds_since(minute) < 60) continue;
        ++minutes;
        if (giveuptime && minutes * 60 > giveuptime) {
            print_strings("Could not receive trees from parent (possible communication error)");
            print_newline();
            return;
        }
        minute = now_time(nullptr);
        if (!mpi && pvmx_pstat(mydadid) != 0) {
            pvmx_exit();
            end_process(255);
        }
    }
    if (msg_recv(dad, tag) != 0) {
        msg_done();
        print_strings("Could not receive trees from parent (possible communication error)");
        print_newline();
        return;
    }
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    int ptbr = msg_get_int();
    if (ptbr) clustersize = msg_get_int();
    slave_on_ptbr = ptbr;
    int n = msg_get_length(INT32_MAX / 4);
    int groups = msg_get_int();
    int replace = msg_get_int();
    std::vector<int32_t> tree(static_cast<size_t>(nodz));
    std::vector<uint32_t> cells(static_cast<size_t>(treegroupcells));
    int slot = replace ? 0 : trees_in_mem;
    // The buffer grows only under PVM, and not while a tree vault is set (it cannot grow
    // then): the trees beyond it are read and dropped, as when growing fails.
    bool growing_failed = mpi != 0 || have_vault != 0;
    for (int i = 0; i < n; ++i, ++slot) {
        if (slot >= maxtrees && !growing_failed && !set_tree_space(((maxtrees / 100) + 1) * 100, 0))
            growing_failed = true;
        msg_get_ints(tree.data(), nodz);
        if (groups) msg_get_uints(cells.data(), treegroupcells);
        if (slot >= maxtrees) continue;
        std::memcpy(mem_tree[slot], tree.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int w = 0; w < treegroupcells; ++w)
            treegroup[slot][w] = groups ? cells[static_cast<size_t>(w)] : 0;
        trees_in_mem = slot + 1;
    }
    msg_done();
    if (n == 0) {
        print_strings("Received no trees from parent");
        if (!replace) print_formatted("; %i trees already in buffer", trees_in_mem);
    } else {
        int stored = replace ? trees_in_mem : trees_in_mem - old;
        print_formatted("Received %i trees from parent", stored);
        if (stored != n) print_formatted(" (out of %i sent)", n);
    }
    print_newline();
    print_newline();
}

// ---- Text buffer -------------------------------------------------------------------------------

uint64_t text_buffer_bytes(int first, int end) {
    uint64_t bytes = 4;
    for (int i = first; i < end; ++i) bytes += 4 + static_cast<uint64_t>(std::strlen(buffer_line(i)));
    return bytes;
}

int text_lines_fitting(uint64_t room, int end) {
    uint64_t bytes = 4;
    int first = end;
    while (first > 0) {
        const uint64_t line = 4 + static_cast<uint64_t>(std::strlen(buffer_line(first - 1)));
        if (bytes + line > room) break;
        bytes += line;
        --first;
    }
    return first;
}

void pack_text_buffer(int first, int end) {
    msg_put_int(end - first);
    for (int i = first; i < end; ++i) {
        const char* line = buffer_line(i);
        int n = static_cast<int>(std::strlen(line));
        msg_put_int(n);
        msg_put_bytes(line, n);
    }
}

// Room in the arena for a message of fixed bytes besides the text: a text buffer larger than
// the rest keeps its last lines (where a run tells how it ended); a message that could not be
// made at all would end the task in error, and its master would hear nothing.
static int text_first_line_fitting(uint64_t fixed, int end) {
    if (!mpi) return 0;
    // (A message that fits in the static buffer of small messages takes nothing of the arena.)
    const uint64_t free = std::max<uint64_t>(ram_free_bytes(), TRICKBUF_SIZE);
    const uint64_t room = free > fixed ? free - fixed : 0;
    return text_buffer_bytes(0, end) <= room ? 0 : text_lines_fitting(room, end);
}

void slave_send_text_buffer() {
    if (!iamslave || no_further_ado) return;
    const int end = buffer_line_count();
    const int first = text_first_line_fitting(0, end);
    msg_begin(text_buffer_bytes(first, end));
    pack_text_buffer(first, end);
    msg_send(parent_peer(), TAG_TEXT);
    msg_end();
}

// ---- Results at quit ---------------------------------------------------------------------------

void slave_wait_goahead() {
    msg_peer dad = parent_peer();
    int turns = 0;
    time_t began = now_time(nullptr);
    // The master's go-ahead: under MPI the int on tag 54321, under PVM code 6 (or any order
    // that abandons the wait). A master that never answers is left after the time-out.
    for (;;) {
        if (mpi && msg_probe(dad, TAG_GOAHEAD) > 0) {
            msg_recv(dad, TAG_GOAHEAD);  // its value is not used, received or not
            msg_done();
            return;
        }
        if (slave_poll_parent_waiting()) return;
        if (giveuptime && seconds_since(began) > giveuptime) return;
        if (!mpi && turns % 1000 == 999 && pvmx_pstat(mydadid) != 0) end_process(0);
        poll_nap(&turns);
    }
}

void slave_send_results() {
    run_is_finished = 1;
    if (!iamslave || no_further_ado) return;
    if (slave_initial_nt != nt) returntrees = 0;
    int n = returntrees ? trees_in_mem : 0;
    // A sector task's trees are trees of the whole data (none when its sector was all of it).
    const bool sector = slave_running_a_sector != 0;
    if (sector && psect_realntax == ntax) n = 0;
    // A sector task that met an error may have left its data as a search of its own set it
    // up (a sector of the sector): its trees cannot be grafted back; its text tells why.
    if (sector && slave_in_error) n = 0;
    const uint64_t tree_ints = sector ? psect_realnodz : nodz;
    int lines = returntxt ? buffer_line_count() : 0, first_line = 0;
    if (mpi) {
        msg_begin(4);
        msg_put_int(returntrees && sector ? sector_trees_announced(n) : n);
        msg_send(parent_peer(), TAG_TREE_COUNT);
        msg_end();
        auto estimate = [&]() {
            uint64_t bytes = 16;
            if (returntrees) bytes += 4 * (tree_ints * n + 1);
            // The flag and the one best sector tree of an exclusive sector.
            if (returntrees && slave_running_a_sector == 2 && n > 0) bytes += 4 * (tree_ints + 1);
            if (returntrees && returntgroups)
                bytes += 4 * (static_cast<uint64_t>(treegroupcells) * n + treegroupcells);
            if (returntxt) bytes += text_buffer_bytes(first_line, lines);
            if (returnaval) bytes += 8;
            return bytes;
        };
        if (estimate() > ram_free_bytes()) {
            if (returntrees && n > 0) {
                unsigned char was = silent;
                silent = 3;
                print_strings("WARNING: returning no trees to parent (memory is too low tp pack "
                              "them).\n");
                silent = was;
                returntxt = 1;
            }
            returntrees = 0;
            n = 0;
            lines = buffer_line_count();
        }
        if (returntxt)
            first_line = text_first_line_fitting(estimate() - text_buffer_bytes(0, lines), lines);
        msg_begin(estimate());
    } else {
        msg_begin();
    }
    msg_put_int(returntrees);
    msg_put_int(returntxt);
    msg_put_int(returntgroups);
    msg_put_int(returnaval);
    if (returnaval) msg_put_double(valreturnval);
    if (returntrees && sector) {
        pack_sector_trees(n);
    } else if (returntrees) {
        msg_put_int(n);
        for (int t = 0; t < n; ++t) msg_put_ints(mem_tree[t], nodz);
    }
    if (returntrees && returntgroups) {
        msg_put_uints(treegroupdef, treegroupcells);
        for (int t = 0; t < n; ++t) msg_put_uints(treegroup[t], treegroupcells);
    }
    if (returntxt) pack_text_buffer(first_line, lines);
    msg_send(parent_peer(), TAG_RESULTS);
    msg_end();
    slave_wait_goahead();
}

void mpi_slave_send_results() { slave_send_results(); }

// ---- Trees for a spy or an automatic save
// ----------------------------------------------------------

// A tree of the running search, in its packed numbering, back in the data's numbering.
static void unpacked_copy(const int32_t* tree, std::vector<int32_t>& out) {
    std::fill(out.begin(), out.end(), 0);
    for (int j = (tree[ntax] & 0x7FFFFFFF) - 1; j >= 0; --j) {
        int32_t a = tree[j];
        if (a == 0) continue;
        int d = backfrompack[j];
        if (d >= 0 && d < nodz) out[static_cast<size_t>(d)] = backfrompack[a & 0x7FFFFFFF];
    }
}

// The trees a spy or an automatic save asks for, in the task's own data numbering: during
// resampling the trees kept for saving; in a sector task its trees grafted into the master's
// whole tree; inside a recursion of a sectorial search the level's first tree grafted level by
// level into the whole tree (the master checks every tree against its own taxa, so a tree of a
// level's reduced data is never sent); during parallel TBR task 0's working tree alone; else
// the buffer's trees (those of a running search translated back from its packing).
void slave_send_spy_trees() {
    // Inside a recursion the data in force are a level's: the task's own are the outermost's.
    int own_nt = nt;
    if (recursion_levels() > 0) outer_level_trees(&own_nt, nullptr);
    if (slave_initial_nt != own_nt)
        error_exit("Sorry... Cannot autosave or spy trees if dataset changed");
    const int whole_nodes = 2 * own_nt - 1;
    // (Commands that a search or a sector runs set jaking to 2: only 1 is resampling.)
    const bool resampling = jaking == 1;
    int count = trees_in_mem;
    // A search that is about to leave another number of trees in the buffer sends those.
    if (doing_a_search && change_trees_in_mem >= 0) count = std::min(change_trees_in_mem, maxtrees);
    const bool packed = trees_are_packed && backfrompack && doing_a_search;
    const bool sector = slave_running_a_sector && !resampling;
    // (A sector task in error sends no trees, as at its quit.)
    const int sector_count = slave_in_error ? 0 : trees_in_mem;
    // The trees of the other cases, whole_nodes entries each.
    std::vector<int32_t> trees;
    if (resampling) {
        // A sector task resamples its reduced data: those trees are no trees of the master's
        // data (and the master reads a sector task's trees in their grafted form).
        count = autosave_jak_trees && !slave_running_a_sector ? autosave_num_jak_trees : 0;
        for (int t = 0; t < count; ++t)
            trees.insert(trees.end(), autosave_jak_trees[t], autosave_jak_trees[t] + whole_nodes);
    } else if (sector) {
        // (Sent below in the sector form.)
    } else if (recursion_levels() > 0) {
        const int32_t* first = count > 0 ? mem_tree[0] : recursion_given_tree();
        std::vector<int32_t> level_tree(static_cast<size_t>(nodz));
        if (first && packed && count > 0) {
            unpacked_copy(first, level_tree);
            first = level_tree.data();
        }
        std::vector<int32_t> whole;
        count = first && recursion_spy_tree(first, whole) &&
                        static_cast<int>(whole.size()) == whole_nodes
                    ? 1
                    : 0;
        if (count) trees.swap(whole);
    } else if (doing_a_search && slave_on_ptbr) {
        // The sisters of parallel TBR swap copies of one tree: task 0's working tree stands
        // for all of them.
        const int32_t* current = myslavenum == 0 ? get_current_tree() : nullptr;
        count = current ? 1 : 0;
        if (count) {
            trees.assign(static_cast<size_t>(whole_nodes), 0);
            if (backfrompack && trees_are_packed)
                unpacked_copy(current, trees);
            else
                std::copy(current, current + whole_nodes, trees.begin());
        }
    } else {
        std::vector<int32_t> copy(static_cast<size_t>(whole_nodes));
        for (int t = 0; t < count; ++t) {
            if (packed) {
                unpacked_copy(mem_tree[t], copy);
                trees.insert(trees.end(), copy.begin(), copy.end());
            } else {
                trees.insert(trees.end(), mem_tree[t], mem_tree[t] + whole_nodes);
            }
        }
    }
    if (mpi) {
        msg_begin(4);
        int announced = count;
        if (sector) announced = sector_trees_announced(sector_count);
        msg_put_int(returntrees ? announced : 0);
        msg_send(parent_peer(), TAG_TREE_COUNT);
        msg_end();
    }
    if (sector) {
        msg_begin(4 * (static_cast<uint64_t>(sector_count + 1) * psect_realnodz + 2));
        if (sector_count)
            pack_sector_spy_trees();
        else
            msg_put_int(0);
        msg_send(parent_peer(), TAG_SPY);
        msg_end();
        return;
    }
    msg_begin(4 * (static_cast<uint64_t>(count) * static_cast<uint64_t>(whole_nodes) + 1));
    msg_put_int(count);
    if (count) msg_put_ints(trees.data(), count * whole_nodes);
    msg_send(parent_peer(), TAG_SPY);
    msg_end();
}

}  // namespace zem
