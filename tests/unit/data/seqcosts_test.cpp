// Edit costs of sequences read as strings. Plan: known costs on short nucleotide sequences
// (gaps left out or read as missing, ambiguity codes matching, substitutions against gap
// runs, one run of gaps opened once), the gaps-only count, protein gaps, inactive characters
// left out, the refusal of other data, unit costs against an independent edit distance on
// random sequences, and the distances of "rcompl" forwards and reverse-complemented.
#include "data/data.h"
#include "data/nstates.h"
#include "data/seqcosts.h"
#include "interp/cmdfiles.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Reads the sequences as FASTA after "nstates" with the data type; gaps as a state or missing.
// Shorter sequences are filled up with gaps to the longest one's length.
void read_sequences(const char* type, const std::vector<std::string>& seqs, bool gaps = true) {
    size_t length = 0;
    for (const std::string& s : seqs) length = std::max(length, s.size());
    std::string text;
    for (size_t i = 0; i < seqs.size(); ++i)
        text += ">t" + std::to_string(i) + "\n" + seqs[i] +
                std::string(length - seqs[i].size(), '-') + "\n";
    char path[] = "/tmp/zem_seqcosts_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    test::init();
    warning = 0;
    report_status = 0;
    test::capture out;
    test::set_input(type);
    cmd_nstates();
    test::set_input(gaps ? "gaps ;" : "nogaps ;");
    cmd_nstates();
    std::string command = std::string("& ") + path + " ;";
    test::set_input(command.c_str());
    cmd_procedure();
    std::remove(path);
    ASSERT_EQ(nt, static_cast<int>(seqs.size())) << out.text();
}

int64_t cost(int a, int b, int32_t sub = 1, int32_t open = 1, int32_t ext = 1) {
    return sequence_edit_cost(a, b, 0, sub, open, ext);
}

int64_t gaps(int a, int b) { return sequence_edit_cost(a, b, 1, 1, 1, 1); }

TEST(SequenceEditCost, KnownCostsOnNucleotides) {
    read_sequences("dna ;", {"ACGT", "AC-T", "ACRT", "ACCT", "AAAACCCC", "AACC", "TTTT"});
    EXPECT_EQ(cost(0, 1), 1);  // the gap cell is left out: one base missing
    EXPECT_EQ(gaps(0, 1), 0);  // one gap position, halved and rounded down
    EXPECT_EQ(cost(0, 2), 0);  // R holds the G
    EXPECT_EQ(cost(0, 3), 1);
    EXPECT_EQ(cost(0, 3, 5), 2);  // two one-base gaps are cheaper than a substitution of 5
    EXPECT_EQ(cost(0, 3, 5, 3, 3), 5);
    EXPECT_EQ(cost(4, 5), 4);
    EXPECT_EQ(cost(4, 5, 1, 3, 1), 6);  // AA[AACC]CC: one run, opened once
    EXPECT_EQ(gaps(4, 5), 2);
    EXPECT_EQ(cost(5, 4, 1, 3, 1), 6);
    EXPECT_EQ(cost(0, 6), 3);
    EXPECT_EQ(cost(3, 3, 7, 7, 7), 0);
}

TEST(SequenceEditCost, GapsReadAsMissingMatchEverything) {
    read_sequences("dna ;", {"ACGT", "AC-T", "ACGT", "ACGT"}, false);
    EXPECT_EQ(cost(0, 1), 0);
    EXPECT_EQ(gaps(0, 1), 0);
}

TEST(SequenceEditCost, ProteinGapsAndInactiveCharacters) {
    read_sequences("prot ;", {"ACDEF", "AC-EF", "WCDEF", "ACDEF"});
    EXPECT_EQ(cost(0, 1), 1);
    EXPECT_EQ(cost(0, 2), 1);
    charcodes[0].active = 0;
    EXPECT_EQ(cost(0, 2), 0);
    EXPECT_EQ(cost(0, 1), 1);
    charcodes[0].active = 1;
}

TEST(SequenceEditCost, OtherDataRefused) {
    read_sequences("8 ;", {"0101", "0011", "1100", "1111"});
    test::set_input(";");
    test::capture out;
    inbground = 0;
    int done = framed_call([](void*) { cost(0, 1); }, nullptr);
    inbground = 1;
    std::string error = out.text();
    EXPECT_EQ(done, 0);
    EXPECT_NE(error.find("Edit cost is valid only for DNA/PROT data"), std::string::npos) << error;
}

// The unit-cost edit distance of two sets of bases, computed plainly.
int64_t plain_distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<int64_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int64_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int64_t>(i);
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min(
                {prev[j - 1] + ((a[i - 1] & b[j - 1]) ? 0 : 1), prev[j] + 1, cur[j - 1] + 1});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

TEST(SequenceEditCost, UnitCostsAreTheEditDistance) {
    std::mt19937 rng(5);
    const char symbols[] = "ACGTACGTACGT-RN";
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> seqs(4);
        for (auto& s : seqs)
            for (int k = 0; k < 30; ++k) s += symbols[rng() % (sizeof symbols - 1)];
        read_sequences("dna ;", seqs);
        auto bases = [](int t) {
            std::vector<uint32_t> v;
            for (int c = 0; c < nc; ++c)
                if (cell_at(t, c) != 16) v.push_back(cell_at(t, c));
            return v;
        };
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(cost(a, b), plain_distance(bases(a), bases(b)))
                    << seqs[a] << " " << seqs[b];
    }
}

TEST(RangeEditDistance, ForwardsAndReverseComplemented) {
    // Taxon 1 is taxon 0 reversed and complemented; taxon 3 holds only gaps and missing cells
    // in characters 0 to 3.
    read_sequences("dna ;", {"AACGTTTG", "CAAACGTT", "AACGTTAG", "--?-ACGT"});
    EXPECT_EQ(range_edit_distance(0, -1, 0, 8), 0);
    EXPECT_EQ(range_edit_distance(-1, 0, 0, 8), 0);
    EXPECT_GT(range_edit_distance(0, 1, 0, 8), 0);
    EXPECT_EQ(range_edit_distance(0, 2, 0, 8), 1);
    EXPECT_EQ(range_edit_distance(0, 3, 0, 8), 4 - 4);  // AACGTTTG against ACGT: 4 indels
    EXPECT_EQ(range_edit_distance(3, 0, 0, 4), -1);
    EXPECT_EQ(range_edit_distance(0, 3, 0, 4), -2);
    EXPECT_EQ(reverse_match_distance(0, 2, 0, 8, 1), -3);  // one column in eight differs
    EXPECT_EQ(reverse_match_distance(0, 2, 0, 8, 0), 1);
}

}  // namespace
