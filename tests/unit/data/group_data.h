// A data set read through "xread" for the tests of groups and blocks, and a runner of
// commands that reports what they printed or the error they ended with.
#pragma once
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

namespace zem::test {

class group_data : public ::testing::Test {
protected:
    void SetUp() override {
        init();
        warning = 0;
        report_status = 0;
        myecho = 0;
        if (datonlytag) wipe_data();
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        charnames = nullptr;
        celldim = 2;
        maxstate = 16;
        data_type = 1;
        inbground = 1;
    }
    // Reads the matrix text (what follows "xread") with cells of the given width.
    static void read(const char* text, int width = 2, int type = 1) {
        celldim = width;
        maxstate = 8 * width;
        data_type = type;
        xread(text);
    }
    // Runs the command on the text: what it printed, or "ERROR: " and its message.
    static std::string run(void (*cmd)(), const char* text) {
        set_input(text);
        capture out;
        inbground = 0;
        int done = framed_call([](void* f) { (*static_cast<void (**)()>(f))(); }, &cmd);
        inbground = 1;
        std::string said = out.text();
        if (done) return said;
        return "ERROR: " + said.substr(0, said.find('\n'));
    }
};

}  // namespace zem::test
