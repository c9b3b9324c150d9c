// The NEXUS reader: TAXA, DATA and CHARACTERS blocks into a new data set; other blocks are
// skipped. It reads only from the file "procedure" opened and never touches other input levels.
#pragma once

namespace zem {

// Reads the current input source (a NEXUS file past its header) to its end, or up to a
// "begin zem;" block, which hands the rest of the file to the command loop.
void read_nexus_file();

}  // namespace zem
