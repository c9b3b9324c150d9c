// The counts of the last comparison of two data sets, read back by a key in brackets: the
// expression "dcomp[KEY]" of the macro language and the script function "dcomp(text)".
#include "cscript/cs_lib_x.h"
#include "dcomp/dcomp_run.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/runners.h"
#include <cstring>
#include <string>

namespace zem {

double dcomp_stat() {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    read_name();
    std::string key = cmdname;
    int sign = read_nonblank();
    if (sign == '-' || sign == '+' || sign == '=') {
        if (read_nonblank() != ']') error_exit("Expected closing brackets");
    } else if (sign != ']') {
        error_exit("Expected closing brackets");
    } else {
        sign = 0;
    }
    gtch();  // the character right after the bracket goes with it
    auto signed_count = [sign](int none, int plus, int minus, int equal) {
        if (sign == '=') return equal;
        if (sign == '+') return plus;
        if (sign == '-') return minus;
        return none;
    };
    if (key == "taxa") return signed_count(comp_taxa, comp_taxa_add, comp_taxa_del, sharedt);
    if (key == "chars") return signed_count(comp_chars, comp_chars_add, comp_chars_del, sharedc);
    if (key == "missing")
        return signed_count(comp_missing, comp_missing_add, comp_missing_del, comp_missing);
    struct {
        const char* name;
        const int* count;
    } const keys[] = {
        {"states", &comp_states},           {"weights", &comp_weights},
        {"add", &comp_add},                 {"sank", &comp_sank},
        {"data", &comp_cells},              {"seq", &comp_stateseq},
        {"ancst", &comp_ancstate},          {"scale", &comp_scales},
        {"landmarks", &comp_landmark},      {"landmiss", &comp_landmiss},
        {"crit", &comp_critical_cells},     {"scoradd", &comp_addtax_scored},
        {"scordel", &comp_deltax_scored},
    };
    for (const auto& k : keys)
        if (key == k.name) return *k.count;
    error_exit("Unrecognized option for \"dcomp\":", key.c_str());
}

// double dcomp(char*): the same value, the key given as text ("taxa+").
CS_XLIB(dcomp) {
    (void)cls, (void)nargs;
    const char* key = reinterpret_cast<const char*>(a[0].i);
    if (!key) cs_fail_node(call, "NULL pointer dereference");
    std::string text = std::string(" [ ") + key + " ] ;";
    unsigned char was_silent = silent;
    xlib_record_call(call);
    push_script_commands(text.c_str(), ParseStateWas);
    double v = dcomp_stat();
    pop_script_input();
    silent = was_silent;
    r->d = v;
}

}  // namespace zem
