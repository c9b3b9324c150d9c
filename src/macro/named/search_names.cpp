// Named expressions of the macro language: search state, iterators and settings.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_search[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
