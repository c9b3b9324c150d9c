// Named expressions of the macro language: numbers, statistics and user variables.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_numeric[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
