// Named expressions of the macro language: names that write lists of values into the target array.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_lists[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
