// xcheck_readers: every reader of outside input against cut and mutated files, in process
// (through the fuzzing harness, each input from the same state). Two checks:
//   --sweep        every cut point of one file of each kind;
//   --mutations N  N mutated files (cuts, flipped, inserted, deleted and doubled bytes, and
//                  the characters that open and close texts), seeded, spread over the kinds.
// A case passes when it ends with an error, or with a whole result: the dump the commands
// print after reading (the matrix, the trees, the converted file) equals the one of the
// whole file or of a prefix of it that is a whole file of its kind (a cut right after a
// tree's ";", a NEXUS block's "end;", a FASTA record, a TPS specimen). A file that is read
// past its end (the harness's next command, "quote AFTER", swallowed as title or comment) is
// a fault whatever the result; so is a crash (the case runs in a forked child) or a hang
// (past 20 seconds). Mutated files other than cuts are held to the crash, hang and
// read-past checks only.
//   xcheck_readers [--sweep] [--mutations N] [--seed S] [--kind NAME] [--verbose]
// Exit status 0 when every case passed; the failures are listed with the text to replay them.
#include "harness.h"
#include "cscript/cscript_state.h"
#include "interp/dispatch.h"
#include "interp/input.h"
#include "macro/macro_switches_state.h"
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zem;
using namespace zem::fuzz;

namespace {

const char* const after_mark = "AFTER_MARK_7731";

struct kind_rec {
    const char* name;
    const char* commands;  // run from the bottom level; "quote AFTER..." is added
    bool small_data;
    const char* seed;
    // The ends of the whole prefixes: a cut right after one of these texts (blanks after it
    // included) is a whole file of the kind. Empty: only the whole file.
    std::vector<std::string> boundaries;
    bool checks_dump = true;   // false: commands run as read (command and macro files)
    bool output_file = false;  // the dump is the file written as fuzz_out
};

const char* const native_seed = "xread 'five taxa, with a title'\n"
                                "6 5\n"
                                "Homo_sapiens 001100\n"
                                "Pan 0[01]1100\n"
                                "C 110?00\n"
                                "D 111-11\n"
                                "E 111110\n"
                                ";\n"
                                "proc/;\n";

const char* const nexus_seed = "#NEXUS\n"
                               "[ a comment ]\n"
                               "begin taxa;\n  dimensions ntax=5;\n"
                               "  taxlabels 'Homo sapiens' Pan C D E;\nend;\n"
                               "begin characters;\n  dimensions nchar=6;\n"
                               "  format symbols=\"012\" missing=?;\n"
                               "  matrix\n"
                               "  'Homo sapiens' 001100\n"
                               "  Pan 0{01}1100\n"
                               "  C 110?00\n"
                               "  D 111211\n"
                               "  E 111110\n"
                               "  ;\nend;\n"
                               "begin trees;\n"
                               "  translate 1 'Homo sapiens', 2 Pan, 3 C, 4 D, 5 E;\n"
                               "  tree one = [&U] ((1,2),3,(4,5));\n"
                               "  tree two = ((1,3),2,(4,5));\n"
                               "end;\n";

const char* const fasta_seed = ">Homo sapiens\nACGTAC\nGTAC\n>Pan\nACGTACGTAA\n>C\nACG-ACGTAC\n"
                               ">D\nTCGTACGTAC\n>E\nACGTNCGTAC\n";

const char* const newick_seed = "((t0,t1),(t2,t3),((t4,t5),(t6,t7)));\n"
                                "((t0:0.5,t2),t1,('t3',(t4,(t5,(t6,t7)))))92;\n"
                                "[&R] (t7,(t6,(t5,(t4,(t3,(t2,(t1,t0)))))));\n";

const char* const treefile_seed = "tread 'tree(s) from ZEM, for data in fuzz_data'\n"
                                  "(t0 t1 (t2 t3) (t4 t5 (t6 t7)))*\n"
                                  "(t7 (t6 (t5 (t4 (t3 (t2 (t1 t0)))))))*\n"
                                  "(t0 (t1 t2) t3 t4 t5 t6 t7);\n"
                                  "proc-;\n";

const char* const tps_seed = "LM=3\n1.0 2.0\n3.5 4.0\n-1 0.25\nID=first one\n"
                             "LM=3\n1.1 2.0\n3.4 4.1\n-1 0.5\nIMAGE=x.jpg\nID=second\n"
                             "LM=3\n0.9 2.1\n3.6 3.9\n-1.2 0.3\nID=third\n"
                             "LM=3\n1 2\n3 4\n5 6\nID=fourth\n";

const char* const cscript_seed = "/* a comment */\n"
                                 "int total(int *a, int n) {\n"
                                 "    int s = 0, i;\n"
                                 "    for (i = 0; i < n; ++i) s += a[i];\n"
                                 "    return s;\n"
                                 "}\n"
                                 "void main() {\n"
                                 "    int v[4] = {1, 2, 3, 4};\n"
                                 "    char *t = \"text; with 'quotes'\";\n"
                                 "    printf(\"%d %s\\n\", total(v, 4), t);\n"
                                 "}\n";

const char* const macro_seed = "macro=;\n"
                               "var: x y s;\n"
                               "set y 7; set s $abc;\n"
                               "/* a comment; with quote ' and \" */\n"
                               "loop 1 3 set x 'x' + #1; stop\n"
                               "if ('y' == 7) quote Y 'y' \"s\" $s; end\n"
                               "quote '/3.1y' [the end];\n"
                               "set x -5; quote X 'x';\n";

const char* const command_seed = "xread 'commands' 4 5\nA 0011\nB 0101\nC 1100\nD 1111\nE 0000\n;\n"
                                 "ccode + . ;\n"
                                 "tread (A (B (C (D E))));\n"
                                 "quote 'a quoted text; with a semicolon';\n"
                                 "ttags =;\n"
                                 "log stdout;\n";

std::vector<kind_rec> kinds() {
    return {
        {"native", "procedure fuzz_input; xread-;", false, native_seed, {}},
        {"nexus", "procedure fuzz_input; xread-; tplot;", false, nexus_seed, {"end;"}},
        {"fasta", "procedure & fuzz_input; xread-;", false, fasta_seed, {}},
        {"newick", "procedure fuzz_data; procedure [ fuzz_input; tplot;", true, newick_seed, {";"}},
        {"treefile",
         "procedure fuzz_data; procedure fuzz_input; tplot;",
         true,
         treefile_seed,
         {";"}},
        {"tps", "dmerge | fuzz_out fuzz_input;", false, tps_seed, {}, true, true},
        {"cscript", "runc fuzz_input;", false, cscript_seed, {}},
        {"macro", "procedure fuzz_input;", false, macro_seed, {}, false},
        {"command", "procedure fuzz_data; procedure fuzz_input;", true, command_seed, {}, false},
    };
}

// FASTA records and TPS specimens end where the next one begins.
void add_record_boundaries(const kind_rec& k, const std::string& seed, std::vector<size_t>& at) {
    const char* start = std::strcmp(k.name, "fasta") == 0 ? "\n>"
                        : std::strcmp(k.name, "tps") == 0 ? "\nLM"
                                                          : nullptr;
    if (!start) return;
    for (size_t p = seed.find(start); p != std::string::npos; p = seed.find(start, p + 1))
        at.push_back(p + 1);
}

// The lengths of the whole prefixes of the seed.
std::vector<size_t> whole_lengths(const kind_rec& k, const std::string& seed) {
    std::vector<size_t> at{seed.size()};
    for (const std::string& b : k.boundaries)
        for (size_t p = seed.find(b); p != std::string::npos; p = seed.find(b, p + 1)) {
            size_t end = p + b.size();
            at.push_back(end);
            while (end < seed.size() && (seed[end] == ' ' || seed[end] == '\n'))
                at.push_back(++end);
        }
    add_record_boundaries(k, seed, at);
    return at;
}

std::string output_of_file() {
    size_t size = 0;
    const char* text = memory_output("fuzz_out", &size);
    return "\n--- fuzz_out ---\n" + std::string(text, size);
}

// The text ZEM printed for the input (the written file's text after it, for TPS).
std::string run_case(const kind_rec& k, const std::string& input) {
    std::string commands = std::string(k.commands) + " quote " + after_mark + ";\n";
    if (std::strcmp(k.name, "macro") == 0) commands = "macro=; " + commands;
    run_options opt;
    opt.small_data = k.small_data;
    if (k.output_file) {
        register_memory_input("fuzz_out", "", 0);
        opt.after = output_of_file;
    }
    bool cs = std::strcmp(k.name, "cscript") == 0;
    if (cs) {
        cscript_confined = 1;
        cscript_statement_limit = 20000;
    }
    confined_loops = 1;
    macro_loop_budget = 2000;
    std::string out = run_input(commands.c_str(), reinterpret_cast<const uint8_t*>(input.data()),
                                input.size(), opt);
    confined_loops = 0;
    macro_loop_budget = -1;
    if (cs) {
        cscript_confined = 0;
        cscript_statement_limit = -1;
    }
    return out;
}

bool ended_with_error(const std::string& out) {
    return out.find("SOME ERROR OCCURED") != std::string::npos;
}

// The part of the output that shows what was read: everything but the "Reading from" lines.
std::string dump_of(const std::string& out) {
    std::string d;
    size_t p = 0;
    while (p < out.size()) {
        size_t e = out.find('\n', p);
        if (e == std::string::npos) e = out.size();
        std::string line = out.substr(p, e - p);
        if (line.rfind("Reading from", 0) != 0 && line.rfind("Again reading", 0) != 0 &&
            line.rfind("Closing", 0) != 0 && line.find("Tree-tags") == std::string::npos)
            d += line + "\n";
        p = e + 1;
    }
    return d;
}

// What one case came to: "" when it passed, else why not.
struct verdict_ctx {
    const kind_rec* kind;
    std::vector<std::string> whole_dumps;  // dumps of the whole prefixes
};

std::string judge(const verdict_ctx& v, const std::string& input, const std::string& out,
                  bool is_cut) {
    bool error = ended_with_error(out);
    if (!error && out.find(after_mark) == std::string::npos)
        return "read past the end of the file (the next command was never run)";
    if (error || !is_cut || !v.kind->checks_dump) return "";
    (void)input;
    std::string d = dump_of(out);
    for (const std::string& w : v.whole_dumps)
        if (d == w) return "";
    return "a silent partial result (no error, and not the result of a whole file)";
}

struct failure_rec {
    std::string kind, why, input;
};

// Runs the cases in forked children, a batch at a time; a child that dies or hangs marks its
// case and the batch goes on after it.
class case_runner {
public:
    explicit case_runner(bool verbose) : verbose_(verbose) {}
    std::vector<failure_rec> failures;
    long run = 0;

    void run_all(const verdict_ctx& v, const std::vector<std::pair<std::string, bool>>& cases) {
        size_t next = 0;
        while (next < cases.size()) {
            int fds[2];
            if (pipe(fds) != 0) std::abort();
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                for (size_t i = next; i < cases.size(); ++i) {
                    alarm(20);
                    std::string out = run_case(*v.kind, cases[i].first);
                    alarm(0);
                    std::string why = judge(v, cases[i].first, out, cases[i].second);
                    if (std::getenv("XCHECK_DEBUG"))
                        std::fprintf(stderr, "=== case %zu [%s]\n%s\n", i, why.c_str(),
                                     out.c_str());
                    std::string rec = std::to_string(i) + "\t" + why + "\n";
                    if (write(fds[1], rec.data(), rec.size()) < 0) _exit(3);
                }
                _exit(0);
            }
            close(fds[1]);
            std::string all;
            char buf[4096];
            ssize_t r;
            while ((r = read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(r));
            close(fds[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            size_t done = next;
            for (size_t p = 0; p < all.size();) {
                size_t e = all.find('\n', p);
                if (e == std::string::npos) break;
                std::string line = all.substr(p, e - p);
                size_t tab = line.find('\t');
                size_t i = std::stoul(line.substr(0, tab));
                std::string why = line.substr(tab + 1);
                if (!why.empty()) failures.push_back({v.kind->name, why, cases[i].first});
                ++run;
                done = i + 1;
                p = e + 1;
            }
            if (done < cases.size() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                std::string why = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                                      ? "a hang (more than 20 seconds)"
                                      : "a crash (status " + std::to_string(status) + ")";
                failures.push_back({v.kind->name, why, cases[done].first});
                ++run;
                ++done;
            }
            next = done;
            if (verbose_)
                std::fprintf(stderr, "%s: %zu of %zu\n", v.kind->name, next, cases.size());
        }
    }

private:
    bool verbose_;
};

verdict_ctx context_for(const kind_rec& k) {
    verdict_ctx v{&k, {}};
    std::string seed = k.seed;
    // the dumps of the whole prefixes, run in a child so that the parent stays fresh
    std::vector<size_t> lengths = whole_lengths(k, seed);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (size_t n : lengths) {
            std::string d = dump_of(run_case(k, seed.substr(0, n)));
            std::string rec = std::to_string(d.size()) + "\n" + d;
            if (write(fds[1], rec.data(), rec.size()) < 0) _exit(3);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string all;
    char buf[4096];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(r));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    for (size_t p = 0; p < all.size();) {
        size_t e = all.find('\n', p);
        size_t n = std::stoul(all.substr(p, e - p));
        v.whole_dumps.push_back(all.substr(e + 1, n));
        p = e + 1 + n;
    }
    return v;
}

std::string mutate(std::mt19937_64& rng, const std::string& seed, bool& is_cut) {
    static const char* const tokens[] = {";", "'", "\"", "[",    "]",      "(",  ")",    "{",
                                         "}", "*", "/*", "*/",   "\n",     "\r", "\r\n", ",",
                                         "=", "$", "@@", "end;", "proc/;", "\t", "\xff", ">"};
    std::string s = seed;
    auto pos = [&](size_t n) { return n ? static_cast<size_t>(rng() % (n + 1)) : 0; };
    int op = static_cast<int>(rng() % 8);
    is_cut = op == 0;
    switch (op) {
    case 0:  // a cut
        s.resize(pos(s.size()));
        break;
    case 1:  // a byte changed
        if (!s.empty()) s[pos(s.size() - 1)] = static_cast<char>(rng() % 256);
        break;
    case 2: {  // an opening or closing text inserted
        const char* t = tokens[rng() % (sizeof tokens / sizeof tokens[0])];
        s.insert(pos(s.size()), t);
        break;
    }
    case 3: {  // a run deleted
        size_t a = pos(s.size()), n = 1 + rng() % 16;
        s.erase(a, n);
        break;
    }
    case 4: {  // a run doubled
        size_t a = pos(s.size()), n = 1 + rng() % 32;
        s.insert(a, s.substr(a, n));
        break;
    }
    case 5: {  // several changes, then a cut
        for (int k = 0; k < 3; ++k) {
            const char* t = tokens[rng() % (sizeof tokens / sizeof tokens[0])];
            s.insert(pos(s.size()), t);
        }
        s.resize(pos(s.size()));
        break;
    }
    case 6:  // a NUL byte
        s.insert(pos(s.size()), 1, '\0');
        break;
    default: {  // two files' worth: the file after itself, cut
        s += s;
        s.resize(pos(s.size()));
        break;
    }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    bool sweep = false, verbose = false;
    long mutations = 0;
    unsigned long long seed = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sweep")
            sweep = true;
        else if (a == "--mutations" && i + 1 < argc)
            mutations = std::atol(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--kind" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--show" && i + 1 < argc) {
            // the output of a kind's whole file (to see what the dump holds)
            for (const auto& k : kinds())
                if (k.name == std::string(argv[i + 1]))
                    std::fputs(run_case(k, k.seed).c_str(), stdout);
            return 0;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sweep] [--mutations N] [--seed S] [--kind NAME] "
                         "[--verbose]\n",
                         argv[0]);
            return 2;
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<kind_rec> all = kinds();
    std::vector<kind_rec*> chosen;
    for (auto& k : all)
        if (only.empty() || only == k.name) chosen.push_back(&k);
    if (chosen.empty()) {
        std::fprintf(stderr, "no kind %s\n", only.c_str());
        return 2;
    }
    case_runner runner(verbose);
    for (kind_rec* k : chosen) {
        verdict_ctx v = context_for(*k);
        std::vector<std::pair<std::string, bool>> cases;
        std::string s = k->seed;
        if (sweep)
            for (size_t n = 0; n <= s.size(); ++n) cases.emplace_back(s.substr(0, n), true);
        long share = mutations / static_cast<long>(chosen.size());
        if (k == chosen.front()) share += mutations % static_cast<long>(chosen.size());
        std::mt19937_64 rng(seed * 1000003ull + std::hash<std::string>{}(k->name));
        for (long m = 0; m < share; ++m) {
            bool is_cut = false;
            std::string t = mutate(rng, s, is_cut);
            cases.emplace_back(t, is_cut);
        }
        long before = runner.run;
        size_t failed = runner.failures.size();
        runner.run_all(v, cases);
        std::printf("%-9s %7ld cases, %zu failed\n", k->name, runner.run - before,
                    runner.failures.size() - failed);
        std::fflush(stdout);
    }
    for (const failure_rec& f : runner.failures) {
        std::printf("FAIL %s: %s\n  input:", f.kind.c_str(), f.why.c_str());
        for (unsigned char c : f.input) {
            if (c == '\\')
                std::printf("\\\\");
            else if (c >= 32 && c < 127)
                std::putchar(c);
            else
                std::printf("\\x%02x", c);
        }
        std::printf("\n");
    }
    std::printf("total %ld cases, %zu failed\n", runner.run, runner.failures.size());
    return runner.failures.empty() ? 0 : 1;
}
