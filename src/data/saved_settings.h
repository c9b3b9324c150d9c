// Writers of the settings statements that follow a saved matrix ("ccode", "cost", "cnames").
// Each consumes nothing but what its statement says; the matrix writer calls them last.
#pragma once

namespace zem {

// The settings of all characters as one "ccode" statement.
void print_ccode();
// Chooses the cost-statement writer; for opt "*" (all characters) or "-" (active characters,
// renumbered in the order of `order` when given) it consumes one character of command input,
// the option the caller put back, and writes the cost statements.
void select_cost_writer(int opt, const int* order);
// Writes the character names: '*' all, '!' the active characters renumbered. Consumes one
// character of input (the option) first.
void save_cnames(int option);

} // namespace zem
