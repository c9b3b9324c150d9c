// Character-state trees drawn as text ("cstree"): the drawing is read, checked and turned into
// the costs of the listed characters; the command also switches and lists state-tree
// recognition.
#pragma once

namespace zem {

// cstree + ;  cstree - ;  cstree ;  cstree LIST = drawing ;  cstree LIST < N drawing ;
void cmd_cstree();

}  // namespace zem
