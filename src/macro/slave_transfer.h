// Value transfers between a master and its slaves, as the macro language sees them: the
// master reads a "slaveget" request and builds its text; the slave turns such a text back into
// a variable reference. Sending, waiting and storing belong to the parallel layer.
#pragma once
#include <cstdint>

namespace zem {

struct job_rec;

// The longest source text of a request, opening quote included, before its closing quote and
// " ; ".
constexpr int SLAVEGET_SOURCE_MAX = 490;

// What a request ends at: (target variable, subscripts given, dimension list, job, task or -1)
// with the request text in junkstr and the operator in daopis. The parallel layer sets the PVM
// and the MPI forms; `mpi` chooses between them.
using slaveget_receiver = void (*)(int var, int given, const int32_t dims[5], job_rec* job,
                                   int task);
extern slaveget_receiver slaveget_receive_hook;
extern slaveget_receiver mpi_slaveget_receive_hook;

// The rest of "slaveget [J T] target [operator] source;" after the brackets, for the tasks of
// job (task -1: all of them).
void parse_slaveget(job_rec* job, int task);
// The variable the request text names (after this process's private shift); its subscripts
// are left in numdims and dimis as read_variable_reference leaves them.
int read_variable_for_transfer(char* text);

}  // namespace zem
