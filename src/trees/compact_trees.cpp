// The compact tree file: the coder and decoder of one tree, the records of "save" and the
// reader "shortread". Every record read is checked in full before its tree is stored, so a
// damaged file ends the command with trees read so far kept and nothing wrong stored.
#include "trees/compact_trees.h"
#include "interp/input.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_groups.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include <cstring>
#include <memory>
#include <string>

namespace zem {

// Turns a tree into a short bit stream and back, and moves such streams to and from files. encode
// adds taxa 2, 3, ... to the tree of taxa 0 and 1 and writes the place where each joins; decode
// replays these places and numbers the branches in the same order, so the two must change
// together. A record is a word count followed by that many words. cmd_shortread picks the word
// width from nt, and read_compact_file checks the header, decodes each record into a vector of its
// own and only then copies it to the tree buffer.
const uint32_t compact_bit_masks[30] = {
    0x0,      0x1,       0x3,       0x7,       0xF,       0x1F,      0x3F,     0x7F,
    0xFF,     0x1FF,     0x3FF,     0x7FF,     0xFFF,     0x1FFF,    0x3FFF,   0x7FFF,
    0xFFFF,   0x1FFFF,   0x3FFFF,   0x7FFFF,   0xFFFFF,   0x1FFFFF,  0x3FFFFF, 0x7FFFFF,
    0xFFFFFF, 0x1FFFFFF, 0x3FFFFFF, 0x7FFFFFF, 0xFFFFFFF, 0x1FFFFFFF};
// encode_compact_tree leaves this as it was; the coders of anx set it along with the words of
// their width.
int compact_bit_count = 0;
std::vector<uint16_t> compact_words16;
std::vector<uint32_t> compact_words32;

namespace {

// Grows b until 2^b - 1 covers every label up to L.
int width_for(int b, int L) {
    // Labels grow by one or two per taxon, so b is carried along and never shrinks: label 3 fits b
    // = 2, label 4 needs b = 3. The bound 29 is the last entry of the mask table.
    while (b < 29 && (compact_bit_masks[b] & static_cast<uint32_t>(L)) != static_cast<uint32_t>(L))
        ++b;
    return b;
}

// Packs values from the lowest bit up, and a value may run over into the next word. A new word is
// opened when bits reaches a multiple of the word size, so the unused high bits of the last word
// stay 0, which decode checks.
template <class W> struct bit_writer {
    std::vector<W>& words;
    int bits = 0;
    void put(uint32_t value, int n) {
        constexpr int wb = 8 * sizeof(W);
        for (int k = 0; k < n; ++k, ++bits) {
            if (bits % wb == 0) words.push_back(0);
            if ((value >> k) & 1u) words.back() |= static_cast<W>(W{1} << (bits % wb));
        }
    }
};

// Nodes of the full tree that lie on one branch of the partial tree share that branch's label. A
// code is twice a label, plus 1 when the taxon joins an existing fork. With nt = 4 and the tree (0
// (1 (2 3))), taxon 2 splits branch 1 (code 2 in 3 bits) and taxon 3 splits branch 3 (code 6 in 4
// bits): 7 bits in one word of value 2 + 6 * 8 = 50.
template <class W> int encode(const int32_t* tree, std::vector<W>& words) {
    words.clear();
    if (nt <= 2) return 0;
    anc_to_lefsis(tree);
    // label[v] < 0: not yet in the partial tree; kids[v]: its children in the partial tree.
    std::vector<int32_t> label(static_cast<size_t>(nodz), -1), kids(static_cast<size_t>(nodz), 0);
    std::vector<char> on_first(static_cast<size_t>(nodz), 0);
    // Marks the path from taxon 0 to the root, so that the climb from taxon 1 stops at the first
    // node they share. tree[nt] holds a node count and no ancestor, so walks must end at nt.
    for (int v = 0;; v = tree[v]) {
        on_first[v] = 1;
        if (v == nt) break;
    }
    int meet = tree[1];
    while (!on_first[meet]) meet = tree[meet];
    for (int v = 1; v != meet; v = tree[v]) {
        label[v] = 1;
        if (v != 1) kids[v] = 1;
    }
    for (int v = 0; v != meet; v = tree[v]) {
        label[v] = 0;
        if (v != 0) kids[v] = 1;
    }
    // The stretch from the fork of taxa 0 and 1 up to nt is branch 2, which gives a taxon that
    // joins above that fork a place to name.
    for (int v = meet;; v = tree[v]) {
        label[v] = 2;
        kids[v] = v == meet ? 2 : 1;
        if (v == nt) break;
    }
    bit_writer<W> out{words};
    int L = 2, b = 2;
    for (int i = 2; i < nt; ++i) {
        b = width_for(b, L);
        int y = tree[i];
        while (label[y] < 0) y = tree[y];
        uint32_t code;
        int grow;
        // With one child in the partial tree, y lies inside a branch, which the taxon splits
        // there. The part below y keeps label e, while y and the part above it take L + 2, the
        // label decode gives to its new node.
        if (kids[y] == 1) {
            int e = label[y];
            code = 2u * static_cast<uint32_t>(e);
            for (int v = y; label[v] == e; v = tree[v]) {
                label[v] = L + 2;
                if (v == nt) break;
            }
            kids[y] = 2;
            grow = 2;
        } else {
            // y is a fork already, so no node is added. Any child of y in the partial tree could
            // name it, since decode uses just that child's ancestor; the first labelled one is
            // taken.
            int c = lef[y];
            while (label[c] < 0) c = sis[c];
            code = 2u * static_cast<uint32_t>(label[c]) + 1u;
            ++kids[y];
            grow = 1;
        }
        // The nodes passed on the climb become branch L + 1, and a later taxon can still split it
        // at one of them.
        for (int v = i; v != y; v = tree[v]) {
            label[v] = L + 1;
            kids[v] = v == i ? 0 : 1;
        }
        out.put(code, b + 1);
        L += grow;
    }
    return out.bits;
}

// node_of[e] is the node at the lower end of branch e, and d holds the ancestors. out is written
// only after the record has passed its checks.
template <class W> const char* decode(const W* words, int count, int32_t* out) {
    constexpr int wb = 8 * sizeof(W);
    if (nt <= 2) {
        if (count != 0) return "a record longer than its tree";
        for (int i = 0; i < nodz; ++i) out[i] = 0;
        for (int t = 0; t < nt; ++t) out[t] = nt;
        out[nt] = nt + 1;
        return nullptr;
    }
    // A taxon needs at most one word: below 16384 taxa the labels stay under 32768, so a code has
    // at most 15 + 1 bits. A sound record therefore never has more than nt words.
    if (count < 1 || count > nt) return "a record of impossible size";
    int64_t budget = static_cast<int64_t>(count) * wb;
    std::vector<int32_t> d(static_cast<size_t>(nodz), 0);
    std::vector<int32_t> node_of(static_cast<size_t>(2 * nt + 1), -1);
    d[0] = d[1] = nt;
    node_of[0] = 0;
    node_of[1] = 1;
    node_of[2] = nt;
    int next = nt + 1, L = 2, b = 2, root = nt;
    int64_t pos = 0;
    for (int i = 2; i < nt; ++i) {
        b = width_for(b, L);
        if (pos + b + 1 > budget) return "a record shorter than its tree";
        uint32_t code = 0;
        for (int k = 0; k <= b; ++k, ++pos)
            if ((words[pos / wb] >> (pos % wb)) & 1u) code |= 1u << k;
        uint32_t e = code >> 1;
        if (e > static_cast<uint32_t>(L)) return "a place that does not exist";
        int n = node_of[e];
        if (code & 1u) {
            // The root has no ancestor that a new sister could share.
            if (n == root) return "a place that does not exist";
            d[i] = d[n];
            node_of[L + 1] = i;
            L += 1;
        } else {
            if (next >= nodz) return "a place that does not exist";
            // m goes between n and its ancestor. node_of[e] still gives n, the lower part of the
            // split branch, and when n was the root m becomes the root.
            int m = next++;
            d[m] = n == root ? 0 : d[n];
            d[n] = m;
            d[i] = m;
            node_of[L + 1] = i;
            node_of[L + 2] = m;
            if (n == root) root = m;
            L += 2;
        }
    }
    // Bits are rounded up to whole words: 7 bits must come with exactly one word.
    if ((pos + wb - 1) / wb != count) return "a record longer than its tree";
    for (int64_t k = pos; k < budget; ++k)
        if ((words[k / wb] >> (k % wb)) & 1u) return "bits set past the end of a tree";
    // The root takes number nt; the node that had it takes the root's former number.
    auto renum = [&](int x) { return x == root ? nt : x == nt ? root : x; };
    for (int i = 0; i < nodz; ++i) out[i] = 0;
    for (int v = 0; v < next; ++v) {
        if (v == root) continue;
        out[renum(v)] = renum(d[v]);
    }
    out[nt] = next;
    canonical_renumber(out);
    return nullptr;
}

// The count is as wide as one word. Bytes are put singly, lowest first, so the file does not
// depend on the byte order of the machine.
template <class W> void put_record(FILE* f, const std::vector<W>& words) {
    uint32_t count = static_cast<uint32_t>(words.size());
    for (size_t k = 0; k < sizeof(W); ++k)
        std::fputc(static_cast<int>((count >> (8 * k)) & 0xFF), f);
    for (W w : words)
        for (size_t k = 0; k < sizeof(W); ++k)
            std::fputc(static_cast<int>((static_cast<uint32_t>(w) >> (8 * k)) & 0xFF), f);
}

// unique_ptr does not call this for a null pointer, so a file that failed to open is not closed.
struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// n bytes, least significant first; -1 when the file ends before the first of them; a file
// that ends after the first is cut short.
int64_t read_le(FILE* f, int n) {
    int64_t v = 0;
    for (int k = 0; k < n; ++k) {
        int c = std::fgetc(f);
        if (c == EOF) {
            if (k == 0) return -1;
            error_exit("Unexpected end of file");
        }
        v |= static_cast<int64_t>(c) << (8 * k);
    }
    return v;
}

// Grows a full buffer by 100 slots without a word.
void make_room() {
    if (trees_in_mem < maxtrees) return;
    set_tree_space(trees_in_mem + 100, 0);
    if (trees_in_mem >= maxtrees) error_exit("Tree buffer is full");
}

// Reads records until the file ends where a count would start. A tree is counted only when its
// slot and groups are complete, so an error partway leaves the earlier trees whole.
template <class W> void read_compact_file(bool wide) {
    constexpr int wb = static_cast<int>(sizeof(W));
    if (!datatag) error_exit("Must read data before", "reading trees");
    make_room();
    int group = read_tree_group_option();
    if (read_word() == 0) error_exit("Must give file name");
    std::string name = cmdname;
    file_ptr file(open_read_stream(name.c_str()));
    if (!file) error_exit("Can't open", name);
    FILE* f = file.get();
    if (group >= 0) {
        size_t slash = name.rfind('/');
        set_tree_group_name(group,
                            slash == std::string::npos ? name.c_str() : name.c_str() + slash + 1);
    }
    int64_t found = read_le(f, 2);
    if (wide) {
        // The wide form starts with two zero bytes where the narrow one has its taxon count, and
        // by this each reader turns away the other's files.
        if (found != 0) error_exit("Tree file", name, "is not for", int_to_str(nt), "taxa");
        found = read_le_u32_checked(f, 1);
    } else if (found < 0) {
        error_exit("Unexpected end of file");
    } else if (found == 0) {
        error_exit("Tree file", name, "doesn't look like a tree file for", int_to_str(nt), "taxa");
    }
    if (found != nt) {
        std::string number = int_to_str(found);
        error_exit("Tree file", name, "is for", number, "taxa - Current data file has",
                   int_to_str(nt), "taxa");
    }
    int64_t count = wide ? read_le_u32_checked(f, 1) : read_le(f, wb);
    // Set before the loop, so that it also holds when a damaged record ends the command after some
    // trees were stored.
    recalctree = 1;
    int first = trees_in_mem;
    std::vector<W> words;
    std::vector<int32_t> tree(static_cast<size_t>(nodz));
    while (count >= 0) {
        report_progress(trees_in_mem - first, 0, "Reading trees");
        std::string record = int_to_str(trees_in_mem - first);
        // Tested before the vector is sized, so that a damaged count cannot ask for a huge block.
        if (count > nt)
            error_exit("Tree file", name, "is damaged: tree", record,
                       "has a record of impossible size");
        words.assign(static_cast<size_t>(count), 0);
        for (auto& w : words) {
            int64_t v = read_le(f, wb);
            if (v < 0) error_exit("Unexpected end of file");
            w = static_cast<W>(v);
        }
        const char* fault = decode_compact_tree(words.data(), static_cast<int>(count), tree.data());
        if (fault) error_exit("Tree file", name, "is damaged: tree", record, "has", fault);
        make_room();
        std::memcpy(mem_tree[trees_in_mem], tree.data(),
                    sizeof(int32_t) * static_cast<size_t>(nodz));
        // The slot may still carry the groups of a tree that stood there earlier.
        for (int k = 0; k < treegroupcells; ++k) treegroup[trees_in_mem][k] = 0;
        if (group >= 0) put_tree_in_group(trees_in_mem, group);
        ++trees_in_mem;
        count = read_le(f, wb);
    }
    clear_progress_line();
    file.reset();
    // Each cell has 32 groups: group 37 is bit 5 of cell 1.
    if (group >= 0) treegroupdef[group / 32] |= 1u << (group % 32);
    print_strings(int_to_str(trees_in_mem - first), " trees read from ", name, " (trees ",
                  int_to_str(first), "-", int_to_str(trees_in_mem - 1), ")", " \n");
    // This is tree 0 of the buffer, not the first tree read, when the buffer already held trees.
    if (trees_in_mem > 0)
        std::memcpy(anx, mem_tree[0], sizeof(int32_t) * static_cast<size_t>(nodz));
}

}  // namespace

int encode_compact_tree(const int32_t* tree, std::vector<uint16_t>& words) {
    return encode(tree, words);
}
int encode_compact_tree(const int32_t* tree, std::vector<uint32_t>& words) {
    return encode(tree, words);
}
const char* decode_compact_tree(const uint16_t* words, int count, int32_t* out) {
    return decode(words, count, out);
}
const char* decode_compact_tree(const uint32_t* words, int count, int32_t* out) {
    return decode(words, count, out);
}

void encode_compact_tree16() { compact_bit_count = encode(anx, compact_words16); }
void encode_compact_tree32() { compact_bit_count = encode(anx, compact_words32); }

void write_compact_tree16() {
    encode_compact_tree16();
    put_record(treefile.fp(), compact_words16);
}
void write_compact_tree32() {
    encode_compact_tree32();
    put_record(treefile.fp(), compact_words32);
}

// 300 taxa give the bytes 44 and 1; 16384 taxa give 0 and 0, then 0, 64, 0 and 0.
void write_compact_header(FILE* f) {
    if (nt < COMPACT_WIDE_TAXA) {
        std::fputc(nt & 0xFF, f);
        std::fputc((nt >> 8) & 0xFF, f);
        return;
    }
    std::fputc(0, f);
    std::fputc(0, f);
    for (int k = 0; k < 4; ++k) std::fputc((nt >> (8 * k)) & 0xFF, f);
}

// A file that ends inside the four bytes is an error whatever check is; check matters just for an
// end before the first of them.
int64_t read_le_u32_checked(FILE* f, int check) {
    int64_t v = read_le(f, 4);
    if (v < 0 && check) error_exit("Unexpected end of file");
    return v;
}

// shortread [=G | >G] name ;
void cmd_shortread() {
    if (nt >= COMPACT_WIDE_TAXA) {
        read_compact_file32();
        return;
    }
    read_compact_file<uint16_t>(false);
}

void read_compact_file32() { read_compact_file<uint32_t>(true); }

}  // namespace zem
