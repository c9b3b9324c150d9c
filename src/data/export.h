// The "export" command: the data set and the trees written as NEXUS, FASTA or Newick files
// that other programs and the NEXUS reader read back. It never reads foreign files.
#pragma once
#include <string>

namespace zem {

// A taxon name as written in exported files: plain when a NEXUS reader takes it whole,
// else in single quotes with inner quotes doubled, so that it reads back as the stored name.
std::string nexus_name(const char* name);

// export [| ! = * - < > + [ ]] file [+ text ;] ;
void cmd_export();

}  // namespace zem
