// Help texts.
#pragma once

namespace zem {

void print_command_help();

}  // namespace zem
