// The row through which the interpreter calls the data room: the readers of the file formats
// "procedure" hands over to, and the host a role word names. Defines the row only.
#include "interp/interp_rows.h"
#include "data/groups.h"
#include "data/readers.h"

namespace zem {

extern const interp_data_row interp_data_calls = {
    read_fasta_file,
    read_newick_treefile,
    read_nexus_file,
    host_of_role_word,
};

}  // namespace zem
