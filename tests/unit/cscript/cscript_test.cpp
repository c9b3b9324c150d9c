// The C-script interpreter's pieces that show no output of their own: the token records of
// the scanner, the library tables' row counts, and the tracked memory's entries and tags.
#include "cscript/cs_compile.h"
#include "cscript/cs_lib_x.h"
#include "search/schsup/progress_table.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>

namespace zem {
namespace {

int rows_of(const cs_library_row* t) {
    int n = 0;
    while (t[n].prototype) ++n;
    return n;
}

TEST(CscriptLibrary, TablesHaveTheirRows) {
    EXPECT_EQ(rows_of(cs_math_rows), 29);
    EXPECT_EQ(rows_of(cs_string_rows), 26);
    EXPECT_EQ(rows_of(cs_stdlib_rows), 18);
    EXPECT_EQ(rows_of(cs_time_rows), 12);
    EXPECT_EQ(rows_of(cs_ctype_rows), 16);
    EXPECT_EQ(rows_of(cs_unistd_rows), 66);
    EXPECT_EQ(rows_of(cs_stdio_rows), 46);
    EXPECT_EQ(rows_of(cs_msvc_rows), 2);
    EXPECT_EQ(rows_of(XFunctions), 183);
    int with_help = 0;
    for (const cs_library_row* r = XFunctions; r->prototype; ++r) with_help += r->help != nullptr;
    EXPECT_EQ(with_help, 181);
}

TEST(CscriptScanner, TokensCarryTheirValuesAndColumns) {
    cs_interp st;
    const char* text = "x=a+b;";
    cs_text* tx = cs_tokenize(&st, "t.c", text, std::strlen(text));
    std::vector<int> codes;
    for (const cs_token& t : tx->toks) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<int>{TkIdent, TkAssign, TkIdent, TkPlus, TkIdent, TkSemi, TokenEOF}));
    // each record holds the column where the previous token ended (the text starts at 1)
    EXPECT_EQ(tx->toks[1].col, 2);
    EXPECT_EQ(tx->toks[4].col, 5);
    EXPECT_STREQ(tx->toks[0].v.s, "x");
    EXPECT_EQ(tx->toks[2].v.s, cs_intern(&st, "a"));  // names compare by address

    const char* nums = "0x1F 0b101 017 0.5 1e3 1e+3 2.5e-1 10UL 09";
    tx = cs_tokenize(&st, "n.c", nums, std::strlen(nums));
    ASSERT_EQ(tx->toks.size(), 11u);
    EXPECT_EQ(tx->toks[0].v.i, 31);
    EXPECT_EQ(tx->toks[1].v.i, 5);
    EXPECT_EQ(tx->toks[2].v.i, 15);
    EXPECT_EQ(tx->toks[3].code, TkFPConst);
    EXPECT_DOUBLE_EQ(tx->toks[3].v.d, 0.5);
    EXPECT_DOUBLE_EQ(tx->toks[4].v.d, 1000.0);
    EXPECT_DOUBLE_EQ(tx->toks[5].v.d, 1000.0);
    EXPECT_DOUBLE_EQ(tx->toks[6].v.d, 0.25);
    EXPECT_EQ(tx->toks[7].code, TkIntConst);
    EXPECT_EQ(tx->toks[7].v.i, 10);
    // "09" is the two constants 0 and 9
    EXPECT_EQ(tx->toks[8].v.i, 0);
    EXPECT_EQ(tx->toks[9].v.i, 9);

    const char* strs = "\"a\\x41\\101\" \"a\\x41\\101\"";
    tx = cs_tokenize(&st, "s.c", strs, std::strlen(strs));
    EXPECT_STREQ(tx->toks[0].v.s, "aAA");
    EXPECT_EQ(tx->toks[0].v.s, tx->toks[1].v.s);  // equal literals share one text
}

TEST(CscriptScanner, DecimalConstantsAreTheNearestDoubles) {
    // exact equality: each constant is the double the C compiler makes of it
    cs_interp st;
    const char* nums = "0.3 2.675 1e23 1e-5 0.1e1 1000e-325 0.0e400 1e400 5.f 3e 017.5 0x1.8 10UL.5";
    cs_text* tx = cs_tokenize(&st, "d.c", nums, std::strlen(nums));
    std::vector<double> got;
    for (const cs_token& t : tx->toks)
        if (t.code == TkFPConst) got.push_back(t.v.d);
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0], 0.3);
    EXPECT_EQ(got[1], 2.675);
    EXPECT_EQ(got[2], 1e23);
    EXPECT_EQ(got[3], 1e-5);
    EXPECT_EQ(got[4], 1.0);
    EXPECT_EQ(got[5], 1e-322);  // a subnormal, not 0
    EXPECT_EQ(got[6], 0.0);     // not 0 times infinity
    EXPECT_TRUE(std::isinf(got[7]));
    EXPECT_EQ(got[8], 5.0);
    EXPECT_EQ(got[9], 3.0);  // a missing exponent counts as 0
    // other bases go digit by digit in their own base, and a suffix keeps the digit sums
    EXPECT_EQ(got[10], 15.625);
    EXPECT_EQ(got[11], 1.5);
    EXPECT_EQ(got[12], 10.5);
}

TEST(CscriptMemory, EntriesAreReusedLowestFirstAndTagsWindBack) {
    safe_cscript_mem = 3;
    safe_mem_init();
    void* a = cscript_malloc(8, 0);
    void* b = cscript_malloc(8, 0);
    void* c = cscript_malloc(8, 0);
    void* d = cscript_malloc(8, 1);  // the table is full: not tracked
    int64_t h;
    std::memcpy(&h, static_cast<char*>(b) - 8, 8);
    EXPECT_EQ(h, 1);
    std::memcpy(&h, static_cast<char*>(d) - 8, 8);
    EXPECT_EQ(h, -1);
    cscript_free(b, nullptr);
    void* e = cscript_malloc(8, 0);
    std::memcpy(&h, static_cast<char*>(e) - 8, 8);
    EXPECT_EQ(h, 1);  // B's entry, the lowest free one
    cscript_free(a, nullptr);
    cscript_free(c, nullptr);
    cscript_free(d, nullptr);
    cscript_free(e, nullptr);
    safe_mem_free_all(1);

    safe_cscript_mem = 10;
    safe_mem_init();
    EXPECT_EQ(cscript_tagmem(nullptr), 1);
    void* first = cscript_malloc(4, 0);
    EXPECT_EQ(cscript_tagmem(nullptr), 2);
    cscript_malloc(4, 0);
    cscript_freetag(2, nullptr);
    EXPECT_EQ(cscript_tagmem(nullptr), 2);
    cscript_freetag(1, nullptr);  // frees `first` too
    cscript_freetag(0, nullptr);
    EXPECT_EQ(cscript_tagmem(nullptr), 1);
    (void)first;
    safe_mem_free_all(1);
    safe_cscript_mem = 5000;
}

// A capacity of any size costs nothing until blocks are held: the run starts at once and the
// entries are still taken lowest first, after a free(), a freetag() and a freeall().
TEST(CscriptMemory, HugeCapacityStartsAtOnce) {
    safe_cscript_mem = INT32_MAX;
    auto header = [](void* p) {
        int64_t h;
        std::memcpy(&h, static_cast<char*>(p) - 8, 8);
        return h;
    };
    for (int run = 0; run < 3; ++run) {  // each run sets up the table afresh
        safe_mem_init();
        void* a = cscript_malloc(8, 0);
        void* b = cscript_malloc(8, 0);
        void* c = cscript_malloc(8, 0);
        EXPECT_EQ(header(a), 0);
        EXPECT_EQ(header(c), 2);
        cscript_free(b, nullptr);
        EXPECT_EQ(header(cscript_malloc(8, 0)), 1);
        EXPECT_EQ(header(cscript_malloc(8, 0)), 3);
        EXPECT_EQ(cscript_tagmem(nullptr), 1);
        EXPECT_EQ(header(cscript_malloc(8, 0)), 4);
        cscript_free(a, nullptr);
        cscript_freetag(1, nullptr);  // entry 4 is free again
        EXPECT_EQ(header(cscript_malloc(8, 0)), 0);
        EXPECT_EQ(header(cscript_malloc(8, 0)), 4);
        safe_mem_free_all(0);
        EXPECT_EQ(header(cscript_malloc(8, 0)), 0);
        safe_mem_free_all(1);
    }
    safe_cscript_mem = 5000;
}

// The rearrangement count is kept as a low part and a count of thousand millions: both
// variables give the whole total, also past 2^32.
TEST(CscriptLibrary, RearrangementTotalsPassTwoToThe32) {
    uint64_t low = numrearrangs, big = bigrearrangs;
    numrearrangs = 999999999;
    bigrearrangs = 7;
    cscript_export_state();
    EXPECT_EQ(dP_rearrangs, 7999999999.0);
    EXPECT_EQ(dP_tcount, 7999999999.0);
    numrearrangs = low;
    bigrearrangs = big;
}

// The store keeps the 48 lower-case names once, in registration order; a second registration
// adds nothing, and every variable is read-only.
TEST(CscriptLibrary, NameStoreHoldsThe48NamesOnce) {
    for (int round = 0; round < 2; ++round) {
        cs_interp st;
        cs_base_types_init(&st);
        register_zem_library(&st);
        EXPECT_EQ(st.globals.size(), 53u);
        for (auto& [name, sym] : st.globals) EXPECT_FALSE(sym->writable) << name;
    }
    std::vector<std::string> names;
    for (const char* p = all_variable_names; *p; p += std::strlen(p) + 1) names.push_back(p);
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names.front(), "absincl");
    EXPECT_EQ(names[34], "rearrangs");
    EXPECT_EQ(names.back(), "vtrees");
}

// A callback runs a generated call of a script function and hands back what it returned; the
// statement's memory goes back after each call, so many calls take no more than one.
TEST(CscriptLibrary, CallbacksReturnTheFunctionsValueAndKeepNoMemory) {
    cs_interp st;
    st.stack_size = 65536;
    st.stack_base = static_cast<char*>(std::calloc(1, st.stack_size));
    st.stack_end = st.stack_base + st.stack_size - 8;
    cs_interp* was = pc_for_exit_func;
    pc_for_exit_func = &st;
    cs_eval_reset(&st);
    cs_base_types_init(&st);
    const char* text = "int calls; double last; int f(double v) { calls++; last = v; return v < 3; }";
    cs_script_parse(&st, "t.c", text, std::strlen(text));
    cscript_parse_state_rec at{"t.c", text, 1, 1};
    EXPECT_EQ(script_callback_char_rec("f", &at, 2.5), 1);
    size_t blocks = st.arena_blocks.size(), texts = st.texts.size();
    for (int i = 0; i < 20000; ++i) run_script_callback(&at, "f( %d);", i % 5);
    EXPECT_EQ(st.arena_blocks.size(), blocks);
    EXPECT_EQ(st.texts.size(), texts);
    EXPECT_EQ(script_callback_complex_rec("f", &at, 3.0), 0);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(cs_lookup_global(&st, cs_intern(&st, "calls"))->data), 20002);
    // the value goes over as the text "%.15f" shows it
    script_callback_char_rec("f", &at, 1.0 / 3.0);
    double last = *reinterpret_cast<double*>(cs_lookup_global(&st, cs_intern(&st, "last"))->data);
    EXPECT_NEAR(last, 0.333333333333333, 1e-16);
    EXPECT_NE(last, 1.0 / 3.0);
    pc_for_exit_func = was;
}

}  // namespace
}  // namespace zem
