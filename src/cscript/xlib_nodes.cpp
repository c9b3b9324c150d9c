// The script library's node lists and marks: terminals below a node, immediate descendants,
// down-pass and up-pass lists, one terminal per descendant, the common node of a set of
// nodes or taxa, whether taxa form a group, and the nodes made only of (or holding some of)
// a set of taxa.
#include "cscript/xlib_trees.h"
#include "interp/arena.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"

namespace zem {

namespace {

int32_t* xlib_int_array(const cs_value& v, const cs_node* call) {
    auto* p = reinterpret_cast<int32_t*>(v.i);
    if (cs_null_address(p)) cs_fail_node(call, "NULL pointer dereference");
    return p;
}

// The values deslist and repspoly write for node n (lef/sis built): one for a terminal, else
// one per immediate descendant.
int xlib_descendants(int n) {
    if (n < nt) return 1;
    int k = 0;
    for (int c = lef[n]; c >= 0; c = sis[c]) ++k;
    return k;
}

// A node of tree t named in a list or as an argument: an absent terminal has no place in the
// tree and is refused as any other number that is not one of its nodes.
void xlib_check_listed_node(int t, int node, const cs_node* call) { xlib_check_node(t, node, call); }

}  // namespace

CS_XLIB(grouplist) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    xlib_check_node(t, n, call);
    int32_t* save = xlib_int_array(a[0], call);
    const int32_t* tree = mem_tree[t];
    auto below = [&](int i) {
        if (tree[i] == 0) return false;
        if (n == nt || i == n) return true;
        for (int x = tree[i]; x != nt; x = tree[x])
            if (x == n) return true;
        return false;
    };
    int k = 0;
    for (int i = 0; i < nt; ++i) k += below(i);
    xlib_check_room(call, 0, "grouplist", k, "terminals in the group");
    k = 0;
    for (int i = 0; i < nt; ++i)
        if (below(i)) save[k++] = i;
    xlib_set_listsize(k);
    r->i = k;
}

CS_XLIB(deslist) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    xlib_check_node(t, n, call);
    int32_t* save = xlib_int_array(a[0], call);
    xlib_record_call(call);
    xlib_child_lists(mem_tree[t]);
    xlib_check_room(call, 0, "deslist", xlib_descendants(n), "descendants");
    int k = 0;
    if (n < nt) save[k++] = n;
    else
        for (int c = lef[n]; c >= 0; c = sis[c]) save[k++] = c;
    xlib_set_listsize(k);
    r->i = k;
}

CS_XLIB(downlist) {
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 2, extra);
    int t = static_cast<int>(a[1].i);
    xlib_check_tree(t, call);
    int node = nt;
    if (k) {
        node = extra[0];
        if (node < nt) cs_fail_node(call, "Node %i is a terminal; downlist() uses internal nodes", node);
        xlib_check_node(t, node, call);
    }
    int32_t* save = xlib_int_array(a[0], call);
    xlib_record_call(call);
    int n = descendant_list(nodlist, mem_tree[t], nt, node);
    xlib_check_room(call, 0, "downlist", n, "nodes in the list");
    for (int i = 0; i < n; ++i) save[i] = nodlist[n - 1 - i];
    xlib_set_listsize(n);
    r->i = n;
}

CS_XLIB(uplist) {
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 2, extra);
    int t = static_cast<int>(a[1].i);
    xlib_check_tree(t, call);
    const int32_t* tree = mem_tree[t];
    int32_t* save;
    int n;
    if (k) {
        int node = extra[0];
        if (node < nt) cs_fail_node(call, "Node %i is a terminal; uplist() uses internal nodes", node);
        xlib_check_node(t, node, call);
        int bound = nt;
        if (k >= 2) {
            if (k > 2) cs_fail_node(call, "too many arguments");
            if (extra[1] > 1) cs_fail_node(call, "Wrong argument for uplist(): expected 0/1");
            if (extra[1] != 0) bound = 0;
        }
        save = xlib_int_array(a[0], call);
        xlib_record_call(call);
        n = descendant_list(nodlist, tree, bound, node);
        xlib_check_room(call, 0, "uplist", n, "nodes in the list");
        for (int i = 0; i < n; ++i) save[i] = nodlist[i];
    } else {
        save = xlib_int_array(a[0], call);
        xlib_record_call(call);
        int all = descendant_list(nodlist, tree, nt, nt);
        n = all - 1;
        xlib_check_room(call, 0, "uplist", n, "nodes in the list");
        for (int i = 0; i < n; ++i) save[i] = nodlist[i + 1];
    }
    xlib_set_listsize(n);
    r->i = n;
}

CS_XLIB(repspoly) {
    (void)cls, (void)nargs;
    int t = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    xlib_check_node(t, n, call);
    int32_t* save = xlib_int_array(a[0], call);
    int k = 0;
    if (n < nt) {
        save[k++] = n;
    } else {
        xlib_record_call(call);
        xlib_child_lists(mem_tree[t]);
        xlib_check_room(call, 0, "repspoly", xlib_descendants(n), "descendants");
        for (int c = lef[n]; c >= 0; c = sis[c]) {
            int rep = c;
            while (rep >= nt) rep = lef[rep];
            save[k++] = rep;
        }
    }
    xlib_set_listsize(k);
    r->i = k;
}

namespace {

// The nodes (or taxa) a comnod or ismono call names: a byte list (one argument) or numbers.
// Returns their count; nodes go to out (nodz entries).
int xlib_named_nodes(int t, const cs_value* a, const uint8_t* cls, int nargs, bool taxa,
                     int32_t* out, const cs_node* call) {
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 1, extra);
    if (k == 0) cs_fail_node(call, "too few arguments");
    xlib_check_tree(t, call);
    const int32_t* tree = mem_tree[t];
    int n = 0;
    if (k == 1) {
        const auto* list = reinterpret_cast<const signed char*>(a[1].i);
        if (!list) cs_fail_node(call, "List can't be NULL");
        // a single number where the list goes (a node or taxon alone) is no address
        if (cs_null_address(list))
            cs_fail_node(call, "%i is not a list: give an array, or two or more %s numbers",
                         static_cast<int>(a[1].i), taxa ? "taxon" : "node");
        const int top = taxa ? nt : xlib_node_count(tree);
        check_list_room(call, taxa ? "ismono" : "comnod", xlib_array_bytes(call->args[1]), top,
                        taxa ? "taxa" : "nodes in the tree");
        for (int i = 0; i < top; ++i) {
            if (list[i] <= 0) continue;
            xlib_check_listed_node(t, i, call);
            out[n++] = i;
        }
        return n;
    }
    for (int i = 0; i < k; ++i) {
        int v = extra[i];
        if (taxa) {
            xlib_check_taxon(v, call);
            bool seen = false;
            for (int j = 0; j < n && !seen; ++j) seen = out[j] == v;
            if (seen) continue;
        }
        xlib_check_listed_node(t, v, call);
        out[n++] = v;
    }
    return n;
}

int xlib_common_node(const int32_t* tree, const int32_t* nodes, int n) {
    for (int v = 0; v < nodz; ++v) anx[v] = tree[v];
    if (n == 0) return -1;
    int top = nodes[0];
    for (int i = 1; i < n; ++i) top = common_ancestor(top, nodes[i]);
    return top;
}

}  // namespace

CS_XLIB(comnod) {
    int t = static_cast<int>(a[0].i);
    char* mark = ram_low_mark();
    int32_t* nodes = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int n = xlib_named_nodes(t, a, cls, nargs, false, nodes, call);
    r->i = xlib_common_node(mem_tree[t], nodes, n);
    ram_release_low(mark);
}

CS_XLIB(ismono) {
    int t = static_cast<int>(a[0].i);
    char* mark = ram_low_mark();
    int32_t* nodes = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int n = xlib_named_nodes(t, a, cls, nargs, true, nodes, call);
    const int32_t* tree = mem_tree[t];
    int top = xlib_common_node(tree, nodes, n);
    int result = 0;
    if (n > 0) {
        terminals_below(tree, nodlist);
        result = nodlist[top] == n ? top : 0;
    }
    ram_release_low(mark);
    r->i = result;
}

namespace {

// withonly (all) and withsome (any): marks of the terminals from the list, then of every
// internal node from those of its immediate descendants.
void xlib_mark_nodes(const cs_value* a, bool all, const cs_node* call) {
    int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    const auto* list = reinterpret_cast<const int32_t*>(a[1].i);
    int32_t* out = reinterpret_cast<int32_t*>(a[2].i);
    if (cs_null_address(list) || cs_null_address(out)) cs_fail_node(call, "NULL pointer dereference");
    const int32_t* tree = mem_tree[t];
    const char* fn = all ? "withonly" : "withsome";
    xlib_check_room(call, 1, fn, nt, "taxa");
    xlib_check_room(call, 2, fn, xlib_node_count(tree), "nodes in the tree");
    char* mark = ram_low_mark();
    int32_t* marks = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int n = postorder_nodes(order, tree);
    for (int i = 0; i < nt; ++i) marks[i] = list[i] > 0;
    for (int i = n - 1; i >= 0; --i) {
        int v = order[i], m = all ? 1 : 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) m = all ? (m && marks[c]) : (m || marks[c]);
        marks[v] = m;
    }
    int count = xlib_node_count(tree);
    for (int v = 0; v < count; ++v) out[v] = marks[v];
    ram_release_low(mark);
}

}  // namespace

CS_XLIB(withonly) {
    (void)cls, (void)nargs, (void)r;
    xlib_mark_nodes(a, true, call);
}

CS_XLIB(withsome) {
    (void)cls, (void)nargs, (void)r;
    xlib_mark_nodes(a, false, call);
}

}  // namespace zem
