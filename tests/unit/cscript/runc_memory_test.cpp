// A C-script run whose interpreter cannot get memory from the system is given up with a
// message that ends the command file, and the program goes on: the allocator here refuses
// large blocks while armed (the interpreter's first block of parsed records is one). Before
// and after, the same script runs and the command after it follows.
#include "cscript/cscript_state.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <new>
#include <string>

namespace {
bool refuse_large_blocks = false;
}  // namespace

// Every plain form is replaced, so that the blocks of any form are freed by the same allocator
// (a sanitizer's own forms would take some of them otherwise).
void* operator new(std::size_t n) {
    if (refuse_large_blocks && n >= 65536) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zem {
namespace {

TEST(RuncMemory, NoMemoryForTheInterpreterEndsTheRunWithAMessage) {
    const std::string text = "runc !\nint k = 6 * 7;\n!\nquote after;\n";
    bool ok = false;
    std::string out = test::run_text_as_file(text, &ok);
    const char* message = "Sorry, cannot run C-scripts (memory problem?)";
    EXPECT_NE(out.find("\nafter\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(message), std::string::npos) << out;

    refuse_large_blocks = true;
    out = test::run_text_as_file(text, &ok);
    refuse_large_blocks = false;
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_EQ(out.find("\nafter\n"), std::string::npos) << out;
    EXPECT_EQ(running_cscript, 0);
    // The next run finds the interpreter as a first run does.
    out = test::run_text_as_file(text, &ok);
    EXPECT_NE(out.find("\nafter\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(message), std::string::npos) << out;
}

}  // namespace
}  // namespace zem
