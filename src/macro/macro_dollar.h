// Dollar references of the expander: "$" and a variable or a keyword, with cuts.
#pragma once

namespace zem {

// With the "$" read and the next character "(", a letter or a digit: reads the reference and
// its cut and splices the text; reading goes on at the splice's start.
void expand_dollar_reference();
// The variable a quote inside a stored string names (text starts after the quote).
int string_variable_ref(const char* text, int quote);

}  // namespace zem
