// The help of the script libraries: "runc =" lists the libraries or the functions of the named
// ones, "runc +" lists the names of the program's own library and its predefined variables, or
// shows usage and help of the functions whose names begin with a word.
#include "cscript/cs_lib_x.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cmath>
#include <strings.h>

namespace zem {

namespace {

// Prints the help of the script libraries from a table that ties each library word to its function
// rows and to the constants it defines. cscript_library_help() is the entry: a '+' goes to the
// program's own functions, while other values read library words one by one through read_name(),
// which leaves each in cmdname. Function names are cut out of the prototype text in the rows, so
// the function listings need no second list of names. The predefined names come from a shared
// store, which is filled on first need by registering the library in a local interpreter.
struct library_define_rec {
    const char* name;
    // Points to an int32_t for kind 'i' and to a double for 'f'; the printer casts by kind, so the
    // two must agree. A null pointer ends the table.
    const void* value;
    char kind;  // 'i' int, 'f' double
};

// The rows below point at fixed positions in this array, so a value put in the middle means
// renumbering the rows after it.
const double cs_help_math_values[] = {M_E, M_LOG2E, M_LOG10E, M_LN2, M_LN10, M_PI, M_PI_2,
                                      M_PI_4, M_1_PI, M_2_PI, M_2_SQRTPI, M_SQRT2, M_SQRT1_2};
const library_define_rec MathDefines[] = {
    {"M_E", &cs_help_math_values[0], 'f'},       {"M_LOG2E", &cs_help_math_values[1], 'f'},
    {"M_LOG10E", &cs_help_math_values[2], 'f'},  {"M_LN2", &cs_help_math_values[3], 'f'},
    {"M_LN10", &cs_help_math_values[4], 'f'},    {"M_PI", &cs_help_math_values[5], 'f'},
    {"M_PI_2", &cs_help_math_values[6], 'f'},    {"M_PI_4", &cs_help_math_values[7], 'f'},
    {"M_1_PI", &cs_help_math_values[8], 'f'},    {"M_2_PI", &cs_help_math_values[9], 'f'},
    {"M_2_SQRTPI", &cs_help_math_values[10], 'f'}, {"M_SQRT2", &cs_help_math_values[11], 'f'},
    {"M_SQRT1_2", &cs_help_math_values[12], 'f'}, {nullptr, nullptr, 0}};
const int32_t cs_help_time_values[] = {1000000};
const library_define_rec TimeDefines[] = {{"CLOCKS_PER_SEC", &cs_help_time_values[0], 'i'},
                                          {nullptr, nullptr, 0}};
const int32_t cs_help_stdlib_values[] = {2147483647};
const library_define_rec StdlibDefines[] = {{"RAND_MAX", &cs_help_stdlib_values[0], 'i'},
                                            {nullptr, nullptr, 0}};
// Rows are tied to positions and not to values: 0 stands here twice, as element 1 for SEEK_SET and
// as element 6 for _IOFBF.
const int32_t cs_help_stdio_values[] = {-1, 0, 1, 2, 8192, 4096, 0, 1, 2, 20, 255};
const library_define_rec StdioDefines[] = {
    {"EOF", &cs_help_stdio_values[0], 'i'},      {"SEEK_SET", &cs_help_stdio_values[1], 'i'},
    {"SEEK_CUR", &cs_help_stdio_values[2], 'i'}, {"SEEK_END", &cs_help_stdio_values[3], 'i'},
    {"BUFSIZ", &cs_help_stdio_values[4], 'i'},   {"FILENAME_MAX", &cs_help_stdio_values[5], 'i'},
    {"_IOFBF", &cs_help_stdio_values[6], 'i'},   {"_IOLBF", &cs_help_stdio_values[7], 'i'},
    {"_IONBF", &cs_help_stdio_values[8], 'i'},   {"L_tmpnam", &cs_help_stdio_values[9], 'i'},
    {"GETS_MAX", &cs_help_stdio_values[10], 'i'}, {nullptr, nullptr, 0}};

struct cs_help_library {
    const char* word;
    const cs_library_row* table;
    // Null for a library that defines no constants; the lister then skips that part.
    const library_define_rec* defines;
};
// A new library has to be added here, in the word list of the "all" branch and in the fixed text
// of print_library_list().
const cs_help_library cs_help_libraries[] = {
    {"ctype", cs_ctype_rows, nullptr},   {"math", cs_math_rows, MathDefines},
    {"stdio", cs_stdio_rows, StdioDefines}, {"stdlib", cs_stdlib_rows, StdlibDefines},
    {"string", cs_string_rows, nullptr}, {"time", cs_time_rows, TimeDefines},
    {"unistd", cs_unistd_rows, nullptr}, {"zem", XFunctions, nullptr}};

void print_library_list() {
    print_strings("\nAvailable Libraries (*.h):\n\n");
    print_strings("   ctype      math       stdio      stdlib\n");
    print_strings("   string     time       zem        unistd\n");
    print_strings("\n(type \"runc = library\" for function/expression lists)\n");
}

// The name of a row: from the character after the first blank up to the "(".
std::string cs_help_row_name(const cs_library_row& row) {
    // With no blank the name starts at the first character. Stars are stepped over afterwards, so
    // "int *f(int a)" gives "f".
    const char* s = std::strchr(row.prototype, ' ');
    s = s ? s + 1 : row.prototype;
    while (*s == '*') ++s;
    const char* e = std::strchr(s, '(');
    return std::string(s, e ? static_cast<size_t>(e - s) : std::strlen(s));
}

// The usage line (up to the first ")"), then the description indented by five blanks.
void print_row_help(const char* help) {
    // The + 1 keeps the closing bracket in the usage line. A help text without one is printed
    // whole as usage and leaves the description empty.
    const char* close = std::strchr(help, ')');
    size_t n = close ? static_cast<size_t>(close - help) + 1 : std::strlen(help);
    print_strings("  ", std::string(help, n).c_str());
    print_newline();
    std::string text = "\n     ";
    // For "f(a) Adds.\nFast." n is 4, and the loop puts " Adds." and "Fast." on two indented
    // lines.
    for (const char* p = help + n; *p; ++p) {
        if (*p == '\n') text += "\n     ";
        else text += *p;
    }
    text += "\n\n";
    xlib_print_text(text.c_str());
}

void print_library_defines(const library_define_rec* defs) {
    char buf[128];
    // The test is on the pointer, so a constant whose value is 0 does not end the table.
    for (; defs->value; ++defs) {
        if (defs->kind == 'i') std::snprintf(buf, sizeof buf, "  %s  %i\n", defs->name, *static_cast<const int32_t*>(defs->value));
        else std::snprintf(buf, sizeof buf, "  %s  %.15lf\n", defs->name, *static_cast<const double*>(defs->value));
        print_strings(buf);
    }
}

void list_predefined_names();

void list_library_functions(const cs_help_library& lib) {
    // The program's own library is recognised by the address of its table; its rows print their
    // help text where the others print the prototype.
    bool zem_lib = lib.table == XFunctions;
    if (zem_lib) print_strings("\nFunctions native of ZEM (\"ZEM library\"):\n\n");
    else {
        print_strings("\nFunctions/macros in \"", lib.word, ".h\" library:\n");
        if (std::strcmp(lib.word, "math") == 0)
            print_strings("N.B. trig functions starting with \"d\" use degrees instead of radians\n");
        print_newline();
    }
    for (const cs_library_row* r = lib.table; r->prototype; ++r) {
        if (zem_lib) {
            if (r->help) print_row_help(r->help);
        } else {
            print_strings("  ", r->prototype);
            print_newline();
        }
    }
    if (zem_lib) list_predefined_names();
    print_newline();
    if (lib.defines) print_library_defines(lib.defines);
}

// The store is filled by registering the library once, as every run does.
void fill_name_store() {
    // A pointer that has moved off the start of the store means that names are already there, so
    // nothing is registered a second time.
    if (all_variable_names_pt != all_variable_names) return;
    cs_interp st;
    // The base types come first because the prototypes are parsed against them.
    cs_base_types_init(&st);
    register_zem_library(&st);
}

void list_predefined_names() {
    fill_name_store();
    std::string s = "\nThe following expressions have the same meaning as in ZEM scripts:\n\n    ";
    int k = 0;
    char buf[64];
    // The store is a run of null-ended names closed by an empty one, so p moves by the length plus
    // one and stops at the empty name.
    for (const char* p = all_variable_names; *p; p += std::strlen(p) + 1) {
        std::snprintf(buf, sizeof buf, "%-13s ", p);
        s += buf;
        if (++k % 5 == 0) s += "\n    ";
    }
    xlib_print_text(s.c_str());
    print_newline();
    print_strings("\nNote: to facilitate use in a C-context, upper case expressions\nfor ntax, "
                  "ntrees, nchar, and nnodes refer to the number of elements\n(instead of "
                  "elements - 1, as in a ZEM-scripting context)\n");
    print_newline();
}

void describe_zem_functions(const char* word) {
    size_t n = std::strlen(word);
    bool any = false;
    for (const cs_library_row* r = XFunctions; r->prototype; ++r) {
        if (!r->help) continue;
        std::string name = cs_help_row_name(*r);
        // A prefix match that ignores case: the word "ab" takes "ABC" and "abd", but not "a",
        // which is shorter than the word.
        if (name.size() >= n && strncasecmp(name.c_str(), word, n) == 0) {
            print_row_help(r->help);
            any = true;
        }
    }
    if (!any) print_strings("No ZEM function matches ", word, "\nIf a reserved word, try \"help+", word, "\"\n");
}

void list_zem_functions() {
    int was = breakable;
    // Lowered while the next word is read; both ways out of the function put the saved value back.
    breakable = 0;
    if (read_name()) {
        std::string word = cmdname;
        describe_zem_functions(word.c_str());
        breakable = was;
        return;
    }
    std::string s = "\nList of functions in ZEM library:\n\n   ";
    int k = 0;
    char buf[64];
    for (const cs_library_row* r = XFunctions; r->prototype; ++r) {
        if (!r->help) continue;
        // The leading blank counts among the 13 columns, so names of up to 12 characters keep the
        // columns straight.
        std::snprintf(buf, sizeof buf, "%-13s ", (" " + cs_help_row_name(*r)).c_str());
        s += buf;
        if (++k % 5 == 0) s += "\n   ";
    }
    breakable = was;
    // At a multiple of 5 the loop has already begun a new line; otherwise the partly filled last
    // line is ended here.
    if (k % 5) s += "\n";
    s += "\nUse \"runc + function\" for details of an individual function\nUse \"runc = zem;\" to "
         "see usage for all functions\n";
    xlib_print_text(s.c_str());
    list_predefined_names();
    print_newline();
}

}  // namespace

void cscript_library_help(int c) {
    if (c == '+') {
        list_zem_functions();
        return;
    }
    if (!read_name()) {
        print_library_list();
        return;
    }
    do {
        // The read_name() at the foot of the loop refills cmdname, so each round works on its own
        // copy.
        std::string word = cmdname;
        if (word == "all") {
            // This list fixes the order of printing, whatever the order of the table.
            for (const char* w : {"ctype", "math", "stdio", "stdlib", "string", "time", "unistd", "zem"})
                for (const cs_help_library& lib : cs_help_libraries)
                    if (std::strcmp(lib.word, w) == 0) list_library_functions(lib);
            // In a do-while loop this goes to the condition, so a word after "all" is still read.
            continue;
        }
        const cs_help_library* found = nullptr;
        for (const cs_help_library& lib : cs_help_libraries)
            if (word == lib.word) found = &lib;
        // The known words are shown before the error. The call after this block relies on
        // error_exit() not coming back, since found would still be null.
        if (!found) {
            print_library_list();
            error_exit("\nUnrecognized library: \"", word.c_str(), "\"");
        }
        list_library_functions(*found);
    } while (read_name());
}

}  // namespace zem
