// The value forms of the tree comparisons, one row per name that expressions and scripts
// offer: the selector the name sets and the worker it calls without printing. The option text
// is read as an input source of its own, as the script functions hand it over.
#include "consensus/tree_compare.h"
#include "engine/group_scores.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/runners.h"
#include <cstring>

namespace zem {

namespace {

struct comparison_value_row {
    const char* name;
    double (*value)();
};

// ORDER comparison_values
const comparison_value_row comparison_values[] = {
    {"rfdist", [] { return rf_distances(0, 0, 0); }},
    {"rrfdist", [] { return rf_distances(0, 1, 0); }},
    {"rfdistp", [] { return rf_distances(0, 0, 1); }},
    {"rrfdistp", [] { return rf_distances(0, 1, 1); }},
    {"grpdist", [] { return absrel = 0, group_to_group_distances(0); }},
    {"agrpdist", [] { return absrel = 1, group_to_group_distances(0); }},
    {"tripdist", [] { return abstripdis = 0, tripdist_report(0); }},
    {"tripdistp", [] { return abstripdis = 1, tripdist_report(0); }},
    {"atripdist", [] { return abstripdis = 3, tripdist_report(0); }},
    {"symcoeff", [] { return isteomax = 0, distortion_coefficients(0, 1); }},
    {"symcoeffp", [] { return isteomax = 1, distortion_coefficients(0, 1); }},
    {"discoeff", [] { return distortion_coefficients(0, 0); }},
    {"clusdist", [] { return abscid = 0, cluster_info_distance(); }},
    {"aclusdist", [] { return abscid = 1, cluster_info_distance(); }},
    {"osr", [] { return osr_values(0); }},
};

// The option text's input level and the output switch come back however the call ends; the
// selector stays as the name set it, as after the command.
struct comparison_value_input {
    unsigned char was_silent = silent;
    bool pushed = false;
    ~comparison_value_input() {
        if (pushed) pop_script_input();
        silent = was_silent;
    }
};

const comparison_value_row* find_comparison_value(const char* name) {
    for (const comparison_value_row& row : comparison_values)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

}  // namespace

double tree_comparison_value(const char* name, const char* options, bool* known) {
    const comparison_value_row* row = find_comparison_value(name);
    if (known) *known = row != nullptr;
    if (!row) return 0.0;
    comparison_value_input input;
    push_script_commands(options, nullptr);
    input.pushed = true;
    return row->value();
}

double tree_comparison_from_input(const char* name) {
    const comparison_value_row* row = find_comparison_value(name);
    if (!row) return 0.0;
    comparison_value_input input;
    return row->value();
}

}  // namespace zem
