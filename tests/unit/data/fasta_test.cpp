// The FASTA writer on data sets read by the FASTA reader: nucleotide sets at 1-byte cells
// (ambiguity codes, the fourth base as "T"), gaps written or left out with the line breaks
// counting written symbols only, and digit states and missing cells at wider cells.
#include "data/fasta.h"
#include "data/nstates.h"
#include "interp/cmdfiles.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

using namespace zem;

namespace {

// Reads the FASTA text after "nstates" with the data type, and with gaps read as a state
// when asked.
void read_fasta_text(const char* nstates, const std::string& fasta, bool gaps = false) {
    char path[] = "/tmp/zem_fasta_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(fasta.c_str(), f);
    std::fclose(f);
    test::capture out;
    test::set_input(nstates);
    cmd_nstates();
    test::set_input(gaps ? "gaps ;" : "nogaps ;");
    cmd_nstates();
    std::string command = std::string("& ") + path + " ;";
    test::set_input(command.c_str());
    cmd_procedure();
    std::remove(path);
}

// What the writer writes with the mode.
std::string written_text(int mode) {
    FILE* written = std::tmpfile();
    write_fasta(written, mode);
    std::rewind(written);
    std::string text;
    for (int c = std::fgetc(written); c != EOF; c = std::fgetc(written))
        text.push_back(static_cast<char>(c));
    std::fclose(written);
    return text;
}

TEST(FastaWriter, NucleotideSetsAndGaps) {
    const std::string in = ">a\nACGTR-\n>b\nAcgU?-\n>c\nAC-TYN\n>d\nACGTAA\n";
    read_fasta_text("dna ;", in, true);
    EXPECT_EQ(written_text(1), ">a\nACGTR-\n>b\nACGT?-\n>c\nAC-TYN\n>d\nACGTAA\n");
    EXPECT_EQ(written_text(2), ">a\nACGTR\n>b\nACGT?\n>c\nACTYN\n>d\nACGTAA\n");
}

TEST(FastaWriter, LineBreaksCountWrittenSymbols) {
    std::string row(70, 'A');
    std::string gapped = std::string(10, '-') + std::string(60, 'C');
    std::string in = ">a\n" + row + "\n>b\n" + gapped + "\n>c\n" + row + "\n>d\n" + row + "\n";
    read_fasta_text("dna ;", in, true);
    std::string text = written_text(2);
    EXPECT_NE(text.find(">b\n" + std::string(60, 'C') + "\n>c"), std::string::npos);
    EXPECT_NE(text.find(">a\n" + std::string(60, 'A') + "\n" + std::string(10, 'A') + "\n"),
              std::string::npos);
}

TEST(FastaWriter, DigitStatesInWideCells) {
    const std::string in = ">a\n0123\n>b\n9876\n>c\n0?-1\n>d\n1111\n";
    // "-" and "?" are both missing in standard data: missing is written "?", and no gap is
    // left out, whatever the mode.
    const std::string out = ">a\n0123\n>b\n9876\n>c\n0??1\n>d\n1111\n";
    read_fasta_text("32 ;", in);
    EXPECT_EQ(written_text(1), out);
    EXPECT_EQ(written_text(2), out);
    read_fasta_text("16 ;", in);
    EXPECT_EQ(written_text(1), out);
    read_fasta_text("8 ;", ">a\n0123\n>b\n7654\n>c\n0?-1\n>d\n1111\n");
    EXPECT_EQ(written_text(2), ">a\n0123\n>b\n7654\n>c\n0??1\n>d\n1111\n");
}

}  // namespace
