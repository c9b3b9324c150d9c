// Times the C-script interpreter: simple statements a second (a loop of four one-operator
// assignments on int and double locals), calls a second of a recursive fib(25), calls a second
// of a function taking two structs of three doubles by value and returning one, and the time
// of an empty run (state, headers, script, main). Each figure is the best of five runs; wall
// and CPU time (getrusage) are printed. Goal: 20 million simple statements a second.
// Not a test: CI never runs it (target bench_cscript, built only when asked for).
// Usage: bench_cscript [loop passes (5000000)]
#include "bench_support.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

using bench::cpu_seconds;
using bench::timing;

timing time_script(const std::string& path, int runs) {
    timing best{1e30, 1e30};
    for (int r = 0; r < runs; ++r) {
        double c0 = cpu_seconds(), w0 = bench::wall_seconds();
        if (!bench::run("runc " + path + ";")) {
            std::fprintf(stderr, "bench_cscript: %s failed\n", path.c_str());
            std::exit(1);
        }
        double w = bench::wall_seconds() - w0, c = cpu_seconds() - c0;
        if (w < best.wall) best.wall = w;
        if (c < best.cpu) best.cpu = c;
    }
    return best;
}

std::string write_script(const char* name, const std::string& text) {
    std::string path = std::string("/tmp/bench_cscript_") + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "bench_cscript: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    long passes = argc > 1 ? std::atol(argv[1]) : 5000000;
    interpreter_init();
    init_base_input();
    inbground = 1;
    silent = 2;
    std::string loop = write_script(
        "loop.c", "void main() { int i, a = 1, b = 2, c = 3, d = 0; double x = 1.0, y = 2.0, z = 0.0;\n"
                  "for (i = 0; i < " + std::to_string(passes) +
                      "; i++) { a = b + c; d = a - b; x = y * c; z = x + y; } }\n");
    std::string empty = write_script("empty.c", "void main() { }\n");
    std::string loop0 = write_script(
        "loop0.c", "void main() { int i, a = 1, b = 2, c = 3, d = 0; double x = 1.0, y = 2.0, z = 0.0;\n"
                   "for (i = 0; i < " + std::to_string(passes) + "; i++) { } }\n");
    std::string fib = write_script(
        "fib.c", "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                 "void main() { fib(25); }\n");
    const long struct_calls = passes / 5;
    std::string vec = write_script(
        "vec.c", "struct v { double x; double y; double z; };\n"
                 "struct v add(struct v a, struct v b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }\n"
                 "void main() { struct v s, d; int i; d.x = 1; d.y = 2; d.z = 3;\n"
                 "for (i = 0; i < " + std::to_string(struct_calls) + "; i++) s = add(s, d); }\n");
    timing e = time_script(empty, 20);
    timing l = time_script(loop, 5);
    timing l0 = time_script(loop0, 5);
    timing f = time_script(fib, 5);
    timing v = time_script(vec, 5);
    double stmts = 4.0 * static_cast<double>(passes);
    const double fib_calls = 242785.0;  // calls of fib(n) made by fib(25)
    std::printf("empty run: %.3f ms (wall), %.3f ms (CPU)\n", e.wall * 1e3, e.cpu * 1e3);
    std::printf("simple statements (loop included): %.1f million a second (wall), %.1f (CPU)\n",
                stmts / l.wall / 1e6, stmts / l.cpu / 1e6);
    std::printf("simple statements (empty loop subtracted): %.1f million a second (CPU)\n",
                stmts / (l.cpu - l0.cpu) / 1e6);
    std::printf("fib(25): %.1f million calls a second (wall), %.1f (CPU)\n",
                fib_calls / f.wall / 1e6, fib_calls / f.cpu / 1e6);
    std::printf("structs by value: %.1f million calls a second (wall), %.1f (CPU)\n",
                static_cast<double>(struct_calls) / v.wall / 1e6, static_cast<double>(struct_calls) / v.cpu / 1e6);
    for (const std::string& p : {loop, empty, loop0, fib, vec}) std::remove(p.c_str());
    return 0;
}
