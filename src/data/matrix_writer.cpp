// The native matrix writer: header, blocks of rows and closing statements, through the output path.
// It changes no data except the data types in the "--" form; it never reads matrices.
#include "data/matrix_writer.h"
#include "interp/errors.h"

namespace zem {

void write_matrix(int, const char*) {
    error_exit("Saving data is not available in this version");
}

}  // namespace zem
