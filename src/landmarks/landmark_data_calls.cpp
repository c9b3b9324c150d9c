// The landmark routines as the data room's readers and writers call them: the row of
// data/data_upcalls_state.h. Only forwards; the work is in the files named in landmarks.h.
#include "data/data_upcalls_state.h"
#include "landmarks/landmarks.h"

namespace zem {

extern const data_landmark_row data_landmark_calls = {
    lm_free_data,        lm_take_tables,       lm_put_tables,    lm_move_tables, lm_read_block,
    lm_copy_taxon_confs, lm_check_read_data,   lm_write_block,   lm_state_names, lm_char_dims,
    lm_taxon_has_points, lm_invalidate_minima, lm_read_tps_args, lm_export_tps,  lm_tps_saved,
};

}  // namespace zem
