// Named expressions of the macro language: landmarks, likelihoods and linked characters.
#include "macro/named/named_rows.h"

namespace zem {

const named_expression_row named_rows_lmlik[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
