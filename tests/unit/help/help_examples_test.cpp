// The help texts say what ZEM does now. No text says that a form is not yet available, and
// every syntax form of every text is run on a small data set with trees: the lines of a text
// that begin with the command's name (its syntax lines and examples), and the option column of
// each text (the first word of a line that begins at the margin), given to the command. Most
// of these only show settings or are refused for want of the data they name; none may answer
// that it is not available. The forms of commands that leave the process, wait for keys, reach
// the shell, other processes or the terminal, change the arena, or steer the input (loops,
// jumps, conditions) are not run in this process: the examples of their texts, as those of
// every text, run in background ZEMs of their own in tests/cmd/help/help_examples. Then
// the forms that were once refused run to their end on data that suit them.
#include "help/help.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

// The words that mark a form as missing.
bool says_not_available(const std::string& text) {
    return text.find("not yet available") != std::string::npos ||
           text.find("not available in this version") != std::string::npos;
}

// Commands whose forms are not run here (see the plan above; their examples run in
// tests/cmd/help/help_examples).
const std::set<std::string> help_forms_not_run = {
    "bground",   "slaveproc", "exit",      "quit",     "zzz",         "system",   "pause",
    "cdir",      "rdir",      "log",       "mxram",    "mxproc",      "screen",   "view",
    "watch",     "edit",      "silent",    "txtsize",  "pzem",        "dcomp",    "dmerge",
    "run",       "procedure", "timeout",   "cls",      "bandb",       "combine",  "continue",
    "endloop",   "forfiles",  "goto",      "hifile",   "iternucrecs", "iterrecs", "killfiles",
    "label",     "loop",      "setloop",   "slaveget", "slaveset",    "sprit",    "tbrit",
    "travtree",  "if",        "else",      "end",      "xend",        "return",   "endswap",
    "endbranch", "cutbranch", "resetswap", "recurse",  "chkbreak",    "macro",    "private",
    "warn",      "beep",      "errmsg",    "progress", "macreport",   "safe"};

// A small data set: eight taxa, a few characters of each kind the plain reader takes, and
// three trees.
const char* const help_forms_data =
    "nstates 16; xread 'help forms' 6 8\n"
    "Alpha 000000\nBeta 010110\nGamma 111000\nDelta 1101?1\nEps 2011[01]0\n"
    "Zeta 2111[12]1\nEta 0?1011\nTheta 201101\n;\n"
    "tread (Alpha (Beta (Gamma (Delta (Eps (Zeta (Eta Theta)))))))"
    "*(Alpha ((Beta Gamma) ((Delta Eps) (Zeta (Eta Theta)))))"
    "*(Alpha (Theta (Eta (Zeta (Eps (Delta (Gamma Beta)))))));\n";

struct help_form {
    std::string command, form;
};

std::string trimmed_start(const std::string& line) {
    size_t i = line.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : line.substr(i);
}

// The forms of one text: syntax lines and examples, and the option column.
void collect_help_forms(const help_entry_rec& e, std::vector<help_form>& out) {
    const std::string name = e.name;
    const char* p = e.text[0] == '\n' ? e.text + 1 : e.text;
    std::string text = p;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string t = trimmed_start(line);
        if (t.compare(0, name.size(), name) == 0 && t.size() > name.size() &&
            std::strchr(" =:;/!*&-+[<>|\\(", t[name.size()]) && t.find(';') != std::string::npos) {
            out.push_back({name, t.substr(0, t.find(';') + 1)});
            continue;
        }
        if (line.empty() || line[0] == ' ') continue;
        size_t gap = line.find("  ");
        if (gap == std::string::npos || gap == 0) continue;
        std::string option = line.substr(0, gap);
        // A sentence that runs on to the next one is prose, not an option.
        if (option.back() == '.' || option.back() == ':' || option.find(", ") != std::string::npos)
            continue;
        if (option.find(';') == std::string::npos) option += ";";
        out.push_back({name, name + " " + option.substr(0, option.find(';') + 1)});
    }
}

std::string unit_tests_dir() { return test::repo_dir() + "/tests/"; }

// Runs the text in a scratch folder, the keyboard answering nothing.
class help_forms_room {
public:
    help_forms_room() {
        char path[] = "/tmp/zem_help_forms_XXXXXX";
        if (!mkdtemp(path)) std::abort();
        dir_ = path;
        if (!getcwd(cwd_, sizeof cwd_)) std::abort();
        if (chdir(dir_.c_str()) != 0) std::abort();
    }
    ~help_forms_room() {
        if (chdir(cwd_) != 0) std::abort();
        std::string rm = "rm -rf '" + dir_ + "'";
        if (std::system(rm.c_str()) != 0) std::abort();
    }
    std::string run(const std::string& text, bool* ok) {
        test::keys_on_stdin keys("");
        test::screen_muted quiet;
        return test::run_commands(text, ok);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

private:
    std::string dir_;
    char cwd_[4096];
};

}  // namespace

TEST(HelpForms, NoTextSaysAFormIsNotAvailable) {
    for_each_help_entry([](const help_entry_rec& e) {
        EXPECT_FALSE(says_not_available(e.text)) << "help text of \"" << e.name << "\"";
    });
}

TEST(HelpForms, EveryFormOfEveryTextRuns) {
    std::vector<help_form> forms;
    for_each_help_entry([&](const help_entry_rec& e) {
        if (!help_forms_not_run.count(e.name)) collect_help_forms(e, forms);
    });
    ASSERT_GT(forms.size(), 500u);
    help_forms_room room;
    bool ok = false;
    for (const help_form& f : forms) {
        // "runc !" reads a script from the input up to a line holding "!": it is run below,
        // with its text.
        if (f.form.compare(0, 6, "runc !") == 0) continue;
        // Every form starts from the same data and settings.
        room.run(std::string("macro-; warn-; vodu-; rebuild: cycles 3; ") + help_forms_data, &ok);
        std::string out = room.run(f.form + "\n", &ok);
        EXPECT_FALSE(says_not_available(out)) << f.form << "\n" << out;
    }
}

// The forms that were refused before their features were built: each runs to its end.
TEST(HelpForms, FormsOnceRefusedRunToTheirEnd) {
    help_forms_room room;
    const std::string cmd = unit_tests_dir() + "cmd/";
    // The example of the text of "runc".
    room.write("count.c", "int main ( int argc , char ** argv )\n"
                          "{  zemprintf ( \"%s has %i taxa\\n\" , argv [ 0 ] , ntax + 1 ) ;\n"
                          "   return 0 ; }\n");
    struct once_refused {
        const char* what;
        std::string setup, form, shows;
    } cases[] = {
        {"a C-script", help_forms_data, "runc count.c ;", "count.c has 8 taxa"},
        {"Mk likelihoods", help_forms_data, "scores &0 ;", ""},
        {"likelihoods, one length per character", help_forms_data, "scores |0 ;", ""},
        {"landmark blocks", "", "proc " + cmd + "landmarks/_lm2d.dat ;", "landmark"},
        {"TPS files", "proc " + cmd + "landmarks/_lm2d.dat ;", "export | both.tps 0 1 ;", ""},
        {"searches with complexes",
         "xlinks=3; proc " + cmd +
             "cscript/_xlib54a_links.dat; "
             "xlinks wings : absent < wing_c - > < wing_s - >; ",
         "mult ;", "Best score"},
        {"sets of ambiguous homology", "xlinks=3+; proc " + cmd + "links/_ambaln_rules.dat ;",
         "xlinks == 0 / 1 = 2 ;", ""},
        {"whole arrays", "",
         "macro=; var: a[3] b[3] c[3]; setarray 3 b 1 2 3; setarray 3 c 4 5 6;\n"
         "set * a b + c ; var a ;",
         "a[2]: 9"},
        {"tables into arrays", help_forms_data,
         "macro=; var: t[8]; maketable + t ; minmax < ; maketable - ; var t ;", "t[5]: 1"},
        {"the landmark maxima", "proc " + cmd + "landmarks/_lm2d.dat ;", "minmax ;",
         "Maximum steps for 6 active taxa"},
    };
    for (const once_refused& c : cases) {
        bool ok = false;
        std::string set_up = room.run("macro-; warn-; vodu-; xwipe; xlinks=0; " + c.setup, &ok);
        ASSERT_TRUE(ok) << c.what << "\n" << set_up;
        std::string out = room.run(c.form + "\n", &ok);
        EXPECT_TRUE(ok) << c.what << ": " << c.form << "\n" << out;
        EXPECT_FALSE(says_not_available(out)) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.shows), std::string::npos) << c.what << "\n" << out;
    }
}
