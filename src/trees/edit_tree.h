// "edit": changing one stored tree by hand with orders read from the command input.
#pragma once

namespace zem {

// edit [ ] | * ] X { Y | = }  then orders: J L  |  /N+M+...  |  <  ... ;
void cmd_edit();

}  // namespace zem
