// Named expressions of the macro language: tree scores: length, score, fit, homo and their soft forms.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_scores[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
