// fuzz_replay: runs stored inputs through a fuzzing target in one process, as the fuzzers do,
// without libFuzzer. "--compare" also runs each input in a fresh state (a child forked before
// the first input) and checks that both outputs agree byte for byte, which is what the
// harness's state reset promises.
//   fuzz_replay [--compare] TARGET PATH...   (a folder stands for the files in it)
//   fuzz_replay --print TARGET FILE          (the output of one input)
//   fuzz_replay --oom TARGET FILE            (the out-of-memory test on a fixture)
//   fuzz_replay --list
#include "harness.h"
#include "oom.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using zem::fuzz::fuzz_target_rec;

namespace {

std::vector<std::string> input_files(char** paths, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        fs::path p(paths[i]);
        if (fs::is_directory(p)) {
            std::vector<std::string> in_dir;
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                    in_dir.push_back(e.path().string());
            std::sort(in_dir.begin(), in_dir.end());
            files.insert(files.end(), in_dir.begin(), in_dir.end());
        } else if (fs::exists(p)) {
            files.push_back(p.string());
        }
    }
    return files;
}

std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string run_one(const fuzz_target_rec* t, const std::string& bytes) {
    return t->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The output of one input in a child forked now; "<child failed>" when it did not end well.
std::string run_in_child(const fuzz_target_rec* t, const std::string& bytes) {
    int fds[2];
    if (pipe(fds) != 0) return "<no pipe>";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = run_one(t, bytes);
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            ssize_t w = write(fds[1], p, left);
            if (w <= 0) _exit(3);
            p += w;
            left -= static_cast<size_t>(w);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[65536];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "<child failed>";
    return out;
}

// The first line where two outputs part, for the report.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto line = [&](const std::string& s) {
        size_t end = s.find('\n', start);
        return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    return "  fresh:    " + line(a) + "\n  replayed: " + line(b) + "\n";
}

int usage() {
    std::fprintf(stderr, "usage: fuzz_replay [--compare] TARGET PATH...\n"
                         "       fuzz_replay --print TARGET FILE\n"
                         "       fuzz_replay --oom TARGET FILE\n"
                         "       fuzz_replay --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (int i = 0; i < zem::fuzz::fuzz_target_count; ++i)
            std::printf("%-10s %s\n", zem::fuzz::fuzz_targets[i].name,
                        zem::fuzz::fuzz_targets[i].what);
        return 0;
    }
    bool compare = false, print = false, oom = false;
    int a = 1;
    if (a < argc && std::strcmp(argv[a], "--compare") == 0)
        compare = true, ++a;
    else if (a < argc && std::strcmp(argv[a], "--print") == 0)
        print = true, ++a;
    else if (a < argc && std::strcmp(argv[a], "--oom") == 0)
        oom = true, ++a;
    if (a >= argc) return usage();
    const fuzz_target_rec* t = zem::fuzz::find_fuzz_target(argv[a]);
    if (!t) {
        std::fprintf(stderr, "fuzz_replay: no target \"%s\"\n", argv[a]);
        return usage();
    }
    std::vector<std::string> files = input_files(argv + a + 1, argc - a - 1);
    if (files.empty()) {
        std::fprintf(stderr, "fuzz_replay: no inputs for %s\n", t->name);
        return 1;
    }
    zem::fuzz::harness_init();
    std::vector<std::string> inputs;
    for (const auto& f : files) inputs.push_back(file_bytes(f));
    if (oom) {
        int faults = 0;
        for (const auto& in : inputs) faults += zem::fuzz::oom_test(t, in, 150);
        return faults ? 1 : 0;
    }
    if (print) {
        for (const auto& in : inputs) {
            std::string out = run_one(t, in);
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
        return 0;
    }
    // The fresh outputs first, each in a child forked from the state before any input.
    std::vector<std::string> fresh;
    if (compare)
        for (const auto& in : inputs) fresh.push_back(run_in_child(t, in));
    int differ = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string out = run_one(t, inputs[i]);
        if (compare && out != fresh[i]) {
            if (++differ <= 400)
                std::fprintf(stderr, "%s: %s: replayed output differs from a fresh run's\n%s",
                             t->name, files[i].c_str(), first_difference(fresh[i], out).c_str());
        }
    }
    std::fprintf(stderr, "%s: %zu inputs replayed%s%s\n", t->name, inputs.size(),
                 compare ? ", compared with fresh runs" : "",
                 differ ? (", " + std::to_string(differ) + " differ").c_str() : "");
    return differ ? 1 : 0;
}
