// Named output files replaced whole: the old file stands until the new one is complete, a
// failed write (here a file-size limit) or a discard leaves it as it was and no stray file,
// "+" starts from the old text, the old file's mode and a link are kept, devices are written
// in place, and at the end of the process only files kept open between commands are kept.
// Appends that end together keep every text; a TERM or HUP, and the next write after a kill,
// leave no new file behind.
#include "interp/file_writer.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

struct scratch_dir {
    std::string path;
    scratch_dir() {
        char tmpl[] = "/tmp/zem_writer_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~scratch_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const char* name) const { return path + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }
};

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

TEST(FileWriter, TheOldFileStandsUntilTheNewOneIsCompleteAndDiscardKeepsIt) {
    scratch_dir dir;
    std::string name = dir / "t.tre";
    spit(name, "old text\n");
    {
        file_writer w;
        ASSERT_TRUE(w.open(name.c_str()));
        std::fputs("new text\n", w.fp());
        ASSERT_FALSE(w.write_failed());
        EXPECT_EQ(slurp(name), "old text\n");  // written, flushed, not yet in place
        EXPECT_EQ(dir.entries().size(), 2u);
        ASSERT_TRUE(w.commit());
        EXPECT_FALSE(w.is_open());
    }
    EXPECT_EQ(slurp(name), "new text\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.tre"});
    {
        file_writer w;
        ASSERT_TRUE(w.open(name.c_str()));
        std::fputs("dropped\n", w.fp());
        w.discard();
        file_writer gone_with_its_scope;  // as when an error ends the command
        ASSERT_TRUE(gone_with_its_scope.open(name.c_str()));
        std::fputs("dropped too\n", gone_with_its_scope.fp());
    }
    EXPECT_EQ(slurp(name), "new text\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.tre"});
    // A name not there before is made only by the commit.
    file_writer w;
    ASSERT_TRUE(w.open((dir / "fresh.tre").c_str()));
    EXPECT_EQ(access((dir / "fresh.tre").c_str(), F_OK), -1);
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(slurp(dir / "fresh.tre"), "");
}

TEST(FileWriter, AWriteThatFailsLeavesTheOldFileWhole) {
    scratch_dir dir;
    std::string name = dir / "big.tre";
    std::string old_text(6000, 'o');
    spit(name, old_text);
    auto was_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    small.rlim_cur = 4096;
    {
        file_writer w;
        ASSERT_TRUE(w.open(name.c_str()));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string text(10000, 'n');
        std::fwrite(text.data(), 1, text.size(), w.fp());
        bool failed = w.write_failed();
        bool committed = w.commit();
        setrlimit(RLIMIT_FSIZE, &was);
        EXPECT_TRUE(failed);
        EXPECT_FALSE(committed);
    }
    std::signal(SIGXFSZ, was_signal);
    EXPECT_EQ(slurp(name), old_text);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.tre"});
}

TEST(FileWriter, AppendingStartsFromTheOldTextAndTheOldModeAndLinkAreKept) {
    scratch_dir dir;
    std::string name = dir / "a.tre";
    spit(name, "first\n");
    chmod(name.c_str(), 0640);
    ASSERT_EQ(symlink("a.tre", (dir / "link.tre").c_str()), 0);
    file_writer w;
    ASSERT_TRUE(w.open((dir / "link.tre").c_str(), true));
    std::fputs("second\n", w.fp());
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(slurp(name), "first\nsecond\n");
    struct stat st {};
    ASSERT_EQ(lstat((dir / "link.tre").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A new file gets the mode any file made by the program gets.
    mode_t mask = umask(022);
    ASSERT_TRUE(w.open((dir / "new.tre").c_str()));
    ASSERT_TRUE(w.commit());
    umask(mask);
    ASSERT_EQ(stat((dir / "new.tre").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(FileWriter, DevicesAreWrittenInPlace) {
    file_writer w;
    ASSERT_TRUE(w.open("/dev/null"));
    std::fputs("nothing", w.fp());
    ASSERT_TRUE(w.commit());
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(FileWriter, AtTheEndOnlyFilesKeptOpenBetweenCommandsArePutInPlace) {
    scratch_dir dir;
    spit(dir / "cut.nex", "old export\n");
    file_writer lasting, cut;
    ASSERT_TRUE(lasting.open((dir / "kept.tre").c_str(), false, true));
    ASSERT_TRUE(cut.open((dir / "cut.nex").c_str()));
    std::fputs("trees so far\n", lasting.fp());
    std::fputs("half an expo", cut.fp());
    EXPECT_EQ(end_open_writers(), "");
    EXPECT_FALSE(lasting.is_open());
    EXPECT_FALSE(cut.is_open());
    EXPECT_EQ(slurp(dir / "kept.tre"), "trees so far\n");
    EXPECT_EQ(slurp(dir / "cut.nex"), "old export\n");
    EXPECT_EQ(dir.entries().size(), 2u);
}

// Appends that end together each keep their text: eight processes open the same file to
// append (each has its text ready while the others are open), then all commit at once.
TEST(FileWriter, AppendsThatEndTogetherAllKeepTheirText) {
    scratch_dir dir;
    std::string name = dir / "all.tre";
    spit(name, "head\n");
    constexpr int runs = 8;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> kids;
    for (int k = 0; k < runs; ++k) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            file_writer w;
            if (!w.open(name.c_str(), true)) _exit(2);
            for (int line = 0; line < 200; ++line)
                std::fprintf(w.fp(), "run %i line %i\n", k, line);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(3);  // all start their commit together
            _exit(w.commit() ? 0 : 4);
        }
        kids.push_back(pid);
    }
    close(go[0]);
    usleep(200000);
    close(go[1]);
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = slurp(name);
    EXPECT_EQ(text.rfind("head\n", 0), 0u);
    size_t total = 5;
    for (int k = 0; k < runs; ++k) {
        std::string block;
        for (int line = 0; line < 200; ++line)
            block += "run " + std::to_string(k) + " line " + std::to_string(line) + "\n";
        EXPECT_NE(text.find(block), std::string::npos) << "the block of run " << k << " is lost";
        total += block.size();
    }
    EXPECT_EQ(text.size(), total);
    EXPECT_EQ(dir.entries().size(), 1u);
}

// A TERM or a HUP while a file is being written removes the new file (and the append's) and
// ends the process as the signal does; the old file stays as it was.
TEST(FileWriter, TermAndHupRemoveTheNewFiles) {
    for (int sig : {SIGTERM, SIGHUP}) {
        scratch_dir dir;
        spit(dir / "t.tre", "old\n");
        spit(dir / "a.tre", "old\n");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(sig, SIG_DFL);
            file_writer w, a;
            if (!w.open((dir / "t.tre").c_str()) || !a.open((dir / "a.tre").c_str(), true))
                _exit(2);
            std::fputs("new text\n", w.fp());
            std::fputs("appended\n", a.fp());
            std::fflush(nullptr);
            raise(sig);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(slurp(dir / "t.tre"), "old\n");
        EXPECT_EQ(slurp(dir / "a.tre"), "old\n");
        EXPECT_EQ(dir.entries().size(), 2u) << "signal " << sig;
    }
}

// A new file left by a process killed outright (kill -9) goes the next time a file of that
// name is written; one of a process still running stays.
TEST(FileWriter, ANewFileLeftByADeadProcessGoesAtTheNextWrite) {
    scratch_dir dir;
    std::string name = dir / "k.tre";
    spit(name, "old\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        file_writer w;
        if (!w.open(name.c_str())) _exit(2);
        std::fputs("half", w.fp());
        std::fflush(w.fp());
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(dir.entries().size(), 2u);
    file_writer live;
    ASSERT_TRUE(live.open(name.c_str()));  // this process's own new file stays while open
    file_writer w;
    ASSERT_TRUE(w.open(name.c_str()));
    EXPECT_EQ(dir.entries().size(), 3u);  // the old file and the two of this process
    std::fputs("new\n", w.fp());
    ASSERT_TRUE(w.commit());
    live.discard();
    EXPECT_EQ(slurp(name), "new\n");
    EXPECT_EQ(dir.entries().size(), 1u);
}
