// Renaming of taxa ("taxname /"): a list of taxa gets one new name, random unique names, a
// blank, or its names switched to upper or lower case.
#include "data/data.h"
#include "dcomp/dcomp.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Counts the characters without the closing zero, so a buffer for such a name needs 13 bytes.
constexpr int RANDOM_NAME_LENGTH = 12;

// The first character is a capital letter and the other eleven are lower-case letters or digits.
// The numbers come from std::rand, so the caller seeds the generator beforehand.
void draw_random_taxon_name(char* name) {
    static const char pool[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    name[0] = static_cast<char>('A' + std::rand() % 26);
    for (int i = 1; i < RANDOM_NAME_LENGTH; ++i) name[i] = pool[std::rand() % 36];
    name[RANDOM_NAME_LENGTH] = 0;
}

// Compares with taxa 0 to t - 1, and the comparison is case sensitive.
bool name_taken_below(const char* name, int t) {
    for (int u = 0; u < t; ++u)
        if (!std::strcmp(taxname[u], name)) return true;
    return false;
}

}  // namespace

void rename_taxa() {
    gtch();
    require_data("renaming taxa");
    if (warning) warn_user("Taxa will be renamed");
    int mode = peek_nonblank();
    std::string name;
    // These four characters select a mode. Any other start is read as the new name itself, so a
    // name cannot begin with one of them.
    if (mode == '*' || mode == '-' || mode == '<' || mode == '>') {
        read_nonblank();
        if (mode == '-') warn_user("Selected taxon names will be made a blank space");
        // A shorter Namesize would cut the name when it is stored, after the duplicate test had
        // been made on the full 12 characters.
        if (mode == '*' && Namesize < RANDOM_NAME_LENGTH + 1)
            error_printf("Random taxon names need a maximum name length of %i (\"taxname +%i\" "
                         "before reading data)", RANDOM_NAME_LENGTH + 1, RANDOM_NAME_LENGTH + 1);
    } else {
        // Mode 0 leads to the default case below. The word is copied from the shared cmdname
        // before the taxon list is read.
        mode = 0;
        if (!read_word()) error_exit("Must give a new name for the taxa");
        if (static_cast<int>(std::strlen(cmdname)) > Namesize - 1) error_exit("New name too long");
        name = cmdname;
    }
    std::vector<uint8_t> marks(static_cast<size_t>(nt), SCOPE_UNLISTED);
    // Without a taxon list no name is changed.
    if (!parse_scope_list(marks.data(), 0, nt, "taxon", taxname)) return;
    std::vector<int> listed;
    for (int t = 0; t < nt; ++t)
        if (marks[static_cast<size_t>(t)] == SCOPE_LISTED) listed.push_back(t);
    switch (mode) {
    case '-':
        for (int t : listed) std::snprintf(taxname[t], static_cast<size_t>(Namesize), " ");
        return;
    case '<':
    case '>':
        // The casts to unsigned char are needed because tolower and toupper are undefined for
        // negative values other than EOF.
        for (int t : listed)
            for (char* p = taxname[t]; *p; ++p)
                *p = static_cast<char>(mode == '<' ? std::tolower(static_cast<unsigned char>(*p))
                                                   : std::toupper(static_cast<unsigned char>(*p)));
        return;
    case '*': {
        // Seeding once before the loop lets the draws continue one sequence; reseeding per taxon
        // could repeat names.
        seed_random();
        char fresh[RANDOM_NAME_LENGTH + 1];
        for (int t : listed) {
            // Redraws until no lower-numbered taxon has the name. Taxon 0 has none below it and
            // takes its first draw.
            do draw_random_taxon_name(fresh);
            while (t > 0 && name_taken_below(fresh, t));
            // Written in the form of a command with the old and the new name, and before the old
            // name is overwritten.
            if (report_status) {
                std::string old = taxname[t];
                print_message("taxn /", old.c_str(), fresh, ";");
            }
            std::snprintf(taxname[t], static_cast<size_t>(Namesize), "%s", fresh);
        }
        return;
    }
    default:
        // Giving one name to several taxa makes duplicates, hence the warning with their number. A
        // single taxon is renamed without it.
        if (listed.size() > 1)
            warn_user("You will rename", int_to_str(static_cast<int>(listed.size())), "taxa as",
                      name.c_str());
        for (int t : listed) std::snprintf(taxname[t], static_cast<size_t>(Namesize), "%s", name.c_str());
    }
}

}  // namespace zem
