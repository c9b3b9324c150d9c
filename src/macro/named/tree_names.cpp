// Named expressions of the macro language: trees, nodes and groups.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_trees[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
