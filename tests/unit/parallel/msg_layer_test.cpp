// The MPI side of the message layer, without MPI: fields packed into the arena or trickbuf
// and read back in order with their widths; a message read past its end or with a length
// beyond its field or its bytes is refused; a pack that does not fit ends the master's
// command and gives the arena back.
#include "parallel/msg.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Runs fn in a recovery frame: what it printed, and whether it ended without an error.
template <class F> std::string framed(F fn, bool* completed) {
    test::capture out;
    int saved = inbground;
    inbground = 0;
    *completed = framed_call([](void* f) { (*static_cast<F*>(f))(); }, &fn) != 0;
    inbground = saved;
    return out.text();
}

std::vector<char> packed_copy() {
    return std::vector<char>(mpi_buffer, mpi_buffer + msg_packed_bytes());
}

}  // namespace

TEST(MsgLayer, FieldsComeBackInOrderWithTheirWidths) {
    test::init();
    mpi = 1;
    char* low = ram_low_mark();
    msg_begin(0);
    int16_t shorts[3] = {-2, 0, 30000};
    msg_put_int(-7);
    msg_put_uint(4000000000u);
    msg_put(msg_field::int16, shorts, 3);
    msg_put_bytes("hello", 5);
    msg_put_double(2.5);
    msg_put_ulong(123456789012ULL);
    EXPECT_EQ(msg_packed_bytes(), 4 + 4 + 6 + 5 + 8 + 8);
    std::vector<char> bytes = packed_copy();
    msg_end();
    EXPECT_EQ(ram_low_mark(), low);

    msg_read_from(bytes.data(), bytes.size());
    EXPECT_EQ(msg_get_int(), -7);
    EXPECT_EQ(msg_get_uint(), 4000000000u);
    int16_t back[3];
    msg_get(msg_field::int16, back, 3);
    EXPECT_EQ(std::memcmp(back, shorts, sizeof shorts), 0);
    char word[6] = {0};
    msg_get_bytes(word, 5);
    EXPECT_STREQ(word, "hello");
    EXPECT_EQ(msg_get_double(), 2.5);
    EXPECT_EQ(msg_get_ulong(), 123456789012ULL);
    EXPECT_EQ(msg_bytes_left(), 0);
    bool ok = true;
    std::string out = framed([] { msg_get_int(); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("P-ZEM: a message from another process is damaged"), std::string::npos)
        << out;
    msg_done();
}

TEST(MsgLayer, LengthsBeyondTheirFieldOrTheMessageAreRefused) {
    test::init();
    mpi = 1;
    msg_begin(64);
    EXPECT_EQ(mpi_buffer, trickbuf);
    msg_put_int(100);
    msg_put_bytes("0123456789", 10);
    msg_put_int(8);
    msg_put_bytes("01234567", 8);
    std::vector<char> bytes = packed_copy();
    msg_end();
    struct Case {
        int most;
        bool accepted;
    } cases[] = {{50, false}, {200, false}};
    for (const Case& c : cases) {
        msg_read_from(bytes.data(), bytes.size());
        bool ok = true;
        int most = c.most;
        framed([most] { msg_get_length(most); }, &ok);
        EXPECT_EQ(ok, c.accepted) << c.most;
        msg_done();
    }
    // A length within both bounds is taken.
    msg_read_from(bytes.data(), bytes.size());
    msg_get_int();
    char ten[10];
    msg_get_bytes(ten, 10);
    EXPECT_EQ(msg_get_length(8), 8);
    msg_done();
}

TEST(MsgLayer, APackThatDoesNotFitEndsTheMastersCommand) {
    test::init();
    mpi = 1;
    iamslave = 0;
    char* low = ram_low_mark();
    bool ok = true;
    std::string out = framed(
        [] {
            msg_begin(0);
            std::vector<int32_t> huge(ram_free_bytes() / 4 + 16, 1);
            msg_put_ints(huge.data(), static_cast<int>(huge.size()));
        },
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("P-ZEM: Allocation failure: not enough RAM available for MPI data pack (N)"),
              std::string::npos)
        << out;
    EXPECT_EQ(ram_low_mark(), low);
    out = framed(
        [] {
            msg_begin(8);
            for (int i = 0; i < TRICKBUF_SIZE / 4 + 1; ++i) msg_put_int(i);
        },
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("P-ZEM: Allocation failure: not enough RAM available for MPI data pack (1)"),
              std::string::npos)
        << out;
}
