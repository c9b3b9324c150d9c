// Transformation costs of Sankoff characters: the "costs" and "fillsank" commands, the cost
// statement in both written forms, the state-tree test, the triangle repair and the completion
// of polymorphic Sankoff cells. Step-matrices and drawn state trees live in smatrix/cstree.
#pragma once
#include <climits>
#include <cstdint>
#include "data/data.h"

namespace zem {

// A forbidden change ("i" in cost statements and step-matrices).
constexpr int32_t FORBIDDEN_COST = 1000;
// The start of every search for a least cost or least maximum: no sum of costs reaches it.
constexpr int32_t NO_COST_FOUND = INT32_MAX;

extern int allow_ustranscosts;   // user costs between parts of ambiguous homology
extern int track_asym_indcosts;  // exact relative fit differences of asymmetric characters
extern int kuvcostmode;          // 0 native cost statements, 1 the KUV form
extern unsigned char complete_san_polycells;  // the "fillsank" switch
extern int replace_cstrees;                   // recognise state trees among Sankoff characters

// The cost-statement writer in force: (character, number printed).
using cost_writer_fn = void (*)(int c, int n);
extern cost_writer_fn saveonecost;

// The cost of changing state i into state j in character c (row i, column j).
inline int32_t& cost_of(int c, int i, int j) { return charcodes[c].costs[i * maxstate + j]; }
inline int32_t* cost_row(int c, int i) { return charcodes[c].costs + i * maxstate; }

// The distance of two non-empty state sets: 0 when they share a state, else 1, or when
// `additive` the fewest one-place shifts that bring the lower set onto the higher one.
int state_set_distance(uint32_t s1, uint32_t s2, bool additive);

// Marks character c's minimum and maximum steps stale: the record's flag, ccodetag 0, and the
// search and optimization locks released so that their packed data are rebuilt.
void mark_costs_changed(int c);
// The search and optimization locks released, so that their packed data are rebuilt.
void release_search_locks();
// ccodetag 0 and the search and optimization locks released, no character touched.
void release_cost_locks();

// costs [&|>|<|>>|<<|;|*|-|[|]] ;   costs LIST = [*u] X>Y cost X/Y cost ... ;
void cmd_costs();
// fillsank [=|-|/] ;
void cmd_fillsank();

void write_cost_statement(int c, int n);
void write_cost_statement_kuv(int c, int n);
void list_costs();
// "Error: found symbol" ch "when reading transformation costs", or the plain syntax error
// when ch is 0.
[[noreturn]] void cost_syntax_error(int ch);

// Refreshes the asymmetric flag and least cost of character c; 1 when its costs form a
// character-state tree.
int check_state_tree_costs(int c);
// Repairs the costs of stale active Sankoff characters that violate the triangle inequality.
void fix_triangle_inequality();
// Adds to the cell of taxon t, character c the states lying between its states; stores the
// cell back and returns it.
uint32_t complete_sankoff_polycell(int t, int c);

// Shared by the readers of costs ("costs", "smatrix"): the state set written as one symbol
// or a bracketed set of symbols (the first character already read). `args` lets "}" stand
// for ">" (input from the command line); `to_set` demands the closing "]".
uint32_t read_cost_symbol_set(int first, bool to_set, bool args);
// A cost: "i" for a forbidden change or a whole number; anything else is a syntax error.
int32_t read_cost_value();

}  // namespace zem
