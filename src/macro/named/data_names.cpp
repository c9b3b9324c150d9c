// Named expressions of the macro language: characters, taxa, data and settings of the data.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_data[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
