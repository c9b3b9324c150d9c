// The command "runc", which runs C-scripts from the command language.
#pragma once

namespace zem {

// runc [ [N] | = | + | ! script | file [arguments] ] ;
void cmd_runc();

}  // namespace zem
