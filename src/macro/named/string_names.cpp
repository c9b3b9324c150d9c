// Named expressions of the macro language: strings, input files and the system.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_strings[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
