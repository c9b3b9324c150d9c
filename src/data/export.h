// The "export" command: the data set and the trees written as NEXUS, FASTA or Newick files
// that other programs and the NEXUS reader read back. It never reads foreign files.
#pragma once

namespace zem {

// export [| ! = * - < > + [ ]] file [+ text ;] ;
void cmd_export();

}  // namespace zem
