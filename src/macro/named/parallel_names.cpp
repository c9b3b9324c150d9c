// Named expressions of the macro language: the place of the process among parallel jobs.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_parallel[] = {
    {"\r\n   Parallel versions only:", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
