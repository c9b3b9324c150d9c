// Times the packing of complexes of linked characters: a complex of six members and 2,048
// recoded states with a dynamic link (its cost matrix built, the triangle inequality checked
// in full, a repair and a second build), and 200 complexes of three members on 500 taxa.
// Each figure is the best of a few runs of pack_complexes, in wall and CPU time.
// Not a test: CI never runs it (target bench_links, built only when asked for).
// Usage: bench_links [scratch folder (.)] [runs (3)]
#include "bench_support.h"
#include "links/links.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

using namespace zem;

namespace {

using bench::cpu_seconds;
using bench::timing;
using bench::wall_seconds;

// Six characters of 4, 4, 4, 4, 4 and 2 states, every state seen, on 60 taxa.
std::string write_big_complex(const std::string& folder) {
    std::string path = folder + "/links_big.dat";
    std::mt19937 rng(62);
    std::ofstream out(path);
    out << "xread\n6 60\n";
    for (int t = 0; t < 60; ++t) {
        out << "t" << t << " ";
        for (int c = 0; c < 6; ++c) out << (c == 5 ? t % 2 : static_cast<int>(rng() % 4));
        out << "\n";
    }
    out << ";\nproc/;\n";
    return path;
}

// 200 complexes of a superordinate (absent in about a fifth of the taxa) and two dependents
// of two or three states, on 500 taxa.
std::string write_many_complexes(const std::string& folder) {
    std::string path = folder + "/links_many.dat";
    std::mt19937 rng(49);
    std::ofstream out(path);
    out << "xread\n600 500\n";
    for (int t = 0; t < 500; ++t) {
        out << "t" << t << " ";
        for (int k = 0; k < 200; ++k) {
            bool present = t == 0 ? false : rng() % 5 != 0;
            out << (present ? '1' : '0');
            for (int s = 0; s < 2; ++s)
                out << (present ? static_cast<char>('0' + rng() % (2 + s)) : '-');
        }
        out << "\n";
    }
    out << ";\nproc/;\n";
    return path;
}

timing best_pack(int runs) {
    timing best{1e30, 1e30};
    for (int r = 0; r < runs; ++r) {
        ram_unlock(&opttag);
        ram_unlock(&schtag);
        skip_trian_check = 0;
        double w = wall_seconds(), c = cpu_seconds();
        pack_complexes();
        timing t{wall_seconds() - w, cpu_seconds() - c};
        if (t.wall < best.wall) best = t;
        bench::run(";");
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string big = write_big_complex(folder);
    if (!bench::start_with_matrix("bench_links", big.c_str(), 400, "xlinks=6;")) return 1;
    bench::run("xlinks 1:1 [+1 5 0>1 ]; xlinks 0:0 <+1 1 0 > <+1 2 0 > <+1 3 0 > <+1 4 0 >;");
    timing a = best_pack(runs);
    std::printf("complex of %i states (6 members, dynamic link, full triangle check): %.3f s "
                "wall, %.3f s CPU (goal 1 s)\n",
                inappnucs ? nuc_num_states(0) : 0, a.wall, a.cpu);
    std::string many = write_many_complexes(folder);
    std::string text = "xwipe; xlinks=2; proc " + many + "; xlinks";
    for (int k = 0; k < 200; ++k) {
        int s = 3 * k;
        text += " " + std::to_string(s) + ":0 <" + std::to_string(s + 1) + " -> <" +
                std::to_string(s + 2) + " ->";
    }
    // The definitions are longer than one input line holds: read them from a file.
    std::string defs = folder + "/links_many.run";
    std::ofstream(defs) << text << ";\nproc/;\n";
    if (!bench::run("proc " + defs + ";") || !LinkList) {
        std::fprintf(stderr, "bench_links: cannot read %s\n", defs.c_str());
        return 1;
    }
    timing b = best_pack(runs);
    std::printf("%i complexes of 3 members on 500 taxa: %.1f ms wall, %.1f ms CPU (goal 50 ms)\n",
                inappnucs, b.wall * 1000, b.cpu * 1000);
    return 0;
}
