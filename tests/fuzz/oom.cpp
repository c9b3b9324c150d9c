// The out-of-memory test of a target on one fixture: a clean run notes the bytes in use before
// each allocation from the arena; each is then made to fail in turn by a cap just below what it
// needs. After every failure the message must be the out-of-ram one (or the reader's own
// shortage message), the arena at its floors with every lock tag consistent, the data either
// as a clean run leaves them or gone (never half read, no node labels left behind), and a run
// without the cap as clean.
#include "oom.h"
#include "harness.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/names.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <string>
#include <vector>

namespace zem::fuzz {

namespace {

struct take_rec {
    uint64_t in_use, n;
};
std::vector<take_rec> takes;

void note_take(uint64_t in_use, uint64_t n) { takes.push_back({in_use, n}); }

uint64_t fnv(uint64_t h, const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// The data set and the trees in memory, in a few words.
std::string data_fingerprint() {
    if (!datatag) return "no data";
    uint64_t h = 14695981039346656037ull;
    for (int t = 0; t < nt; ++t) {
        if (taxname && taxname[t])
            h = fnv(h, taxname[t], std::char_traits<char>::length(taxname[t]));
        for (int c = 0; c < nc; ++c) {
            uint32_t v = cell_at(t, c);
            h = fnv(h, &v, sizeof v);
        }
    }
    std::string trees;
    uint64_t th = 14695981039346656037ull;
    for (int i = 0; i < trees_in_mem; ++i) th = fnv(th, mem_tree[i], sizeof(int32_t) * nodz);
    char text[160];
    std::snprintf(text, sizeof text, "%i taxa, %i characters, cells %llx; %i trees %llx", nt, nc,
                  static_cast<unsigned long long>(h), trees_in_mem,
                  static_cast<unsigned long long>(th));
    return text;
}

const int32_t* const lock_tags[] = {&schtag,  &consttag, &datonlytag, &cnamestag,
                                    &packtag, &datatag,  &opttag,     &sanktag};

// What is wrong with the arena after a run (empty: nothing).
std::string arena_fault() {
    if (ram_low_mark() != minseg || ram_high_mark() != maxeg) return "arena not at its floors";
    for (const int32_t* tag : lock_tags)
        if (*tag && !ram_tag_holds_lock(tag)) return "a lock tag names no lock of its own";
    return {};
}

bool shortage_message(const std::string& out) {
    return out.find("out of ram") != std::string::npos ||
           out.find("Tree buffer is full") != std::string::npos ||
           out.find("No space to store new trees") != std::string::npos ||
           out.find("Not enough RAM") != std::string::npos ||
           out.find("Not enough memory to read FASTA sequences") != std::string::npos ||
           out.find("Cannot allocate that much RAM") != std::string::npos;
}

}  // namespace

int oom_test(const fuzz_target_rec* t, const std::string& fixture, int max_points) {
    auto run = [&] {
        return t->run(reinterpret_cast<const uint8_t*>(fixture.data()), fixture.size());
    };
    takes.clear();
    ram_take_observer = note_take;
    std::string clean = run();
    ram_take_observer = nullptr;
    std::string clean_data = data_fingerprint();
    std::vector<take_rec> points = takes;
    if (points.empty()) {
        std::fprintf(stderr, "%s: no allocation from the arena\n", t->name);
        return 0;
    }
    int failures = 0;
    size_t step = points.size() <= static_cast<size_t>(max_points)
                      ? 1
                      : (points.size() + max_points - 1) / max_points;
    int tried = 0;
    for (size_t i = 0; i < points.size(); i += step) {
        const take_rec& p = points[i];
        uint64_t need = (p.n + 7) & ~uint64_t{7};
        ram_test_cap = p.in_use + need - (need >= 8 ? 8 : 0);
        if (ram_test_cap == 0) ram_test_cap = 1;
        std::string out = run();
        ram_test_cap = 0;
        ++tried;
        std::string fault;
        std::string data = data_fingerprint();
        if (!shortage_message(out))
            fault = "no out-of-ram message";
        else if (std::string a = arena_fault(); !a.empty())
            fault = a;
        else if (data != "no data" && data != clean_data && data != small_data_fingerprint())
            fault = "data left half read (" + data + ")";
        else if (!datonlytag && (nodmsg || data_nodmsg))
            fault = "node labels left in the released arena";
        else if (run() != clean)
            fault = "the next clean run differs";
        if (!fault.empty()) {
            ++failures;
            if (failures <= 10)
                std::fprintf(stderr, "%s: allocation %zu of %zu (%llu bytes, %llu in use): %s\n",
                             t->name, i + 1, points.size(), static_cast<unsigned long long>(p.n),
                             static_cast<unsigned long long>(p.in_use), fault.c_str());
        }
    }
    std::fprintf(stderr, "%s: %d of %zu allocations made to fail%s\n", t->name, tried,
                 points.size(),
                 failures ? (", " + std::to_string(failures) + " faults").c_str() : "");
    return failures ? 1 : 0;
}

// The data set the small-data targets read before their input, as data_fingerprint gives it.
std::string small_data_fingerprint() {
    static std::string fp;
    if (fp.empty()) {
        run_input("procedure fuzz_data;\n", nullptr, 0, {.small_data = true});
        fp = data_fingerprint();
    }
    return fp;
}

}  // namespace zem::fuzz
