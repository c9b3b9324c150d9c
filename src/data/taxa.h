// Taxa and character activity: "taxcode", "taxlabels" and "xinact", the taxon's name as outputs
// write it, and the temporary hiding of every character but one (restore_characters is
// declared with the data set).
#pragma once

namespace zem {

// taxcode [+|-] [list] ;   activates (listed) and deactivates (after "-") taxa, or lists them.
void cmd_taxcode();
// taxlabels [numbers and name prefixes] ;   looks taxa up by number or by name.
void cmd_taxlabels();
// xinact [*] ;   deactivates uninformative characters, or with "*" removes uninformative states.
void cmd_xinact();

// Saves every character's active flag (from the arena's low end) and leaves only character c
// active (none when c is nc). The caller sets hidden_chars to 1 and must call
// restore_characters when done; only one saved copy exists at a time.
void activate_one_character(int c);

// Leaves only character c active until the guard ends, however it ends (an error of the
// computation included): the activity and hidden_chars come back as they were.
struct one_character_active {
    int saved_hidden;
    explicit one_character_active(int c);
    one_character_active(const one_character_active&) = delete;
    one_character_active& operator=(const one_character_active&) = delete;
    ~one_character_active();
};

// Puts check_only_active_taxa (whether the minimum and maximum steps count only the active
// taxa) back as it was when the guard ends, however it ends; the caller sets it meanwhile.
struct active_taxa_check_guard {
    int saved;
    active_taxa_check_guard();
    active_taxa_check_guard(const active_taxa_check_guard&) = delete;
    active_taxa_check_guard& operator=(const active_taxa_check_guard&) = delete;
    ~active_taxa_check_guard();
};

// The taxon's name as written in outputs (a buffer valid until the next call).
const char* taxon_name_out(int t);
}  // namespace zem
