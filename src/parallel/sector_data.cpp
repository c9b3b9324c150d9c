// The master's sector data message: the sector the choosers set up (its packed data turned back
// into a matrix of cells and one settings record per field, the border terminals named, the
// maps to the whole tree) sent to one task, and the task's reading of what differs from the
// full form. No output but the progress of many sectors.
#include "parallel/sector_data.h"
#include "consensus/consensus.h"
#include "data/data.h"
#include "data/name_store.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/job_data.h"
#include "parallel/pzem.h"
#include "parallel/begin_parse.h"
#include "search/constraint_state.h"
#include "search/sector_maps.h"
#include "search/sectors.h"
#include "search/slave_sectors.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstring>

namespace zem {

int sector_value = 0, pzem_dss_center = 0, pzem_dss_diameter = 0, num_partial_sectors = 0;
int num_sects_to_send = 0, num_sects_sent = 0;

double psect_initial_score = 0;
int psect_realntax = 0, psect_realnt = 0, psect_realhinod = 0, psect_realnodz = 0;
int psect_zert_to = 0, psect_backtrack_limit = 0;
std::vector<int32_t> psect_wholetree, psect_sectonod, psect_backfrompack, psect_backtrack_chart,
    psect_original_tree;
// The whole tree's homoplasy of each packed weighting set, as the master sent it.
static std::vector<double> psect_set_whole;

namespace {

// ---- The reduced characters ----------------------------------------------------------------

// A 16-bit slot that only pads an odd count of fields carries no character.
bool sector_pad_slot(int s) {
    if (nc16 % 2 && s == num_packed_chars + nc16) return true;
    if (ncsan16 % 2 && s == belowsan + ncsan16) return true;
    return false;
}

// The characters of the sector: the continuous ones, then one per field of the packed rows.
int sector_reduced_chars() {
    int n = num_cont;
    for (int s = 0; s < totnc; ++s)
        if (!sector_pad_slot(s)) ++n;
    return n;
}

// The narrowest cell that holds every field.
int sector_reduced_width() {
    if (nc32 || ncsan32 || num_cont) return 4;
    if (nc16 || ncsan16) return 2;
    return 1;
}

bool show_sector_progress() { return !inbground && report_status && num_sects_to_send > 4; }

// Fields 1 and 2 of a record (3 and 4 too with several concavities) under extended implied
// weighting.
void sector_put_weighting_code(int32_t code, double concavity, int32_t kept) {
    if (!(xdovodu_stat && dovodu)) return;
    msg_put_byte(code > XIW_CODE_FIXED_LOW && code < XIW_CODE_MEMBER_LOW ? 1 : 0);
    msg_put_int(code >= XIW_CODE_MEMBER_LOW ? xiw_set_of(code) : -1);
    if (!multik_is_on) return;
    msg_put_double(concavity);
    msg_put_int(kept);
}

// Cost rows of 8w entries: a Sankoff slot's own table (entries beyond it cost 1), or all 1.
void sector_put_cost_rows(const indcc_rec* slot, int states) {
    if (!allow_sankoff) return;
    std::vector<int32_t> row(static_cast<size_t>(states));
    for (int k = 0; k < states; ++k) {
        const int r = mpi ? k : states - 1 - k;
        for (int j = 0; j < states; ++j)
            row[static_cast<size_t>(j)] = slot && slot->costs && r < slot->cost_stride &&
                                                  j < slot->cost_stride
                                              ? slot->costs[r * slot->cost_stride + j]
                                              : 1;
        msg_put_ints(row.data(), states);
    }
}

void sector_put_cont_record(const contcode_rec& rec, int states) {
    sector_put_weighting_code(rec.set_code, rec.concavity, rec.min_steps + 1);
    msg_put_int(rec.weight);
    msg_put_int(1);
    msg_put_int(1);
    msg_put_byte(8);
    msg_put_byte(1);
    msg_put_double(static_cast<uint32_t>(rec.min_steps) / 1000.0);
    msg_put_byte(1);
    msg_put_byte(1);
    msg_put_byte(0);
    msg_put_byte(0);
    msg_put_byte(0);
    msg_put_byte(0);
    msg_put_int(rec.base_steps);
    msg_put_int(0);
    sector_put_cost_rows(nullptr, states);
}

void sector_put_slot_record(int s, int states) {
    const indcc_rec& rec = indcc[s];
    const bool sankoff = s >= belowsan;
    sector_put_weighting_code(rec.set_code, rec.concavity, rec.max_steps);
    msg_put_int(rec.weight);
    msg_put_int(1);
    msg_put_int(rec.set_code);
    msg_put_byte(1);
    msg_put_byte(0);
    msg_put_int(rec.min_steps);
    msg_put_byte(1);
    msg_put_byte(0);
    msg_put_byte(sankoff ? 1 : 0);
    if (sankoff) {
        // Every node's costs of the character's states, as the sector's packing left them.
        const int n = rec.states;
        const int k = sankoff_index_of_slot(s);
        msg_put_int(n);
        std::vector<int32_t> costs(static_cast<size_t>(n > 0 ? n : 1));
        for (int v = 0; v < hinod; ++v) {
            const int32_t* from =
                wkcostmat && wkcostmat[v].row[0] ? wkcostmat[v].row[0][k] : nullptr;
            for (int j = 0; j < n; ++j) costs[static_cast<size_t>(j)] = from ? from[j] : 0;
            msg_put_ints(costs.data(), n);
        }
    }
    msg_put_byte(0);
    msg_put_byte(rec.asymmetric);
    msg_put_byte(rec.ancestral);
    msg_put_int(rec.base_steps);
    msg_put_int(0);
    sector_put_cost_rows(sankoff ? &rec : nullptr, states);
}

}  // namespace

// ---- The writer's sections (called by pack_data_message) ----------------------------------

uint64_t sector_ram_figure() {
    if (user_ram == 2) return ramneeded;
    const int p = ntax > 0 ? (realnt * 100) / ntax : 100;
    uint64_t r = (ramneeded / static_cast<uint64_t>(p > 0 ? p : 1)) * 100;
    if (r < 3072) r = 3072;
    return r + 8;
}

void pack_sector_matrix() {
    const int chars = sector_reduced_chars();
    const int w = sector_reduced_width();
    msg_put_int(ntax);
    msg_put_int(chars);
    msg_put_int(w);
    use_disk_data = 0;
    msg_put_int(0);
    std::vector<uint32_t> cells(static_cast<size_t>(chars > 0 ? chars : 1));
    std::vector<uint16_t> cells2(cells.size());
    std::vector<uint8_t> cells1(cells.size());
    for (int t = 0; t < ntax; ++t) {
        int c = 0;
        for (int j = 0; j < num_cont; ++j) cells[static_cast<size_t>(c++)] = contmat[t].set[0][j];
        for (int s = 0; s < totnc; ++s)
            if (!sector_pad_slot(s)) cells[static_cast<size_t>(c++)] = packed_field(pem[t].set[0], s);
        if (w == 4) {
            msg_put(msg_field::int32, cells.data(), chars);
        } else if (w == 2) {
            for (int i = 0; i < chars; ++i)
                cells2[static_cast<size_t>(i)] = static_cast<uint16_t>(cells[static_cast<size_t>(i)]);
            msg_put(msg_field::int16, cells2.data(), chars);
        } else {
            for (int i = 0; i < chars; ++i)
                cells1[static_cast<size_t>(i)] = static_cast<uint8_t>(cells[static_cast<size_t>(i)]);
            msg_put(msg_field::byte, cells1.data(), chars);
        }
    }
    // Terminal 0 is the rest of the tree; a border terminal that is no taxon stands for the
    // subtree cut off below the node it names.
    char name[64];
    for (int i = 0; i < ntax; ++i) {
        const char* text = name;
        if (i == 0) {
            std::snprintf(name, sizeof name, "ROOT");
        } else {
            const int n = sectonod[i];
            if (n < realntax && backfrompack[n] < nt)
                text = taxname[backfrompack[n]];
            else
                std::snprintf(name, sizeof name, "HTU_%i", backfrompack[n]);
        }
        const int len = static_cast<int>(std::strlen(text));
        msg_put_int(len);
        msg_put_bytes(text, len);
    }
    // The maps that put the sector back.
    const int whole_taxa = ss_recurse_level ? nt : realnt;
    const int whole_nodes = 2 * realntax - 1;
    msg_put_int(realntax);
    msg_put_int(whole_taxa);
    msg_put_ints(wholetree, whole_nodes);
    msg_put_ints(sectonod, whole_nodes);
    msg_put_ints(backfrompack, 2 * whole_taxa);
    msg_put_int(zert_to);
    const int limit = sectsch_tracking_chart ? sectsch_tracking_limit : 0;
    msg_put_int(limit);
    msg_put_ints(sectsch_tracking_chart, limit);
    const int k = sectree[ntax];
    msg_put_int(k);
    msg_put_ints(sectree, k);
}

void pack_sector_set_values() {
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        const weight_set_rec& set = xdovodu_setlist[s];
        msg_put_double(sector_whole_set_homoplasy(s));
        msg_put_int(static_cast<int32_t>(set.n));
        msg_put_int(static_cast<int32_t>(set.m));
    }
}

void pack_sector_settings() {
    const int w = sector_reduced_width();
    const int states = 8 * w;
    maxstate = states;
    if (mpi)
        msg_put_uint(static_cast<uint32_t>(states));
    else
        msg_put_int(states);
    msg_put_int(0);  // no character names
    msg_put_int(types_read);
    msg_put_int(0);  // no blocks
    for (int j = 0; j < num_cont; ++j) sector_put_cont_record(contcodes[j], states);
    for (int s = 0; s < totnc; ++s)
        if (!sector_pad_slot(s)) sector_put_slot_record(s, states);
    maxstate = 8 * celldim;
    // The constraints: the sector's terminals' rows of the re-packed group matrices and its
    // share of a tree constraint, read as the full form's section.
    msg_put_int(use_constraints);
    msg_put_byte(static_cast<uint8_t>(do_constraints));
    if (!use_constraints) return;
    const int pos = use_matconstraints && cpempos ? cncpos : 0;
    const int neg = use_matconstraints && cpemneg ? cncneg : 0;
    const int tree = use_treeconstraints && hardconst ? 1 : 0;
    msg_put_int(16 * pos);
    msg_put_int(16 * neg);
    msg_put_int(tree);
    for (int t = 0; pos && t < ntax; ++t) msg_put_uints(cpempos[t].set[0], pos);
    for (int t = 0; neg && t < ntax; ++t) msg_put_uints(cpemneg[t].set[0], neg);
    if (tree) msg_put_ints(hardconst, hinod);
}

// ---- Sending -------------------------------------------------------------------------------

namespace {

void sector_progress() {
    if (show_sector_progress()) report_progress(num_sects_sent, num_sects_to_send, "Sending sectors");
    ++num_sects_sent;
}

int sector_keep_going() { return !check_master_interrupts(); }

// A sector job that cannot be sent is given up: its tasks, which wait for their data, are
// ended and its entry is free again.
void abandon_sector_job() {
    job_rec& job = mpi ? *mpi_curjob : *curjob;
    if (!mpi)
        for (int t = 0; t < job.tasks; ++t) pvmx_kill(job.tids[t]);
    job.active = 0;
    release_job(job);
    job.tasks = 0;
}

// A task that does not take its sector is named; the job goes on with the others.
void sector_not_taken(const job_rec& job, int task) {
    print_formatted("P-ZEM: task %i of job %s does not take its data (given up)", task, job.name);
    print_newline();
}

}  // namespace

void send_one_sector_to_task(int32_t task, double outside, double initial) {
    // A sector whose set-up was refused leaves the whole data in force, with no maps to
    // put it back; a task cannot read a data set of fewer than four taxa. Either would leave
    // the task waiting for data it can use.
    if (!slave_sector_set_up || ntax < 4) {
        const int taxa = slave_sector_set_up ? ntax : -1;
        restore_after_slave_sector();
        abandon_sector_job();
        if (taxa < 0) error_exit("P-ZEM: the sector could not be set up as reduced data (not sent)");
        error_printf("P-ZEM: cannot send a sector of %i taxa (4 at least)", taxa);
    }
    if (mpi) {
        mpi_send_sector_to_task(task, outside, initial);
        return;
    }
    job_rec& job = *curjob;
    if (task < 0 || task >= job.tasks) return;
    sector_progress();
    sector_message_args args{task, outside, initial};
    msg_begin();
    pack_data_message(&args);
    msg_send(task_peer(job, task), TAG_JOB_DATA);
    msg_end();
    msg_begin();
    pack_task_setup(task);
    msg_send(task_peer(job, task), TAG_SETUP);
    msg_end();
}

void mpi_send_sector_to_task(int32_t task, double outside, double initial) {
    job_rec& job = *mpi_curjob;
    if (task < 0 || task >= job.tasks) return;
    sector_progress();
    msg_peer to = task_peer(job, task);
    msg_begin(8);
    msg_put_ulong(sector_ram_figure());
    bool lost = msg_send(to, TAG_NAME_OR_RAM, giveuptime, sector_keep_going) != 0;
    msg_end();
    if (lost) {
        sector_not_taken(job, task);
        return;
    }
    sector_message_args args{task, outside, initial};
    msg_begin(0);
    pack_data_message(&args);
    lost = msg_send(to, TAG_JOB_DATA, giveuptime, sector_keep_going) != 0;
    msg_end();
    if (!lost) {
        msg_begin(24 + 5 * static_cast<uint64_t>(hinod) + 4 * 10);
        pack_task_setup(task);
        lost = msg_send(to, TAG_SETUP, giveuptime, sector_keep_going) != 0;
        msg_end();
    }
    if (lost) sector_not_taken(job, task);
}

void send_sectors_to_job() {
    send_sector_to_task = send_one_sector_to_task;
    seed_random();
    num_sects_to_send = numjobs;
    num_sects_sent = 0;
    ntax = 0;
    for (int t = 0; t < nt; ++t)
        if (taxact[t]) ++ntax;
    hinod = 2 * ntax - 1;
    const std::vector<int>& first = treesintask.empty() ? std::vector<int>() : treesintask[0];
    if (first.empty()) error_exit("P-ZEM: no tree to take sectors from");
    int32_t* tree = mem_tree[first[0]];
    switch (select_sectors) {
    case 1:
        if (treepoolzero == 1) {
            select_rss_sector_for_slave(tree, numjobs, -1, sector_value);
        } else {
            for (int i = 0; i < numjobs && i < static_cast<int>(treesintask.size()); ++i) {
                const std::vector<int>& own = treesintask[static_cast<size_t>(i)];
                if (own.empty()) continue;
                const int pick = own[static_cast<size_t>(std::rand()) % own.size()];
                select_rss_sector_for_slave(mem_tree[pick], 1, i, sector_value);
            }
        }
        break;
    case 8:
        select_dss_sector_for_slave(tree, pzem_dss_center, pzem_dss_diameter);
        break;
    case 4:
        select_css_sector_for_slave(tree, sector_value);
        break;
    default:
        select_xss_sector_for_slave(tree, sectorlist  ? original_numjobs
                                          : xss_addroot ? sector_value
                                                        : numjobs);
        break;
    }
    if (show_sector_progress()) clear_progress_line();
}

// ---- The task's side -------------------------------------------------------------------------

namespace {

void sector_get_sized(std::vector<int32_t>& into, int n) {
    into.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
    msg_get_ints(into.data(), n);
}

}  // namespace

void unpack_sector_maps() {
    psect_realntax = msg_get_int();
    psect_realnt = msg_get_int();
    if (psect_realntax < nt || psect_realnt < psect_realntax ||
        static_cast<int64_t>(psect_realnt) * 16 > msg_bytes_left())
        msg_damaged();
    psect_realhinod = 2 * psect_realntax - 1;
    psect_realnodz = 2 * psect_realnt - 1;
    sector_get_sized(psect_wholetree, psect_realhinod);
    sector_get_sized(psect_sectonod, psect_realhinod);
    sector_get_sized(psect_backfrompack, 2 * psect_realnt);
    psect_zert_to = msg_get_int();
    psect_backtrack_limit = msg_get_length(2 * psect_realnt + 1);
    sector_get_sized(psect_backtrack_chart, psect_backtrack_limit);
    const int k = msg_get_length(2 * nt);
    sector_get_sized(psect_original_tree, k);
    // Every node number the grafting follows must lie inside the whole tree.
    if (psect_zert_to < 0 || psect_zert_to >= psect_realhinod) msg_damaged();
    cost_matrix = ram_low_array_zero<uint32_t*>(static_cast<uint64_t>(nc) + 1);
}

void unpack_sector_set_values(int sets) {
    psect_set_whole.assign(static_cast<size_t>(sets), 0.0);
    if (sets > 0)
        xdovodu_setlist = ram_low_array_zero<weight_set_rec>(static_cast<uint64_t>(nc) + sets + 1);
    for (int s = 0; s < sets; ++s) {
        psect_set_whole[static_cast<size_t>(s)] = msg_get_double();
        weight_set_rec& set = xdovodu_setlist[s];
        set.n = static_cast<uint32_t>(msg_get_int());
        set.m = static_cast<uint32_t>(msg_get_int());
        set.base_sector = set.sector_keep = 0.0;
    }
}

void unpack_sector_char_records() {
    msg_get_int();  // names: none follow
    types_read = msg_get_int();
    nblocks = msg_get_int();
    if (nblocks != 0) msg_damaged();
    bool node_costs = false;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        cc.stale = 1;
        unpack_char_weighting(c);
        cc.weight = static_cast<uint32_t>(msg_get_int());
        cc.saved_weight = static_cast<uint32_t>(msg_get_int());
        // A weighting code stands where a Sankoff slot has no least cost of its own.
        const uint32_t least = static_cast<uint32_t>(msg_get_int());
        cc.least_cost = least > 0 && least < static_cast<uint32_t>(XIW_CODE_FIXED_LOW) ? least : 1;
        uint8_t b[2];
        msg_get_bytes(b, 2);
        cc.type = b[0];
        cc.continuous = b[1];
        if (cc.continuous)
            cc.cont_min = msg_get_double();
        else
            cc.min_steps = msg_get_int();
        uint8_t f[3];
        msg_get_bytes(f, 3);
        cc.active = cc.weight ? f[0] : 0;
        cc.additive = f[1];
        cc.sankoff = f[2];
        if (cc.sankoff) {
            const int n = msg_get_length(maxstate);
            cc.num_states = static_cast<uint32_t>(n);
            uint32_t* table = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz) * maxstate);
            std::vector<int32_t> row(static_cast<size_t>(n > 0 ? n : 1));
            for (int v = 0; v < nodz; ++v) {
                msg_get_ints(row.data(), n);
                for (int j = 0; j < maxstate; ++j)
                    table[static_cast<int64_t>(v) * maxstate + j] =
                        j < n ? static_cast<uint32_t>(row[static_cast<size_t>(j)]) : impossible_cost;
            }
            cost_matrix[c] = table;
            node_costs = true;
        }
        uint8_t g[3];
        msg_get_bytes(g, 3);
        cc.state_tree = g[0];
        cc.asymmetric = g[1];
        cc.ancestral = g[2];
        cc.internal_steps = static_cast<uint32_t>(msg_get_int());
        if (cc.continuous) cc.cont_max = cc.internal_steps / 1000.0;
        cc.block = static_cast<uint32_t>(msg_get_int());
        unpack_cost_rows(cc);
    }
    if (node_costs) {
        // Empty name tables, so that the cost tables stay under the names' lock.
        char** names = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
        char*** states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
        finish_name_store(names, states, nullptr);
    }
}

void sector_slave_after_setup() {
    if (!(xdovodu_stat && dovodu) || trees_in_mem < 1) return;
    // The sets' homoplasy outside the sector: the whole tree's less what the sector shows.
    const double whole = redscore_diff;
    prepare_optimization();
    full_tree_score(mem_tree[0]);
    for (int s = 0; s < xdovodu_numpacksets && s < static_cast<int>(psect_set_whole.size()); ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        set.base_sector = set.sector_keep = psect_set_whole[static_cast<size_t>(s)] - set.h;
    }
    redscore_diff = whole - full_tree_score(mem_tree[0]);
}

}  // namespace zem
