// "taxonomy !": how one stored tree departs from the taxonomy, in words. For every selected
// category: monophyletic, or where the taxa removed from its closest group went and which
// foreign taxa got in (on a parsimony reconstruction of membership that favours members), or,
// with "!!", where the members of a category without a group sit.
#include "taxonomy/taxonomy.h"
#include "taxonomy/taxonomy_work.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

namespace {

// The working arrays of one description: the tree's shape and the matches of all categories.
struct verbose_work {
    // Parent links borrowed from the stored tree, not copied. A terminal whose entry is 0 is not
    // in this tree, which is why the loops over terminals test it first.
    const int32_t* tree = nullptr;
    // first gives a node's first child and next the following sister; -1 ends the chain.
    std::vector<int32_t> first, next;  // children of the tree
    std::vector<int32_t> pre;          // internal nodes, root first, in preorder
    // Several categories can match one node. If 210 and then 214 both land on node 150, cat_of
    // holds 214 and first_cat holds 210; 0 means no category.
    std::vector<int32_t> cat_of, first_cat;  // per tree node: last and first category there
    std::vector<int32_t> match, added, subtr;  // per taxonomy node
    std::vector<uint8_t> state;        // 1 non-member, 2 member, 3 both, bit 4 near tie
    // mark holds bit flags whose meaning is set afresh by each description; depth counts steps
    // from the root; below counts the terminals under a node.
    std::vector<int32_t> mark, depth, below;
    std::vector<uint8_t> with;         // per taxonomy node: 1 named, 2 "some"
    int items = 0;                     // of the current "%s, " list
};

// The root nt is where climbs end, so callers test for it before asking for a parent.
int vb_parent(const verbose_work& w, int v) { return w.tree[v]; }

// Visits the children in list order. Terminals return at once, so walks can pass any node without
// testing it first.
template <class F> void vb_children(const verbose_work& w, int v, F f) {
    if (v < nt) return;
    for (int c = w.first[static_cast<size_t>(v)]; c >= 0; c = w.next[static_cast<size_t>(c)]) f(c);
}

// The counter goes up before the test, so the line breaks ahead of items 6, 12 and so on: the
// first line holds five items and later ones six. Whoever starts a new list has to reset items to
// 0.
void vb_item(verbose_work& w, const char* text) {
    if (++w.items % 6 == 0) print_strings("\n         ");
    print_strings(text, ", ");
}

// Membership states over the tree (the terminals' states given): down pass, then up pass.
void taxonomy_membership_states(verbose_work& w, int special, int mode) {
    // Reverse preorder reaches children before their parent, so the states read here are already
    // settled for this pass.
    for (auto it = w.pre.rbegin(); it != w.pre.rend(); ++it) {
        int v = *it;
        int a = 0, b = 0, kids = 0;
        bool forced = false;
        vb_children(w, v, [&](int c) {
            ++kids;
            // The parent of special takes the state given in mode, whatever its children say. Mode
            // 0 turns this off.
            if (mode && c == special) forced = true;
            int s = w.state[static_cast<size_t>(c)];
            // a counts children that can only be members and b those that can only be non-members.
            // A child with state 3 or 7 is open and adds to neither.
            if (!(s & 1)) ++a;
            if (!(s & 2)) ++b;
        });
        uint8_t s;
        if (!kids)
            s = 7;
        else if (forced)
            s = static_cast<uint8_t>(mode);
        else {
            // Majority rule with a margin. Children 2, 2, 1 give a=2, b=1 and state 6 (member,
            // near tie); children 2, 1 tie and give 7; children 1, 1 give a plain 1.
            s = a > b ? 2 : a == b ? 3 : 1;
            if (a - b >= -1 && a - b <= 1) s |= 4;
        }
        w.state[static_cast<size_t>(v)] = s;
    }
    uint8_t& root = w.state[static_cast<size_t>(nt)];
    // An undecided root is resolved as member, which is the first place where the reconstruction
    // favours membership.
    if (root & 2) root = 2;
    // Starts at 1 because the root is already settled. Preorder guarantees that the parent's final
    // state is there when a child reads it.
    for (size_t i = 1; i < w.pre.size(); ++i) {
        int v = w.pre[i];
        uint8_t s = w.state[static_cast<size_t>(v)];
        uint8_t p = w.state[static_cast<size_t>(vb_parent(w, v))];
        // A node that is clearly a member stays one. Otherwise it follows a member parent if it
        // was open or a near tie: state 5 (a=1, b=2) becomes 2 under a member parent and 1 under a
        // non-member, while a plain 1 stays 1 in both cases.
        w.state[static_cast<size_t>(v)] =
            (s & ~4) == 2 || ((p & 2) && (s & 6)) ? 2 : 1;
    }
}

// Spreads the terminals' marks and counts to the internal nodes. The caller must have set mark and
// below for the terminals in the tree beforehand.
void vb_depths_and_marks(verbose_work& w) {
    w.depth[static_cast<size_t>(nt)] = 0;
    // Depths go root first, since a child's depth is built on its parent's; the marks below need
    // the opposite order.
    for (int v : w.pre)
        vb_children(w, v, [&](int c) {
            w.depth[static_cast<size_t>(c)] = w.depth[static_cast<size_t>(v)] + 1;
        });
    for (auto it = w.pre.rbegin(); it != w.pre.rend(); ++it) {
        // Starting from all bits set and ANDing the children leaves a bit on a node only if all
        // terminals under it carry it. vb_climb relies on this to find the largest uniform clade.
        int v = *it, m = ~0, n = 0;
        vb_children(w, v, [&](int c) {
            m &= w.mark[static_cast<size_t>(c)];
            n += w.below[static_cast<size_t>(c)];
        });
        w.mark[static_cast<size_t>(v)] = m;
        w.below[static_cast<size_t>(v)] = n;
    }
}

// States 1 for every terminal in the tree, 2 for the members of category q; below counts.
void vb_member_states(verbose_work& w, int q) {
    std::fill(w.state.begin(), w.state.end(), 0);
    std::fill(w.below.begin(), w.below.end(), 0);
    for (int t = 0; t < nt; ++t) {
        // Terminals outside the tree keep state 0 and count 0.
        if (!w.tree[t]) continue;
        w.state[static_cast<size_t>(t)] = taxonomy_taxon_in_category(t, q) ? 2 : 1;
        w.below[static_cast<size_t>(t)] = 1;
    }
}

// Tells whether a lies strictly above q in the taxonomy. The climb starts at q's parent, so a == q
// gives false, and the root is compared before the loop gives up, so a == nt gives true.
bool vb_taxonomy_ancestor(int a, int q) {
    for (int v = taxonomy_tree[q]; ; v = taxonomy_tree[v]) {
        if (v == a) return true;
        if (v == nt) return false;
    }
}

// Takes the terminals of a reported clade out of the caller's loop, so that the clade is described
// once and not again for each of its taxa. Marks of internal nodes are left alone.
void vb_clear_marks_below(verbose_work& w, int x) {
    std::vector<int> stack{x};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (v < nt) w.mark[static_cast<size_t>(v)] = 0;
        vb_children(w, v, [&](int c) { stack.push_back(c); });
    }
}

// A node as a list item: its category, its taxon, or (otherwise) its children in turn.
void vb_item_replaced(verbose_work& w, int v) {
    // A category on the node stands for everything under it, so the recursion goes deeper only
    // through internal nodes without one.
    int k = w.cat_of[static_cast<size_t>(v)];
    if (k > 0)
        vb_item(w, taxonomy_names[k]);
    else if (v < nt)
        vb_item(w, taxon_name_out(v));
    else
        vb_children(w, v, [&](int c) { vb_item_replaced(w, c); });
}

// A category on a line of its own, with its taxa added and removed when it has any.
void vb_print_category_line(const verbose_work& w, int k) {
    print_strings("\n       ", taxonomy_names[k]);
    if (w.added[static_cast<size_t>(k)] || w.subtr[static_cast<size_t>(k)])
        print_formatted(" (+%i-%i)", w.added[static_cast<size_t>(k)], w.subtr[static_cast<size_t>(k)]);
}

// The contents of x, not descending into nodes with a category, last found first.
std::vector<int> vb_contents(verbose_work& w, int x) {
    std::vector<int> found, stack{x};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (v < nt || w.cat_of[static_cast<size_t>(v)] > 0) {
            found.push_back(v);
            continue;
        }
        vb_children(w, v, [&](int c) { stack.push_back(c); });
    }
    // The stack yields the last child first, so the list is turned round to restore tree order:
    // children A, B are found as B, A and returned as A, B.
    return std::vector<int>(found.rbegin(), found.rend());
}

// The walk below y that keeps to nodes whose state is keep: the walked nodes in preorder
// (their terminals' marks cleared), the others in the list inner.
std::vector<int> vb_walk(verbose_work& w, int y, int keep, std::vector<int>& inner) {
    std::vector<int> walked, stack{y};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        // The state of y itself is not tested; the caller has chosen it as the top of the group.
        walked.push_back(v);
        // Only walked terminals are cleared. Marked ones beneath a node in inner keep their mark
        // and are described later as groups of their own.
        if (v < nt) w.mark[static_cast<size_t>(v)] = 0;
        std::vector<int> kids;
        vb_children(w, v, [&](int c) { kids.push_back(c); });
        // Pushing in reverse makes the first child pop first, which gives the preorder that
        // vb_print_walked needs.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (w.state[static_cast<size_t>(*it)] != keep)
                inner.push_back(*it);
            else
                stack.push_back(*it);
        }
    }
    return walked;
}

// Prints the walked nodes not under a named one, with the caller's wording for categories
// (which says whether it named the node).
template <class F> void vb_print_walked(verbose_work& w, const std::vector<int>& walked, F cat) {
    std::vector<uint8_t> named(static_cast<size_t>(nodz), 0);
    for (int v : walked) {
        // The flag passes from parent to child, so one printed category silences its whole walked
        // subtree. walked[0] is exempt because its parent is not part of the walk.
        if (v != walked[0] && named[static_cast<size_t>(vb_parent(w, v))]) {
            named[static_cast<size_t>(v)] = 1;
            continue;
        }
        int k = w.cat_of[static_cast<size_t>(v)];
        if (k > 0) {
            // If the wording function returns false the node stays unnamed, and its descendants
            // get their own chance to be printed.
            if (cat(k)) named[static_cast<size_t>(v)] = 1;
        } else if (v < nt) {
            print_strings("\n       ", taxon_name_out(v));
        }
    }
}

// Lists the subtrees cut out of the walked group, by category name where they have one and
// otherwise by their parts.
void vb_paraphyletic_in_terms_of(verbose_work& w, const std::vector<int>& inner) {
    print_strings("\n       * Paraphyletic in terms of ");
    w.items = 0;
    for (int v : inner) vb_item_replaced(w, v);
}

// The "with" table from the sisters of y. aside_parent: the taxonomy category whose unnamed
// members are set aside (-1: none). Returns the terminals set aside.
std::vector<int> vb_mark_with(verbose_work& w, int y, int aside_parent) {
    // y must not be the root, since its sisters are reached through its parent.
    std::fill(w.with.begin(), w.with.end(), 0);
    std::vector<int> aside, stack;
    vb_children(w, vb_parent(w, y), [&](int c) {
        if (c != y) stack.push_back(c);
    });
    // Reversed so that the first sister is popped first; the terminals set aside then come out in
    // tree order.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        int k = w.cat_of[static_cast<size_t>(v)];
        if (k > 0) {
            w.with[static_cast<size_t>(k)] = 1;
        } else if (v >= nt) {
            std::vector<int> kids;
            vb_children(w, v, [&](int c) { kids.push_back(c); });
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
        } else if (taxonomy_node_named(v)) {
            // A terminal with a name of its own in the taxonomy is listed by itself. Otherwise it
            // shows up as "some" of the category directly above it, unless that category is
            // aside_parent.
            w.with[static_cast<size_t>(v)] = 1;
        } else if (taxonomy_tree[v] == aside_parent) {
            aside.push_back(v);
        } else {
            w.with[static_cast<size_t>(taxonomy_tree[v])] = 2;
        }
    }
    return aside;
}

// Prints the table in order of taxonomy number, not tree order, and returns how many names it
// printed so that the caller can fall back on something else at 0. The item counter is reset here
// and carries on into items the caller adds.
int vb_print_with(verbose_work& w, bool root_too, bool breaks) {
    print_strings("with ");
    int printed = 0;
    w.items = 0;
    // The root's entry in taxonomy_tree serves as the end of the node numbers, not as a parent.
    for (int v = 0; v < taxonomy_tree[nt]; ++v) {
        if (v == nt && !root_too) continue;
        uint8_t m = w.with[static_cast<size_t>(v)];
        if (!m) continue;
        ++printed;
        std::string text = m == 2 ? std::string("some ") + taxonomy_names[v] : taxonomy_names[v];
        if (breaks)
            vb_item(w, text.c_str());
        else
            print_strings(text.c_str(), ", ");
    }
    return printed;
}

// Climbs from a node while the parent's mark holds the bit.
int vb_climb(const verbose_work& w, int from, int bit) {
    // Returns the starting node itself when its parent lacks the bit.
    int x = from;
    while (x != nt && (w.mark[static_cast<size_t>(vb_parent(w, x))] & bit)) x = vb_parent(w, x);
    return x;
}

// Describes the members of q that lie outside its group g. Each round takes the first member not
// yet reported, widens it to a clade or a paraphyletic group, clears the marks of what it covers,
// and then says where that piece sits relative to g.
void vb_removed(verbose_work& w, int q, int g) {
    vb_member_states(w, q);
    std::fill(w.mark.begin(), w.mark.end(), 0);
    for (int t = 0; t < nt; ++t) {
        if (!w.tree[t]) continue;
        // Here bit 1 means member of q and bit 2 means inside g, so a mark of exactly 1 is a
        // removed taxon, while 3 is a member that stayed in the group.
        if (w.state[static_cast<size_t>(t)] == 2) w.mark[static_cast<size_t>(t)] = 1;
        for (int a = t; a != nt; a = vb_parent(w, a))
            if (a == g) {
                w.mark[static_cast<size_t>(t)] |= 2;
                break;
            }
    }
    // Forces the parent of g to member, so the reconstruction treats the surroundings of the group
    // as belonging to q.
    taxonomy_membership_states(w, g, 2);
    vb_depths_and_marks(w);
    bool header = false;
    for (int t = 0; t < nt; ++t) {
        if (!w.tree[t] || w.mark[static_cast<size_t>(t)] != 1) continue;
        if (!header)
            print_formatted("\n  Removed from %s (%i):", taxonomy_names[q],
                            w.subtr[static_cast<size_t>(q)]);
        header = true;
        int x = vb_climb(w, t, 1);
        // x is the largest clade made up of members alone. From there y climbs on through nodes
        // reconstructed as members; if it moves at all, the piece also contains non-members and is
        // paraphyletic.
        int y = x;
        while (y != nt && w.state[static_cast<size_t>(vb_parent(w, y))] == 2) y = vb_parent(w, y);
        if (y == x && x < nt) {
            print_strings("\n    ", taxon_name_out(x), " goes outside");
            w.mark[static_cast<size_t>(x)] = 0;
        } else if (y == x) {
            vb_clear_marks_below(w, x);
            print_formatted("\n    Clade of %i taxa goes outside:", w.below[static_cast<size_t>(x)]);
            for (int v : vb_contents(w, x)) {
                int k = w.cat_of[static_cast<size_t>(v)];
                print_strings("\n       ", k > 0 ? taxonomy_names[k] : taxon_name_out(v));
            }
        } else {
            std::vector<int> inner;
            std::vector<int> walked = vb_walk(w, y, 2, inner);
            print_formatted("\n    Paraphyletic group of %s:", taxonomy_names[q]);
            vb_print_walked(w, walked, [&](int k) {
                // The node may carry q itself or a category that contains q. Since the walk covers
                // only part of such a node, the wording is "most" or "various" and not the bare
                // name.
                if (k == q)
                    print_strings("\n       most ", taxonomy_names[q]);
                else if (vb_taxonomy_ancestor(k, q))
                    print_strings("\n       various ", taxonomy_names[q]);
                else
                    print_strings("\n       ", taxonomy_names[k]);
                return true;
            });
            vb_paraphyletic_in_terms_of(w, inner);
        }
        print_strings("\n       * Goes ");
        // L: the lowest common ancestor of y and g.
        int a = y, b = g;
        while (w.depth[static_cast<size_t>(a)] > w.depth[static_cast<size_t>(b)]) a = vb_parent(w, a);
        while (w.depth[static_cast<size_t>(b)] > w.depth[static_cast<size_t>(a)]) b = vb_parent(w, b);
        while (a != b) {
            a = vb_parent(w, a);
            b = vb_parent(w, b);
        }
        const int l = a;
        // The nearest categorized node above y. The search ends at the root, and a category placed
        // there is not reported.
        int anc = y == nt ? nt : vb_parent(w, y);
        while (anc != nt && w.cat_of[static_cast<size_t>(anc)] <= 0) anc = vb_parent(w, anc);
        // Ends with the category highest on the path from g to just below l, that is, the widest
        // one that holds g but not y. This is what the piece has gone "out of"; q itself is
        // skipped.
        int fc = w.first_cat[static_cast<size_t>(g)];
        for (int v = g; v != l && vb_parent(w, v) != l; ) {
            v = vb_parent(w, v);
            if (w.first_cat[static_cast<size_t>(v)] > 0) fc = w.first_cat[static_cast<size_t>(v)];
        }
        if (fc > 0 && fc != q) print_strings("out of ", taxonomy_names[fc], ", ");
        const int acat = anc == nt ? 0 : w.cat_of[static_cast<size_t>(anc)];
        if (anc != nt) {
            // If anc is not at or above l, it holds y but not g, so the piece went "within"
            // another category. Otherwise anc holds both, and only the position inside it is of
            // interest.
            bool above_l = false;
            for (int v = l;; v = vb_parent(w, v)) {
                if (v == anc) above_l = true;
                if (v == nt || above_l) break;
            }
            if (!above_l) {
                print_strings("within ", taxonomy_names[acat], ", ");
            } else {
                // Both counts include anc. As anc is the first category met above y, qq comes to
                // 1, so "to base of" is printed when g is nested under at least three categorized
                // nodes: p=3 prints it, p=2 does not.
                int p = 0, qq = 0;
                for (int v = vb_parent(w, g);; v = vb_parent(w, v)) {
                    p += w.cat_of[static_cast<size_t>(v)] > 0;
                    if (v == anc || v == nt) break;
                }
                for (int v = vb_parent(w, y);; v = vb_parent(w, v)) {
                    qq += w.cat_of[static_cast<size_t>(v)] > 0;
                    if (v == anc || v == nt) break;
                }
                if (p >= 3 * qq) print_strings("to base of ", taxonomy_names[acat], ", ");
            }
        }
        // The root has no sisters to name.
        if (y == nt) continue;
        std::vector<int> aside = vb_mark_with(w, y, acat > 0 ? acat : -1);
        // With no category to name, fall back on the taxa set aside, or failing those on the
        // sisters themselves.
        if (!vb_print_with(w, false, true)) {
            if (!aside.empty()) {
                for (int v : aside) vb_item(w, taxon_name_out(v));
            } else {
                vb_children(w, vb_parent(w, y), [&](int c) {
                    if (c != y) vb_item_replaced(w, c);
                });
            }
        }
    }
}

// Describes the non-members of q found inside g, in the same rounds as vb_removed. If that ran
// first its membership states are still in place and are reused; otherwise they are computed here
// with the parent of g forced to non-member.
void vb_added(verbose_work& w, int q, int g, bool part_one_ran) {
    std::fill(w.mark.begin(), w.mark.end(), 0);
    if (!part_one_ran) {
        vb_member_states(w, q);
        taxonomy_membership_states(w, g, 1);
    }
    for (int t = 0; t < nt; ++t) {
        if (!w.tree[t]) continue;
        // Bit 1 now means non-member, the reverse of vb_removed, so the intruders are the
        // terminals with both bits, mark 3.
        w.mark[static_cast<size_t>(t)] = taxonomy_taxon_in_category(t, q) ? 0 : 1;
        for (int a = t; a != nt; a = vb_parent(w, a))
            if (a == g) {
                w.mark[static_cast<size_t>(t)] |= 2;
                break;
            }
        w.below[static_cast<size_t>(t)] = 1;
    }
    vb_depths_and_marks(w);
    bool header = false;
    // The last category matched to g, which need not be q when several share the node.
    const int gcat = w.cat_of[static_cast<size_t>(g)];
    for (int t = 0; t < nt; ++t) {
        if (!w.tree[t] || w.mark[static_cast<size_t>(t)] != 3) continue;
        if (!header)
            print_formatted("\n  Non-%s added to group (%i):", taxonomy_names[q],
                            w.added[static_cast<size_t>(q)]);
        header = true;
        int x = vb_climb(w, t, 1);
        int y = x;
        // Climbs through non-member nodes but stops below g, so that an intruding group does not
        // swallow the group it is in.
        while (y != nt) {
            int p = vb_parent(w, y);
            if (p == g || w.state[static_cast<size_t>(p)] != 1) break;
            y = p;
        }
        if (y == x && x < nt) {
            int tp = taxonomy_tree[x];
            print_strings("\n    ", taxon_name_out(x), " gets inside");
            // The origin is given only if the taxon sits in a named category below the taxonomy
            // root.
            if (tp == nt || !taxonomy_node_named(tp))
                print_strings(":");
            else
                print_strings(" (from ", taxonomy_names[tp], "):");
            w.mark[static_cast<size_t>(x)] = 0;
        } else if (y == x) {
            vb_clear_marks_below(w, x);
            print_formatted("\n    Clade of %i taxa gets inside", w.below[static_cast<size_t>(x)]);
            for (int v : vb_contents(w, x)) {
                int k = w.cat_of[static_cast<size_t>(v)];
                if (k > 0) {
                    vb_print_category_line(w, k);
                } else if (taxonomy_tree[v] != nt) {
                    print_strings("\n       ", taxon_name_out(v), " (from ",
                                  taxonomy_names[taxonomy_tree[v]], ")");
                } else {
                    print_strings("\n       ", taxon_name_out(v));
                }
            }
        } else {
            std::vector<int> inner;
            std::vector<int> walked = vb_walk(w, y, 1, inner);
            print_formatted("\n    A paraphyletic group of non-%s inside %s:", taxonomy_names[q],
                            taxonomy_names[q]);
            vb_print_walked(w, walked, [&](int k) {
                if (k == q)
                    print_strings("\n       most ", taxonomy_names[q]);
                else
                    print_strings("\n     ", taxonomy_names[k]);
                return true;
            });
            vb_paraphyletic_in_terms_of(w, inner);
        }
        print_strings("\n       * Goes ");
        if (y == nt) continue;
        // Sisters placed directly in the group's own category would only read as "some" of it, so
        // they are set aside and listed by name after the categories.
        std::vector<int> aside = vb_mark_with(w, y, gcat > 0 ? gcat : -1);
        vb_print_with(w, true, true);
        for (int v : aside) vb_item(w, taxon_name_out(v));
    }
}

// Removed taxa have to come first, because vb_added takes over the states that vb_removed leaves
// behind and is told so by part_one.
void taxonomy_describe_exceptions(verbose_work& w, int q, int g) {
    bool part_one = w.subtr[static_cast<size_t>(q)] > 0;
    if (part_one) vb_removed(w, q, g);
    if (w.added[static_cast<size_t>(q)] > 0) vb_added(w, q, g, part_one);
    print_newline();
}

// With no group to compare against, all members of q in the tree are treated as pieces to be
// placed: no node is forced in the reconstruction, and one mark bit is enough.
void taxonomy_describe_missing(verbose_work& w, int q) {
    vb_member_states(w, q);
    std::fill(w.mark.begin(), w.mark.end(), 0);
    for (int t = 0; t < nt; ++t)
        if (w.tree[t] && w.state[static_cast<size_t>(t)] == 2) w.mark[static_cast<size_t>(t)] = 1;
    taxonomy_membership_states(w, -1, 0);
    vb_depths_and_marks(w);
    for (int t = 0; t < nt; ++t) {
        if (!w.tree[t] || !w.mark[static_cast<size_t>(t)]) continue;
        std::fill(w.with.begin(), w.with.end(), 0);
        int x = vb_climb(w, t, 1);
        int y = x;
        while (y != nt && w.state[static_cast<size_t>(vb_parent(w, y))] == 2) y = vb_parent(w, y);
        if (y == x && x < nt) {
            print_strings("\n    ", taxon_name_out(x));
            w.mark[static_cast<size_t>(x)] = 0;
        } else if (y == x) {
            vb_clear_marks_below(w, x);
            print_formatted("\n    Clade of %i taxa:", w.below[static_cast<size_t>(x)]);
            for (int v : vb_contents(w, x)) {
                int k = w.cat_of[static_cast<size_t>(v)];
                if (k > 0) {
                    vb_print_category_line(w, k);
                } else {
                    print_strings("\n       ", taxon_name_out(v));
                }
            }
        } else {
            std::vector<int> inner;
            std::vector<int> walked = vb_walk(w, y, 2, inner);
            print_strings("\n    Paraphyletic group:");
            vb_print_walked(w, walked, [&](int k) {
                if (k == q)
                    print_strings("\n       most ", taxonomy_names[q]);
                else if (vb_taxonomy_ancestor(q, k))
                    print_strings("\n       ", taxonomy_names[k]);
                else
                    return false;
                return true;
            });
            vb_paraphyletic_in_terms_of(w, inner);
        }
        print_strings("\n       * Goes ");
        if (y == nt) continue;
        // -1 matches no category, so nothing is set aside and the returned list can be ignored.
        vb_mark_with(w, y, -1);
        vb_print_with(w, true, false);
    }
    print_newline();
}

}  // namespace

// Runs the command: reads the arguments, matches all categories to nodes of the tree, and only
// then prints the selected ones. The optional second "!" comes before the tree number.
void taxonomy_verbose_list() {
    bool missing = next_is_char('!');
    int which = read_int_arg();
    check_tree_number(which);
    std::vector<uint8_t> sel(static_cast<size_t>(nodz), 0);
    if (!taxonomy_select_categories(sel.data()))
        for (int v = nt + 1; v < taxonomy_tree[nt]; ++v) sel[static_cast<size_t>(v)] = 1;
    verbose_work w;
    const size_t z = static_cast<size_t>(nodz);
    w.tree = mem_tree[which];
    w.first.assign(z, -1);
    w.next.assign(z, -1);
    std::vector<int32_t> last(z);
    build_child_lists(w.tree, w.first.data(), w.next.data(), last.data(), nullptr);
    // Builds the preorder of internal nodes that the passes over the tree depend on in both
    // directions.
    for (std::vector<int> stack{nt}; !stack.empty();) {
        int v = stack.back();
        stack.pop_back();
        w.pre.push_back(v);
        std::vector<int> kids;
        vb_children(w, v, [&](int c) {
            if (c >= nt) kids.push_back(c);
        });
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    w.cat_of.assign(z, 0);
    w.first_cat.assign(z, 0);
    w.match.assign(z, 0);
    w.added.assign(z, 0);
    w.subtr.assign(z, 0);
    w.state.assign(z, 0);
    w.mark.assign(z, 0);
    w.depth.assign(z, 0);
    w.below.assign(z, 0);
    w.with.assign(z, 0);
    taxonomy_preorder_list();
    print_formatted("\nVerbose description of taxonomy on tree %i:\n\n", which);
    std::vector<int> cats;
    // Keeps the order of the category list but drops terminals and the root.
    for (int i = 1; i < num_of_taxonomic_categs; ++i)
        if (list_of_taxonomic_categs[i] > nt) cats.push_back(list_of_taxonomic_categs[i]);
    const int ncats = static_cast<int>(cats.size());
    std::vector<int32_t> size(z, 0);
    // Categories that were not selected are matched too, because their names are used to say where
    // the pieces of a selected one went.
    for (int i = 0; i < ncats; ++i) {
        int q = cats[static_cast<size_t>(i)];
        report_progress(i, ncats, "Working");
        int node = taxonomy_closest_group(taxonomy_tree, q, w.tree, 1);
        // The size is stored before the test for a match, since the heading prints it for
        // categories without a group as well.
        size[static_cast<size_t>(q)] = bufprvtree[q];
        if (node <= 0) continue;
        w.match[static_cast<size_t>(q)] = node;
        w.cat_of[static_cast<size_t>(node)] = q;
        if (!w.first_cat[static_cast<size_t>(node)]) w.first_cat[static_cast<size_t>(node)] = q;
        // taxadded and taxsubtr are globals describing the match just made, so they have to be
        // copied before the next category is tried.
        w.added[static_cast<size_t>(q)] = taxadded;
        w.subtr[static_cast<size_t>(q)] = taxsubtr;
    }
    clear_progress_line();
    for (int q : cats) {
        if (!sel[static_cast<size_t>(q)]) continue;
        print_formatted("%s (%i taxa):", taxonomy_names[q], size[static_cast<size_t>(q)]);
        int g = w.match[static_cast<size_t>(q)];
        if (!g) {
            if (missing) {
                taxonomy_describe_missing(w, q);
            } else {
                print_strings("\n    not found!");
                print_newline();
            }
        } else if (!w.added[static_cast<size_t>(q)] && !w.subtr[static_cast<size_t>(q)]) {
            print_newline();
            print_strings("    ", "monophyletic\n");
        } else {
            taxonomy_describe_exceptions(w, q, g);
        }
    }
}

}  // namespace zem
