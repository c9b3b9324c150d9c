// Named expressions of the macro language: tree comparisons and supports.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_compare[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
