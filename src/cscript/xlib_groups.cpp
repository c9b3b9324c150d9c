// The script library's questions about groups of taxa, characters, trees and hosts: whether a
// member is in a group given by name or number, how many taxa or trees a group holds, and
// whether a tree group is defined. Nothing here changes a group.
#include "cscript/xlib_trees.h"
#include "data/data.h"
#include "data/groups.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/names.h"
#include "parallel/parallel.h"
#include "parallel/pzem.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

namespace {

constexpr int XLIB_GROUP_WORDS = 32;
constexpr int XLIB_MAX_HOSTS = 1000;

// isinagroup, isinxgroup, isintgroup and isinhgroup: member N in the group of that name, or
// (null name) in the group whose number follows.
int xlib_isin_group(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, char kind,
                    const char* word) {
    int extra[15];
    const int k = xlib_gather_ints(call, a, cls, nargs, 2, extra);
    if (kind == 'h') {
        xlib_record_call(call);
        require_parallel_mode("accessing \"isinhgroup\"");
    }
    const int n = static_cast<int>(a[0].i);
    const char* name = reinterpret_cast<const char*>(a[1].i);
    int members = 0, groups = XLIB_GROUP_WORDS;
    char** names = nullptr;
    switch (kind) {
    case 'a': members = datatag ? nt : 0, names = taxgroupname; break;
    case 'x': members = datatag ? nc : 0, names = chargroupname; break;
    case 't':
        members = trees_in_mem, names = treegroupname, groups = num_treegroups;
        break;
    default:
        members = numhosts < XLIB_MAX_HOSTS ? numhosts : XLIB_MAX_HOSTS;
        names = hostgroupname;
        break;
    }
    if (n < 0 || n >= members) cs_fail_node(call, "No %s number %i", word, n);
    int g = -1;
    if (name) {
        for (int i = 0; i < groups && names; ++i)
            if (names[i] && std::strcmp(names[i], name) == 0) {
                g = i;
                break;
            }
        if (g < 0) cs_fail_node(call, "No %s named %s", word, name);
    } else {
        if (!k) cs_fail_node(call, "if %s group name is NULL, then arg3 (group number) is mandatory", word);
        g = extra[0];
        if (g < 0 || g >= groups) cs_fail_node(call, "no %s group number %i", word, g);
    }
    switch (kind) {
    case 'a': return taxgroup ? (taxgroup[n] >> g) & 1u : 0;
    case 'x': return chargroup ? (chargroup[n] >> g) & 1u : 0;
    case 't': return treegroup ? tree_in_group(n, g) : 0;
    default: return hostgroup ? (hostgroup[n] >> g) & 1u : 0;
    }
}

}  // namespace

CS_XLIB(isinagroup) { r->i = xlib_isin_group(call, a, cls, nargs, 'a', "taxon"); }
CS_XLIB(isinxgroup) { r->i = xlib_isin_group(call, a, cls, nargs, 'x', "character"); }
CS_XLIB(isintgroup) { r->i = xlib_isin_group(call, a, cls, nargs, 't', "tree"); }
CS_XLIB(isinhgroup) { r->i = xlib_isin_group(call, a, cls, nargs, 'h', "host"); }

CS_XLIB(taxingp) {
    (void)call, (void)cls, (void)nargs;
    const uint32_t bit = static_cast<uint32_t>(a[0].i) & 31u;
    int n = 0;
    if (datatag && taxgroup)
        for (int t = 0; t < nt; ++t) n += (taxgroup[t] >> bit) & 1u;
    r->i = n;
}

CS_XLIB(treesingp) {
    (void)cls, (void)nargs;
    const int g = static_cast<int>(a[0].i);
    // A group past the rows of the tree groups would be read outside them.
    if (g < 0 || g >= treegroupcells * 32) cs_fail_node(call, "no %s group number %i", "tree", g);
    int n = 0;
    if (treegroup)
        for (int t = 0; t < trees_in_mem; ++t) n += tree_in_group(t, g);
    r->i = n;
}

CS_XLIB(havetgp) {
    (void)cls, (void)nargs;
    const char* name = reinterpret_cast<const char*>(a[0].i);
    if (!datatag) cs_fail_node(call, "Need to read data before referring to tree groups");
    if (cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    if (static_cast<int>(std::strlen(name)) >= Namesize - 1)
        cs_fail_node(call, "Name for tree group too long");
    r->i = 0;
    for (int g = 0; g < num_treegroups; ++g)
        if (tree_group_defined(g) && treegroupname[g] &&
            nocase_prefix_mismatch(name, treegroupname[g]) == 0) {
            r->i = 1;
            return;
        }
}

}  // namespace zem
