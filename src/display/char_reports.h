// The per-character reports "cscores", "chomo" and "xcomp": one value per character of each
// chosen tree, printed as character tables.
#pragma once

namespace zem {

// cscores [!] [trees] [/ characters] ;
void cmd_cscores();
// chomo [!] [trees] ;
void cmd_chomo();
// xcomp = tree ;   xcomp [*] [trees] [> J K | < J K] ;
void cmd_xcomp();

}  // namespace zem
