// The command "runc": runs a C-script file, or the script that follows in the current input,
// with the macro variables and input scope of the caller kept around it; also the settings
// of the scripts' safe memory and the library listings.
#include "cscript/runc_cmd.h"
#include "cscript/cscript.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include <cstring>
#include <new>

namespace zem {

// The script's argument vector: 33 texts of 160 bytes.
static char cscript_arg_text[MAX_RUN_ARGS + 1][160];
static char* cscript_argv[MAX_RUN_ARGS + 1];

static void set_cscript_arg(int i, const char* text) {
    if (std::strlen(text) >= sizeof cscript_arg_text[i]) {
        if (i == 1)
            error_printf("File name too long (max.: %i characters)",
                         static_cast<int>(sizeof cscript_arg_text[i]) - 1);
        error_exit("Argument too long");
    }
    std::strcpy(cscript_arg_text[i], text);
    cscript_argv[i] = cscript_arg_text[i];
}

// runc [ [N] | = | + | ! script | file [arguments] ] ;
void cmd_runc() {
    int c = peek_nonblank();
    if (c == '[') {
        gtch();
        if (running_cscript)
            error_exit("Sorry, cannot change status of safe memory while running a C-script");
        int n = read_int_arg();
        if (n >= 0) safe_cscript_mem = n;
        print_formatted("Safe memory handling will keep track of up to %i allocations\n",
                        safe_cscript_mem);
        return;
    }
    if (c == '=' || c == '+') {
        gtch();
        cscript_library_help(c);
        return;
    }
    if (c == ';') return;
    if (running_cscript) error_exit("Cannot call a C-script from a C-script!");
    set_cscript_arg(0, dabinname);
    int argc;
    if (c == '!') {
        gtch();
        cscript_console_file = 1;
        set_cscript_arg(1, input_is_terminal() ? "Console" : input_name());
        argc = 2;
    } else {
        if (read_word() == 0) error_exit("Need name of script to run");
        set_cscript_arg(1, cmdname);
        int words = 0;
        while (peek_nonblank() != ';') {
            read_word();
            if (words == 30) error_exit("Too many arguments for cscript ! (max=32)");
            set_cscript_arg(2 + words++, cmdname);
        }
        argc = words + 2;
    }
    // as in C, the vector ends in a null pointer (not in the words of an earlier run)
    cscript_argv[argc] = nullptr;
    cscript_export_state();
    int saved_addatvar = addatvar, saved_highest = highest_varname;
    int saved_names = num_defdvarnames;
    save_restore_input_scope(0);
    close_script_dir();
    safe_mem_init();
    running_cscript = 1;
    // The interpreter's own records come from the system: when it has none left the run is
    // given up, and the program goes on.
    bool no_memory = false;
    try {
        run_cscript(argc, cscript_argv);
    } catch (const cscript_exit_unwind&) {
        // the script's exit(): the run ends here as when it returns
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    use_treelist_from_cscript = use_charlist_from_cscript = use_taxlist_from_cscript = 0;
    save_tablevals_to_cscript = 0;
    safe_mem_free_all(1);
    running_cscript = 0;
    addatvar = saved_addatvar;
    highest_varname = saved_highest;
    forget_variable_names_from(saved_names);
    num_defdvarnames = saved_names;
    save_restore_input_scope(1);
    cscript_reset_flags();
    if (no_memory) error_exit("Sorry, cannot run C-scripts (memory problem?)");
}

}  // namespace zem
