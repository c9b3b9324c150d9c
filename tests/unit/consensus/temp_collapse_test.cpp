// Temporary collapsing for consensus. Plan: the note and its absence (switch off, rule none,
// during resampling); the refusals of rule 4 (during resampling too) and of collapsing by
// swapping where it is not allowed, naming the command and the computation; turning the
// switch off with the caller's lead-in, and silence when it is off already. Rules 1 to 3,
// which prepare the optimization, are walked through by the command tests of "nelsen".
#include "consensus/consensus.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

struct collapse_scope {
    int collapse = collapse_consensuses, jak = jaking;
    collapse_rule_fn rule = mark_supported;
    const char* command = current_command;
    collapse_scope() {
        test::init();
        // The notes are those of a session without data: a suite before this one may have left
        // its matrix and trees, which collapsing by swapping would prepare.
        if (datonlytag) wipe_data();
        current_command = "nelsen";
        jaking = 0;
    }
    ~collapse_scope() {
        collapse_consensuses = collapse;
        jaking = jak;
        mark_supported = rule;
        current_command = command;
    }
};

std::string outcome(void (*fn)()) {
    static void (*held)();
    held = fn;
    return test::error_of([] { held(); });
}

TEST(TempCollapse, NoteOnlyWhenCollapsingWithARule) {
    collapse_scope scope;
    set_collapse_rule(0);
    collapse_consensuses = 1;
    {
        test::capture log;
        note_temp_collapse();
        EXPECT_EQ(log.text(), "");
    }
    set_collapse_rule(5);
    collapse_consensuses = 0;
    {
        test::capture log;
        note_temp_collapse();
        EXPECT_EQ(log.text(), "");
    }
    collapse_consensuses = 1;
    {
        test::capture log;
        note_temp_collapse();  // swapping is allowed here
        EXPECT_EQ(log.text(),
                  " \nNote: for consensus calculation, trees will be \ntemporarily collapsed (with "
                  "SPR) \n");
    }
    jaking = 1;
    {
        test::capture log;
        note_temp_collapse();
        EXPECT_EQ(log.text(), "");
    }
}

TEST(TempCollapse, Refusals) {
    collapse_scope scope;
    struct {
        int rule, jak;
        void (*call)();
        const char* message;
    } cases[] = {
        {4, 0, [] { prepare_temp_collapse(1, "x"); },
         "Error (nelsen): cannot use rule 4 to collapse during consensus calculation"},
        {4, 1, [] { prepare_temp_collapse(1, "x"); },
         "Error (nelsen): cannot use rule 4 to collapse during consensus calculation"},
        {4, 0, [] { note_temp_collapse(); },
         "Error (nelsen): cannot use rule 4 to collapse during consensus calculation"},
        {5, 0, [] { prepare_temp_collapse(0, "bremer supports"); },
         "Error (nelsen): can't collapse with SPR or TBR for bremer supports"},
        {6, 1, [] { prepare_temp_collapse(0, "single group frequencies"); },
         "Error (nelsen): can't collapse with SPR or TBR for single group frequencies"},
        {6, 0, [] { prepare_temp_collapse(1, "x"); }, "no error"},
    };
    for (auto& k : cases) {
        set_collapse_rule(k.rule);
        collapse_consensuses = 1;
        jaking = k.jak;
        std::string got = outcome(k.call);
        EXPECT_NE(got.find(k.message), std::string::npos) << k.message << "\ngot: " << got;
    }
}

TEST(TempCollapse, CancelTurnsTheSwitchOff) {
    collapse_scope scope;
    collapse_consensuses = 0;
    {
        test::capture log;
        cancel_temp_collapse("To prune trees,");
        EXPECT_EQ(log.text(), "");
    }
    collapse_consensuses = 1;
    {
        test::capture log;
        cancel_temp_collapse("To prune trees,");  // warnings off: logged, no question
        EXPECT_NE(log.text().find("To prune trees, temporary collapsing will be deactivated"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(collapse_consensuses, 0);
}

}  // namespace
