// The script library's questions about one tree or node (sizes, ancestors, sisters, counts,
// distances, equality, constraints, the number of trees), the moves of whole trees between a
// script and the tree buffer, and the checks and callbacks that all its tree functions share.
#include "cscript/xlib_trees.h"
#include "consensus/consensus.h"
#include "cscript/cs_compile.h"
#include "cscript/cscript_state.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "macro/iterators/iterators.h"
#include "macro/macro_store.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace zem {

// ---- shared checks ----

void xlib_check_data(const cs_node* call) {
    if (!datatag) cs_fail_node(call, "No data file has been read!");
}

void xlib_check_tree(int tree, const cs_node* call) {
    // The empty buffer is refused first, because the range in the next message would otherwise
    // read 0 to -1.
    if (trees_in_mem == 0) cs_fail_node(call, "no trees in memory");
    if (tree < 0 || tree >= trees_in_mem)
        cs_fail_node(call, "wrong tree number (expected %i-%i)", 0, trees_in_mem - 1);
}

void xlib_check_node(int tree, int node, const cs_node* call) {
    // The tree number has to pass before mem_tree is indexed with it.
    xlib_check_tree(tree, call);
    const int32_t* t = mem_tree[tree];
    // An ancestor entry of 0 marks a node that is not in the tree. The root, numbered nt, is
    // exempt from that test because its entry is not an ancestor. The range test comes first, so
    // t[node] is read only for a node below the tree's node count.
    if (node < 0 || node >= xlib_node_count(t) || (node != nt && t[node] == 0))
        cs_fail_node(call, "no node %i in tree %i", node, tree);
}

void xlib_check_taxon(int taxon, const cs_node* call) {
    xlib_check_data(call);
    if (taxon < 0 || taxon >= nt) cs_fail_node(call, "wrong taxon number (expected %i-%i)", 0, nt - 1);
}

int xlib_gather_ints(const cs_node* call, const cs_value* a, const uint8_t* cls, int nargs,
                     int from, int* out) {
    // The caller's array needs room for 15 values. The limit is tested before each store, so a
    // sixteenth argument ends in the error and is not written.
    int n = 0;
    for (int i = from; i < nargs; ++i) {
        if (n == 15) {
            xlib_record_call(call);
            error_exit("Sorry, cannot pass that many arguments to function");
        }
        // The class of the argument tells which member of the value to read. A double loses its
        // fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
        out[n++] = cls[i] == ClsD ? static_cast<int>(a[i].d) : static_cast<int>(a[i].i);
    }
    return n;
}

void xlib_check_room(const cs_node* call, int arg, const char* fn, int need, const char* what) {
    check_list_room(call, fn, xlib_array_room(call->args[arg]), need, what);
}

void xlib_child_lists(const int32_t* tree) { travel_child_lists(tree); }

void xlib_set_listsize(int n) {
    // The two copies of the list size are set together so that they agree.
    listsize = n;
    dP_listsize = n;
}

// ---- long iterations ----

void xlib_iteration_step(const cs_node* call) {
    // The countdown is static, so it is shared by all callers and carries over from one iteration
    // to the next. The call is recorded and interrupts are polled on every LOOP_POLL_PASSES-th
    // step; the steps between cost only a decrement.
    static int steps_to_poll = LOOP_POLL_PASSES;
    if (--steps_to_poll > 0) return;
    steps_to_poll = LOOP_POLL_PASSES;
    xlib_record_call(call);
    cscript_poll_interrupts();
}

// ---- callbacks ----

namespace {

// The globals defined below are bound to the addresses of these cells, so the cells need static
// storage. All callbacks that cannot take their arguments in place share them.
int32_t xlib_callback_cells[3];

// The hidden globals a callback reads its arguments from when they cannot be set in place.
void xlib_define_callback_cells(cs_interp* st) {
    static const char* names[3] = {"__xlib_cb0", "__xlib_cb1", "__xlib_cb2"};
    // A name the state already knows is skipped, so this can be called for each callback that
    // needs the cells.
    for (int i = 0; i < 3; ++i)
        if (!cs_lookup_global(st, cs_intern(st, names[i])))
            cs_define_global(st, names[i], st->t_int,
                             reinterpret_cast<char*>(&xlib_callback_cells[i]), 0);
}

// Turns the text of one call into an expression statement that can be run repeatedly, and hands
// back through frame the frame size that running it requires.
cs_stmt* xlib_compile_call(cs_interp* st, const std::string& text, int* frame) {
    // kept for the rest of the run (also when compiled inside another callback's statement)
    ++cs_functions_compiled;
    cs_text* tx = cs_tokenize(st, cs_intern(st, "CallerFunction"), text.data(), text.size());
    // The statement keeps a pointer to this pool entry, so the entry must stay in place for as
    // long as the statement can run.
    st->src_pool.push_back({tx->file, tx->source.c_str()});
    cs_comp c{};
    c.st = st;
    c.tx = tx;
    c.src = &st->src_pool.back();
    c.top_level = 1;
    cs_node* e = cs_parse_expression(c);
    auto* s = static_cast<cs_stmt*>(cs_arena(st, sizeof(cs_stmt)));
    // The arena memory is cleared first, so the fields not assigned below start as zero or null.
    std::memset(static_cast<void*>(s), 0, sizeof(cs_stmt));
    s->kind = SkExpr;
    s->e = e;
    s->src = c.src;
    s->line = e ? e->line : 1;
    *frame = c.frame_size;
    return s;
}

}  // namespace

// Only checks and stores the request. Compiling waits for the first xlib_callback_run, which has
// the argument values to put in the text.
void xlib_callback_start(xlib_callback_rec& cb, const char* name, int nargs, const cs_node* call) {
    if (!name) cs_fail_node(call, "Name of user function to call can't be NULL");
    // A name of 63 characters is the longest accepted; with its terminator it takes 64 bytes,
    // which is what the copy below relies on.
    if (std::strlen(name) > 63)
        cs_fail_node(call, "Name of function too long; please redefine within 64 characters");
    std::strcpy(cb.name, name);
    cb.nargs = nargs;
    cb.at = call;
    // A null statement is what makes the first run look in the cache and, failing that, compile.
    cb.stmt = nullptr;
    cb.cells = nullptr;
}

namespace {

// The calls compiled in this run, by name and number of arguments: a script that starts an
// iterator in a loop compiles its callback once. A new run (whose state lacks the marker)
// starts afresh.
std::unordered_map<std::string, xlib_callback_rec> xlib_compiled_callbacks;

bool xlib_cached_callback(cs_interp* st, xlib_callback_rec& cb) {
    // The marker is a global of the interpreter state itself. If it is absent, the cached
    // statements were compiled for another state, so they are dropped and the marker is defined
    // for the lookups that follow.
    const char* marker = cs_intern(st, "__xlib_callbacks");
    if (!cs_lookup_global(st, marker)) {
        xlib_compiled_callbacks.clear();
        static int32_t none = 0;
        cs_define_global(st, marker, st->t_int, reinterpret_cast<char*>(&none), 0);
        return false;
    }
    // The key is the name followed by one digit for the number of arguments: f called with 3
    // arguments is stored as f3. As the count takes exactly one character, two different pairs
    // cannot give the same key.
    auto it = xlib_compiled_callbacks.find(std::string(cb.name) + char('0' + cb.nargs));
    if (it == xlib_compiled_callbacks.end()) return false;
    // Copying the cached record replaces every field, including the call it was first made for.
    // The present call is kept aside and put back, so that errors and polls refer to the iterator
    // running now.
    const cs_node* at = cb.at;
    cb = it->second;
    cb.at = at;
    return true;
}

}  // namespace

// Runs the user function once with the given values and returns what it left in return_val_hook.
// The statement is compiled at most once per name and argument count in a run; later calls only
// change the values it reads. With nargs of 1, a1 and a2 are ignored.
int xlib_callback_run(xlib_callback_rec& cb, int a0, int a1, int a2) {
    xlib_iteration_step(cb.at);
    cs_interp* st = pc_for_exit_func;
    const int values[3] = {a0, a1, a2};
    if (!cb.stmt && !xlib_cached_callback(st, cb)) {
        // compiled at the first call, from the text of that call
        char text[256];
        // A count other than 1 is written with three arguments. The longest text, a 63-character
        // name and three 11-character integers, stays well within the 256 bytes.
        if (cb.nargs == 1) std::snprintf(text, sizeof text, "%s(%i);", cb.name, a0);
        else std::snprintf(text, sizeof text, "%s(%i,%i,%i);", cb.name, a0, a1, a2);
        int frame = 0;
        cb.stmt = xlib_compile_call(st, text, &frame);
        cs_node* e = cb.stmt->e;
        // Arguments can be set in place only if the text became a call with the expected number of
        // arguments, each of them a plain constant node. Anything else, such as an argument that
        // is an expression, goes through the global cells.
        bool in_place = e && (e->op == OpCall || e->op == OpLibCall) && e->nargs == cb.nargs;
        for (int i = 0; in_place && i < cb.nargs; ++i) {
            cs_node* v = e->args[i];
            if (v->op == OpConstI || v->op == OpConstD) cb.argnode[i] = v;
            else in_place = false;
        }
        if (!in_place) {
            // a text that does not compile to a call fails as it stands when it runs
            if (e && e->op != OpFail) {
                // The second text names the global cells instead of constants, so the compiled
                // call reads whatever values the cells hold when it runs. The globals must exist
                // before this text is compiled.
                xlib_define_callback_cells(st);
                std::string t = std::string(cb.name) + "(__xlib_cb0";
                t += cb.nargs == 1 ? ");" : ",__xlib_cb1,__xlib_cb2);";
                cb.stmt = xlib_compile_call(st, t, &frame);
            }
            cb.cells = xlib_callback_cells;
        }
        cb.stmt->n = frame;  // the frame size travels with the statement
        // Stored only now, when the statement, its frame size and the argument nodes or cells are
        // all filled in, since a later lookup copies the record as it is.
        xlib_compiled_callbacks[std::string(cb.name) + char('0' + cb.nargs)] = cb;
    }
    // The values are written immediately before each run, because records with the same name and
    // count share one statement, and all records that use cells share the same three.
    if (cb.cells) {
        for (int i = 0; i < cb.nargs; ++i) cb.cells[i] = values[i];
    } else {
        for (int i = 0; i < cb.nargs; ++i) {
            cs_node* v = cb.argnode[i];
            // The constant keeps the type it was compiled with, so the value goes into the
            // matching member and is converted to double where the node holds one.
            if (v->op == OpConstI) v->k.i = values[i];
            else v->k.d = values[i];
        }
    }
    // a function that returns no value reads as 1, whatever an iterator it ran read last
    return_val_hook = 1;
    cs_run_toplevel(st, cb.stmt, cb.stmt->n);
    return return_val_hook;
}

// ---- tree structure and nodes ----

CS_XLIB(tsize) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    // With no taxa the answer is 0 and the tree is not walked.
    r->i = nt < 1 ? 0 : count_tree_terminals(mem_tree[t]);
}

CS_XLIB(nnodes) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    // Nodes are numbered from 0, so this is the highest node number. A binary tree of all 4 taxa
    // has terminals 0-3, root 4 and nodes 5-6: 7 nodes, and the result is 6.
    r->i = xlib_node_count(mem_tree[t]) - 1;
}

CS_XLIB(Nnodes) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    r->i = xlib_node_count(mem_tree[t]);
}

CS_XLIB(tnodes) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    // Leaves out the nt terminal numbers and the root, which gives the internal nodes other than
    // the root: 7 - 4 - 1 = 2 in a binary tree of 4 taxa.
    r->i = xlib_node_count(mem_tree[t]) - nt - 1;
}

CS_XLIB(anc) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_node(t, n, call);
    // The root has no ancestor; the node count is returned in its place.
    r->i = n == nt ? xlib_node_count(mem_tree[t]) : mem_tree[t][n];
}

CS_XLIB(firstdes) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_data(call);
    xlib_check_node(t, n, call);
    xlib_record_call(call);
    // This has to run before lef is read, as the lists are shared and may still describe another
    // tree.
    xlib_child_lists(mem_tree[t]);
    r->i = n < nt ? -1 : lef[n];
}

CS_XLIB(sister) {
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 2, extra);
    xlib_check_node(t, n, call);
    if (k > 1) cs_fail_node(call, "too many arguments");
    int as_poly = k ? extra[0] : 0;
    // The root has no sister, so the answer is -1 without building the lists.
    if (n == nt) {
        r->i = -1;
        return;
    }
    const int32_t* tree = mem_tree[t];
    xlib_record_call(call);
    xlib_child_lists(tree);
    // A tree is binary when its internal nodes, root included, are one fewer than its terminals: 7
    // - 4 = 3 against 4 - 1. The terminals are counted in the tree itself, so a tree that leaves
    // out some taxa is judged correctly.
    const bool binary = xlib_node_count(tree) - nt == count_tree_terminals(tree) - 1;
    int s = sis[n];
    // The last descendant of a node has no next sister. In a binary tree the answer wraps round to
    // the first descendant, so each of the two names the other. In a polytomy, or with a third
    // argument of 1, the negative value is returned and can end a loop over sisters.
    if (binary && as_poly != 1 && s < 0) s = lef[tree[n]];
    r->i = s;
}

namespace {

// nodfork and numdes: 0 for a terminal, else the entry of the node that the counting routine
// leaves in its per-node array.
void xlib_count_at_node(cs_node* call, const cs_value* a, cs_value* r,
                        void (*count)(const int32_t*, int32_t*), int32_t* counts) {
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_node(t, n, call);
    // Terminals are answered before the count, which leaves the shared array untouched for them.
    if (n < nt) {
        r->i = 0;
        return;
    }
    count(mem_tree[t], counts);
    r->i = counts[n];
}

}  // namespace

CS_XLIB(nodfork) {
    (void)cls, (void)nargs;
    xlib_count_at_node(call, a, r, children_count, nodfork);
}

CS_XLIB(numdes) {
    (void)cls, (void)nargs;
    // The counts go into nodlist, a shared work array, so whatever it held before is lost.
    xlib_count_at_node(call, a, r, terminals_below, nodlist);
}

CS_XLIB(getarep) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_data(call);
    xlib_check_node(t, n, call);
    xlib_record_call(call);
    // Following first descendants from the node ends at a terminal that represents its group. A
    // terminal is returned unchanged.
    anc_to_lefsis(mem_tree[t]);
    while (n >= nt) n = lef[n];
    r->i = n;
}

CS_XLIB(isanc) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n1 = static_cast<int>(a[1].i), n2 = static_cast<int>(a[2].i);
    xlib_check_node(t, n1, call);
    xlib_check_node(t, n2, call);
    const int32_t* tree = mem_tree[t];
    // The walk below stops on reaching the root without testing it, so the root as n1 is settled
    // here: it is an ancestor of every node. The walk starts at n2 itself, so a node also counts
    // as its own ancestor.
    int yes = n1 == nt;
    for (int x = n2; !yes && x != nt; x = tree[x])
        if (x == n1) yes = 1;
    r->i = yes;
}

CS_XLIB(isintree) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_data(call);
    xlib_check_tree(t, call);
    const int32_t* tree = mem_tree[t];
    // Unlike the checks above, a node number out of range gives 0 and no error. The root's entry
    // is the node count, so it passes the nonzero test.
    r->i = n >= 0 && n < xlib_node_count(tree) && tree[n] != 0;
}

CS_XLIB(distnode) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i), n1 = static_cast<int>(a[1].i), n2 = static_cast<int>(a[2].i);
    xlib_check_node(t, n1, call);
    xlib_check_node(t, n2, call);
    const int32_t* tree = mem_tree[t];
    // common_ancestor is given only the two nodes, so the tree is placed in the shared array anx
    // for it first.
    for (int v = 0; v < nodz; ++v) anx[v] = tree[v];
    int top = common_ancestor(n1, n2), d = 0;
    // The distance is the number of branches from each node up to the common ancestor, added
    // together: two sisters give 1 + 1 = 2.
    for (int x = n1; x != top; x = tree[x]) ++d;
    for (int x = n2; x != top; x = tree[x]) ++d;
    r->i = d;
}

CS_XLIB(eqtrees) {
    (void)cls, (void)nargs;
    int t1 = static_cast<int>(a[0].i), t2 = static_cast<int>(a[1].i);
    xlib_check_data(call);
    xlib_check_tree(t1, call);
    xlib_check_tree(t2, call);
    r->i = trees_equal(mem_tree[t1], mem_tree[t2]);
}

CS_XLIB(mono) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    xlib_record_call(call);
    r->i = tree_meets_constraints(mem_tree[t]);
}

CS_XLIB(numclads) {
    (void)cls, (void)nargs;
    int n = static_cast<int>(a[0].i);
    // The product for 150 taxa is near 10 to the power 301, still within the range of a double; a
    // few taxa more would overflow it.
    if (n >= 151) cs_fail_node(call, "Cannot calculate number of cladograms for more than 150 taxa!");
    double trees = 1;
    // Multiplies the odd numbers from 3 to 2n - 5, the number of unrooted binary trees: 3 for 4
    // taxa, 3 * 5 = 15 for 5. With 3 taxa or fewer the loop does not run and the result is 1.
    for (int odd = 3; odd <= 2 * n - 5; odd += 2) trees *= odd;
    r->d = trees;
}

// ---- whole trees ----

CS_XLIB(gettree) {
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 1, extra);
    int t;
    if (!k) {
        if (!trees_in_mem) cs_fail_node(call, "no trees in memory");
        // Without a tree number the last tree in the buffer is taken.
        t = trees_in_mem - 1;
    } else {
        t = extra[0];
    }
    if (!trees_in_mem && t >= -1) cs_fail_node(call, "no trees in memory");
    if (t >= trees_in_mem) cs_fail_node(call, "no tree number %i", t);
    const int32_t* source;
    // Two negative numbers name trees kept outside the buffer: -1 the constraint tree and -2 the
    // tag-tree. Each needs both its flag and its pointer to be set.
    if (t == -1) {
        if (!consttag || !constree) cs_fail_node(call, "no constraint tree");
        source = constree;
    } else if (t == -2) {
        if (!txtdatin || !txtr) cs_fail_node(call, "no tag-tree");
        source = txtr;
    } else if (t < 0) {
        cs_fail_node(call, "wrong tree number: %i", t);
    } else {
        source = mem_tree[t];
    }
    auto* save = reinterpret_cast<int32_t*>(a[0].i);
    if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    // All nodz entries are copied, whatever the size of the tree, so the script's array must hold
    // that many.
    xlib_check_room(call, 0, "gettree", nodz, "nodes");
    // The top bit of each entry is cleared, so the script sees plain node numbers. The root's
    // entry, returned below, is the node count.
    for (int v = 0; v < nodz; ++v) save[v] = source[v] & 0x7FFFFFFF;
    r->i = save[nt];
}

namespace {

// A script's ancestor vector, checked before it is stored.
void xlib_check_tree_vector(const int32_t* v, const cs_node* call) {
    if (!datatag) cs_fail_node(call, "must read data before setting trees!");
    // the vector is read up to the root's entry, then up to the node count that entry claims
    xlib_check_room(call, 0, "settree", nt + 1, "nodes up to the root");
    // The claimed node count may be read only after the check above has shown that the array
    // reaches the root's entry. It then bounds every other read.
    const int c = v[nt];
    if (c <= nt || c > nodz)
        cs_fail_node(call, "wrong tree --ancestor of Ntax (=%i) must be %i-%i", nt, nt + 1, nodz - 1);
    xlib_check_room(call, 0, "settree", c, "nodes in the tree");
    for (int i = 0; i < c; ++i) {
        if (i == nt) continue;
        int anc = v[i];
        if (i < nt) {
            // A terminal may have 0, which leaves it out of the tree; any other ancestor must be
            // an internal node below the claimed count. Internal nodes have no such exception.
            if (anc != 0 && (anc < nt || anc >= c))
                cs_fail_node(call,
                             "wrong tree --ancestor of terminal %i\n     (=%s) must be %i-%i (0 to "
                             "exclude from tree)",
                             i, taxname && taxname[i] ? taxname[i] : "", nt, c - 1);
        } else if (anc < nt || anc >= c) {
            cs_fail_node(call, "wrong tree --ancestor of node %i must be %i-%i", i, nt, c - 1);
        }
    }
    // nodlist serves as a set of counters of direct descendants. The loop above has already
    // limited each ancestor to nt through c - 1, so the increments stay within the cleared part.
    for (int i = nt; i < nodz; ++i) nodlist[i] = 0;
    for (int i = 0; i < c; ++i)
        if (i != nt && v[i] != 0) ++nodlist[v[i]];
    for (int i = nt; i < c; ++i)
        if (nodlist[i] < 2)
            cs_fail_node(call, "wrong tree --node %i has %i descendants (minimum is 2)", i, nodlist[i]);
    // Every internal node must lead to the root: a cycle among internal nodes would leave the
    // buffer with a tree no routine can walk.
    for (int i = nt + 1; i < c; ++i) {
        // A path to the root cannot be longer than the c nodes of the tree, so more steps than
        // that prove a cycle. With 5 and 6 as each other's ancestor, the walk alternates between
        // them until the limit stops it. Terminals need no walk, as their ancestors are all tested
        // here.
        int x = i, steps = 0;
        while (x != nt) {
            if (++steps > c) cs_fail_node(call, "wrong tree --node %i is part of a cycle of ancestors", i);
            x = v[x];
        }
    }
}

}  // namespace

CS_XLIB(settree) {
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 1, extra);
    const auto* source = reinterpret_cast<const int32_t*>(a[0].i);
    if (cs_null_address(source)) cs_fail_node(call, "NULL pointer dereference");
    // The vector is checked in full before a slot is added or a tree overwritten, so a rejected
    // vector leaves the tree buffer as it was.
    xlib_check_tree_vector(source, call);
    int t;
    if (k) {
        t = extra[0];
        if (t < 0) cs_fail_node(call, "invalid tree number: %i", t);
        if (t >= trees_in_mem) cs_fail_node(call, "no tree number %i", t);
    } else {
        if (trees_in_mem >= maxtrees) cs_fail_node(call, "can't add trees to tree-buffer");
        // a new slot belongs to no tree group, whatever the tree last held there belonged to
        t = add_tree_slot(nullptr, 0);
        // The first variable holds the number of trees, the second the index of the last one,
        // which is the tree just added.
        dP_Ntrees = trees_in_mem;
        dP_trees_in_mem = trees_in_mem - 1;
    }
    int32_t* target = mem_tree[t];
    // Only the entries below the node count were checked, and the script's array may end there, so
    // the rest of the stored tree is filled with zeros.
    for (int v = 0; v < nodz; ++v) target[v] = v < source[nt] ? source[v] : 0;
    xlib_record_call(call);
    renumber_tree_with_values(target, nullptr);
    r->i = 1;
}

CS_XLIB(tagtree) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    char text[64];
    std::snprintf(text, sizeof text - 2, "ttag-;ttag*%i;", t);
    // The destructor restores silent on return, and also if an exception leaves the function.
    struct silent_rec {
        unsigned char was = silent;
        ~silent_rec() { silent = was; }
    } quiet;
    silent = 7;
    // The position of the script's call is passed on with the commands. The record is static, so
    // its address remains valid after this function returns; each call overwrites it.
    static cscript_parse_state_rec at;
    at = {call->src->file, call->src->source, call->line, call->col};
    run_script_commands(text, &at);
    // Each message is emptied by putting the terminator in its first character, while its buffer
    // remains allocated.
    if (txtrmsg)
        for (int v = 0; v < nodz; ++v)
            if (txtrmsg[v]) txtrmsg[v][0] = 0;
    r->i = 1;
}

}  // namespace zem
