// The operand reader and the expression evaluator of the macro language: strictly left to
// right, without precedence. They read their text through gtch, so references in it are
// expanded before they see it. Also the table of named expressions, which later issues fill.
#pragma once
#include <vector>

namespace zem {

extern int didparents, is_for_dollars, show_matched_varname, matched_varname, found_comma;
// The word of the last operand, and whether it named nothing (read for a dollar reference).
extern int last_operand_unfound;
const char* last_operand_word();

// One named expression: its name, its help text and the routine that reads its own
// arguments and gives its value. A row whose name starts with a carriage return separates
// the parallel-only names; the row with no name ends a family's table.
struct named_expression_row {
    const char* name;
    const char* help;
    double (*handler)();
};
// Every named expression, family by family, the parallel-only separator included (built once).
const std::vector<const named_expression_row*>& named_expression_rows();

// The value of the named expression called `word` (its arguments read), with *found set; when
// no named expression has that name *found stays 0 and nothing of the input is read.
double eval_named_expression(const char* word, int* found);

double read_macro_value();
int read_macro_integer();
double eval_macro_expression();
int eval_condition_text(char* text);
void apply_operator(char op, double* acc, double v);
int compare_values(const char* op, double left, double right);
int check_operator_pair(char c1, char c2);
void check_variable_number(int n);
void check_reserved_name(const char* name);
int expect_opening_bracket();
void expect_closing_bracket();
int read_char_index_arg();
int read_tree_index_arg();
int same_text_nocase(const char* a, const char* b);
const char* taxon_name_untagged(int t);
void list_macro_expressions();

// A value that must be a whole number: the truncated value, refused ("Expected integral
// number") when it has a fraction and did not come from parentheses.
int integral_value(double v);

}  // namespace zem
