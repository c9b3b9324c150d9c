// The tree comparisons of "dcomp" when the arena cannot hold their tables: no command reaches
// this (the command raises "mxram" to 400 MB first, and a small data set needs little), so the
// arena is held just above what is in use: every allocation is granted as it comes, with a few
// bytes to spare, which is far less than the tables need. The message is printed, the
// comparisons and critical cells are skipped, and the command goes on to the statistics
// (no critical-cell lines, no "-not-" images).
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// Two versions of a small matrix with trees (the command-level critical-cell fixture).
const char* const first_file =
    "xread\n'newer version'\n10 8\n"
    "Alismataceae      2112010021\nAmborellaceae     0001100021\nAnnonaceae        3001011100\n"
    "Aristolochioideae 3012010020\nAsarumoideae      3002010020\nAscarina          2021130121\n"
    "Austrobaileyaceae 2001000020\nBerberidaceae     3012112010\n;\n"
    "cnames\n{0 perianth s0 s1 s2 s3;\n{1 whorls s0 s1 s2 s3;\n{2 stamens s0 s1 s2 s3;\n"
    "{3 carpels s0 s1 s2 s3;\n{4 ovules s0 s1 s2 s3;\n{5 seedcoat s0 s1 s2 s3;\n"
    "{6 endosperm s0 s1 s2 s3;\n{7 leaves s0 s1 s2 s3;\n{8 nodes s0 s1 s2 s3;\n"
    "{9 sieve s0 s1 s2 s3;\n;\ntread\n(0 (3 (7 (4 (2 (6 (1 5 )))))))\n;\nproc/;\n";
const char* const second_file =
    "xread\n'older version'\n10 8\n"
    "Alismataceae      2112010021\nAmborellaceae     0001100020\nAnnonaceae        2011011100\n"
    "Aristolochioideae 3012010020\nAsarumoideae      3002010020\nAscarina          2021130120\n"
    "Austrobaileyaceae 2001100020\nBerberidaceae     3012112010\n;\n"
    "cnames\n{0 perianth s0 s1 s2 s3;\n{1 whorls s0 s1 s2 s3;\n{2 stamens s0 s1 s2 s3;\n"
    "{3 carpels s0 s1 s2 s3;\n{4 ovules s0 s1 s2 s3;\n{5 seedcoat s0 s1 s2 s3;\n"
    "{6 endosperm s0 s1 s2 s3;\n{7 leaves s0 s1 s2 s3;\n{8 nodes s0 s1 s2 s3;\n"
    "{9 pollen s0 s1 s2 s3;\n;\ntread\n(0 (3 (4 (7 ((1 6 )(2 5 )))))) *\n"
    "(0 (((1 6 )(2 5 ))(3 (4 7 )))) *\n(0 ((2 (5 (1 6 )))(3 (4 7 ))))\n;\nproc/;\n";

// Every allocation is granted, leaving this many bytes free after it.
constexpr uint64_t spare = 16;
void hold_arena_close(uint64_t in_use, uint64_t n) { ram_test_cap = in_use + n + spare + 8; }

struct scratch_folder {
    char path[32] = "/tmp/zem_dcomp_XXXXXX";
    scratch_folder() {
        if (!mkdtemp(path)) std::abort();
    }
    ~scratch_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const char* name, const char* text) const {
        std::string p = std::string(path) + "/" + name;
        std::FILE* f = std::fopen(p.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
        return p;
    }
};

std::string run_dcomp(const scratch_folder& dir, bool held) {
    const std::string a = dir.write("a.dat", first_file), b = dir.write("b.dat", second_file);
    // "/3" (the default methods) first: a name that begins with "/" would be read as that switch.
    const std::string cmd = "dcomp /3 " + std::string(dir.path) + "/out.dat " + a + " " + b + ";";
    if (held) ram_take_observer = hold_arena_close;
    bool ok = false;
    const int namesize_was = Namesize;
    std::string out = test::run_commands(cmd, &ok);
    ram_take_observer = nullptr;
    ram_test_cap = 0;
    // "dcomp" raises the name size for good: the suites after this one read names at the size
    // a session starts with.
    if (datonlytag) wipe_data();
    Namesize = namesize_was;
    EXPECT_TRUE(ok) << out;
    return out;
}

}  // namespace

TEST(DcompMemory, TooLittleArenaSkipsTheTreeComparisons) {
    scratch_folder dir;
    const std::string plain = run_dcomp(dir, false);
    const char* message = "Not enough RAM available to compare character fits on trees\n";
    EXPECT_EQ(plain.find(message), std::string::npos);
    EXPECT_NE(plain.find("differences critical for tree differences"), std::string::npos) << plain;
    EXPECT_NE(plain.find("a-not-b.svg"), std::string::npos) << plain;

    const std::string held = run_dcomp(dir, true);
    EXPECT_NE(held.find(message), std::string::npos) << held;
    EXPECT_EQ(held.find("Characters favoring tree(s)"), std::string::npos) << held;
    EXPECT_EQ(held.find("critical for tree differences"), std::string::npos) << held;
    EXPECT_EQ(held.find("-not-"), std::string::npos) << held;
    // The command goes on: the cells are merged and the statistics printed as without the
    // shortage.
    const auto stats = [](const std::string& s) { return s.substr(s.find("\nFinal combined matrix")); };
    ASSERT_NE(held.find("\nFinal combined matrix"), std::string::npos) << held;
    EXPECT_NE(stats(held).find("matrix cells with different states"), std::string::npos);
    EXPECT_EQ(stats(plain).find("Matrices share"), stats(held).find("Matrices share"));
}
