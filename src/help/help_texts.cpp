// Help on one command. The full texts come later; until then the command's name and the
// help topics it belongs to are shown.
#include "help/help.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include <cstring>

namespace zem {

void print_command_help() {
    if (!current_command || current_command[0] == '\n') return;
    unsigned char was = myecho;
    myecho = 1;
    echo_command_name(current_command, "\n");
    myecho = was;
    int row = find_command_row(current_command);
    if (row < 0) return;
    uint32_t topics = command_table[row].topics;
    out_str("Topics:");
    int any = 0;
    for (uint32_t bit = 1; bit; bit <<= 1) {
        const char* word = (topics & bit) ? topic_name(bit) : nullptr;
        if (!word) continue;
        out_char(' ');
        out_str(word);
        any = 1;
    }
    if (!any) out_str(" none");
    end_output_line();
}

}  // namespace zem
