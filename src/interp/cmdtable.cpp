// The command table: one row per command, in the order that decides what an abbreviation
// selects. Rows whose command is not built yet refuse with cmd_not_available.
#include "interp/dispatch.h"
#include "data/ccode.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "likelihood/likelihood.h"
#include "likelihood/jc_lik.h"
#include "likelihood/mk_lik.h"
#include "data/cnames.h"
#include "data/costs.h"
#include "data/cstree.h"
#include "data/export.h"
#include "data/seqcosts.h"
#include "data/smatrix.h"
#include "data/data.h"
#include "data/taxa.h"
#include "dcomp/dcomp.h"
#include "taxonomy/taxonomy.h"
#include "taxonomy/matchtax.h"
#include "data/ancstates.h"
#include "data/blocks.h"
#include "data/groups.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "interp/arena.h"
#include "interp/cmdfiles.h"
#include "interp/help_cmd.h"
#include "help/help.h"
#include "interp/runners.h"
#include "search/schsup/resample.h"
#include "interp/settings_cmds.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "interp/terminal.h"
#include "interp/version.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "macro/macro_cmds.h"
#include "macro/macro.h"
#include "macro/iterators/iterators.h"
#include "display/text_tree.h"
#include "consensus/bremer.h"
#include "consensus/combinable.h"
#include "consensus/constraints.h"
#include "consensus/spr_distance.h"
#include "consensus/frequency_cmds.h"
#include "consensus/mixtrees.h"
#include "consensus/nelsen_cmds.h"
#include "consensus/prune_heuristics.h"
#include "consensus/prune_taxa.h"
#include "consensus/tree_compare.h"
#include "search/collapse_cmd.h"
#include "display/branch_lengths.h"
#include "display/char_map.h"
#include "display/reconstructions.h"
#include "display/synapomorphies.h"
#include "display/char_reports.h"
#include "display/score_reports.h"
#include "display/display.h"
#include "display/shrink_groups.h"
#include "display/transformation_counts.h"
#include "trees/chkmoves.h"
#include "trees/tread.h"
#include "trees/gentrees.h"
#include "trees/edit_tree.h"
#include "trees/tree_write.h"
#include "trees/compact_trees.h"
#include "trees/tree_listings.h"
#include "trees/outgroup.h"
#include "trees/vault.h"
#include "trees/tree_groups.h"
#include "trees/condense.h"
#include "trees/tree_choose.h"
#include "weights/autowt.h"
#include "weights/vodu_cmd.h"
#include "weights/xvodu_cmd.h"
#include "search/ienum.h"
#include "search/sector_search.h"
#include "search/schsup/search_cmds.h"
#include "search/bbreak.h"
#include "search/mult.h"
#include "search/ratchet.h"
#include "search/fuse.h"
#include "search/hybrid.h"
#include "search/schsup/rebuild.h"
#include "search/xmult_settings.h"
#include "search/pfijo.h"
#include "parallel/parallel.h"

namespace zem {

// clang-format off
command_row command_table[NUM_COMMAND_ROWS + 1] = {
    {"absincl",     cmd_absincl,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"agroup",      cmd_agroup,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"alltrees",    cmd_alltrees,        0, FENCED, TOPIC_VARIOUS | TOPIC_TREES},
    {"ancstates",   cmd_ancstates,       0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"apo",         cmd_apo,             1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"bbreak",      cmd_bbreak,          1, FENCED, TOPIC_SEARCHING},
    {"beep",        cmd_beep,            0, 0,      TOPIC_SETTINGS},
    {"best",        cmd_best,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS | TOPIC_TREES},
    {"bground",     cmd_bground,         0, FENCED, TOPIC_VARIOUS},
    {"blength",     cmd_blength,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"blocks",      cmd_blocks,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"break",       cmd_break,           0, 0,      TOPIC_SETTINGS},
    {"bsupport",    cmd_bsupport,        1, FENCED, TOPIC_SEARCHING | TOPIC_DIAGNOSIS | TOPIC_SUPPORTS},
    {"ccode",       cmd_ccode,           0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS | TOPIC_WEIGHTS},
    {"cdir",        cmd_cdir,            0, FENCED, TOPIC_VARIOUS},
    {"change",      cmd_change,          1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"chkmoves",    cmd_chkmoves,        1, FENCED, TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},
    {"chomo",       cmd_chomo,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"ckeep",       cmd_ckeep,           0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"cls",         cmd_cls,             0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},
    {"clbuffer",    cmd_clbuffer,        0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},
    {"cnames",      cmd_cnames,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"collapse",    cmd_collapse,        0, 0,      TOPIC_SEARCHING | TOPIC_COMPARE | TOPIC_SETTINGS},
    {"comcomp",     cmd_comcomp,         1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},
    {"condense",    cmd_condense,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_VARIOUS | TOPIC_TREES},
    {"constrain",   cmd_constrain,       0, 0,      TOPIC_SEARCHING | TOPIC_VARIOUS},
    {"costs",       cmd_costs,           1, 0,      TOPIC_INPUT | TOPIC_SEARCHING | TOPIC_SETTINGS | TOPIC_MEMORY | TOPIC_CHARACTERS | TOPIC_WEIGHTS},
    {"cscores",     cmd_cscores,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CHARACTERS},
    {"cstree",      cmd_cstree,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"dcomp",       cmd_dcomp,           1, FENCED, TOPIC_INPUT | TOPIC_VARIOUS},
    {"dmerge",      cmd_dmerge,          1, FENCED, TOPIC_INPUT | TOPIC_VARIOUS},
    {"drift",       cmd_drift,           1, FENCED, TOPIC_SEARCHING},
    {"edit",        cmd_edit,            1, FENCED, TOPIC_VARIOUS | TOPIC_TREES},
    {"echo",        cmd_echo,            0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},
    {"export",      cmd_export,          0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_VARIOUS},
    {"exit",        cmd_exit,            0, FENCED, TOPIC_VARIOUS},
    {"fit",         cmd_fit,             1, 0,      TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"fillsank",    cmd_fillsank,        0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"force",       cmd_force,           0, 0,      TOPIC_INPUT | TOPIC_SEARCHING | TOPIC_SETTINGS},
    {"freqdifs",    cmd_freqdifs,        1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS},
    {"hambaln",     cmd_hambaln,         1, 0,      TOPIC_SETTINGS},
    {"help",        cmd_help,            0, 0,      0},
    {"hold",        cmd_hold,            0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},
    {"hybrid",      cmd_hybrid,          1, FENCED, TOPIC_SEARCHING | TOPIC_VARIOUS},
    {"ienum",       cmd_ienum,           1, FENCED, TOPIC_SEARCHING},
    {"incltax",     cmd_incltax,         0, 0,      TOPIC_VARIOUS},
    {"info",        cmd_info,            0, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},
    {"log",         cmd_log,             0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE},
    {"lintrees",    cmd_lintrees,        0, 0,      TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_SETTINGS},
    {"keep",        cmd_keep,            0, 0,      TOPIC_VARIOUS | TOPIC_TREES},
    {"kleex",       cmd_kleex,           1, FENCED, TOPIC_SEARCHING | TOPIC_VARIOUS},
    {"length",      cmd_length,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE},
    {"lik",         cmd_lik,             1, FENCED, TOPIC_VARIOUS},
    {"lmark",       cmd_lmark,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_SETTINGS},
    {"lmbox",       cmd_lmbox,           0, FENCED, TOPIC_OUTPUT | TOPIC_DIAGNOSIS},
    {"lmrealign",   cmd_lmrealign,       1, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"lquote",      cmd_lquote,          0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},
    {"lset",        cmd_lset,            0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS},
    {"majority",    cmd_majority,        1, 0,      TOPIC_CONSENSUS | TOPIC_SUPPORTS},
    {"matchtax",    cmd_matchtax,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},
    {"map",         cmd_map,             1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"minmax",      cmd_minmax,          0, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS | TOPIC_CHARACTERS},
    {"mixtrees",    cmd_mixtrees,        1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},
    {"mkmap",       cmd_mkmap,           1, 0,      TOPIC_DIAGNOSIS},
    {"mono",        cmd_mono,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"mrp",         cmd_mrp,             1, 0,      TOPIC_VARIOUS},
    {"mult",        cmd_mult,            1, FENCED, TOPIC_SEARCHING},
    {"mxram",       cmd_mxram,           0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_MEMORY},
    {"mxproc",      cmd_mxproc,          0, FENCED, TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_MEMORY},
    {"naked",       cmd_naked,           0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS | TOPIC_TREES},
    {"nelsen",      cmd_nelsen,          1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},
    {"nstates",     cmd_nstates,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"outgroup",    cmd_outgroup,        0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},
    {"procedure",   cmd_procedure,       0, 0,      TOPIC_INPUT},
    {"pause",       cmd_pause,           0, FENCED, TOPIC_VARIOUS},
    {"pcrprune",    cmd_pcrprune,        1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},
    {"pfijo",       cmd_pfijo,           1, FENCED, TOPIC_SEARCHING},
    {"vodu",        cmd_vodu,            0, 0,      TOPIC_SETTINGS | TOPIC_WEIGHTS},
    {"pruncom",     cmd_pruncom,         1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},
    {"prunmajor",   cmd_prunmajor,       1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},
    {"prunnelsen",  cmd_prunnelsen,      1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},
    {"pruntax",     cmd_pruntax,         1, 0,      TOPIC_VARIOUS | TOPIC_TREES},
    {"prupdn",      cmd_prupdn,          1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},
    {"pzem",        cmd_pzem,            1, FENCED, TOPIC_VARIOUS | TOPIC_SCRIPTS},
    {"qcollapse",   cmd_qcollapse,       0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},
    {"qnelsen",     cmd_qnelsen,         1, 0,      TOPIC_SEARCHING | TOPIC_CONSENSUS},
    {"quote",       cmd_quote,           0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},
    {"quit",        cmd_exit,            0, FENCED, TOPIC_VARIOUS},
    {"randtrees",   cmd_randtrees,       1, FENCED, TOPIC_VARIOUS | TOPIC_TREES},
    {"ratchet",     cmd_ratchet,         1, FENCED, TOPIC_SEARCHING},
    {"rcompl",      cmd_rcompl,          1, 0,      TOPIC_DIAGNOSIS},
    {"rdir",        cmd_rdir,            0, FENCED, TOPIC_SETTINGS},
    {"rebuild",     cmd_rebuild,         1, FENCED, TOPIC_SEARCHING},
    {"recons",      cmd_recons,          1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},
    {"report",      cmd_report,          0, 0,      TOPIC_SETTINGS},
    {"reroot",      cmd_reroot,          1, 0,      TOPIC_VARIOUS | TOPIC_TREES},
    {"resample",    cmd_resample,        0, FENCED, TOPIC_SEARCHING | TOPIC_DIAGNOSIS | TOPIC_SUPPORTS},
    {"resols",      cmd_resols,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},
    {"rfreqs",      cmd_rfreqs,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},
    {"riddup",      cmd_riddup,          1, 0,      TOPIC_VARIOUS},
    {"rseed",       cmd_rseed,           0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS},
    {"run",         cmd_run,             0, FENCED, TOPIC_INPUT | TOPIC_SCRIPTS},
    {"runc",        cmd_runc,            0, FENCED, TOPIC_VARIOUS | TOPIC_SCRIPTS},
    {"save",        cmd_save,            1, FENCED, TOPIC_SAVE | TOPIC_TREES},
    {"screen",      cmd_screen,          0, FENCED, TOPIC_OUTPUT},
    {"scores",      cmd_scores,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},
    {"sectsch",     cmd_sectsch,         1, FENCED, TOPIC_SEARCHING},
    {"shortread",   cmd_shortread,       1, FENCED, TOPIC_INPUT | TOPIC_TREES},
    {"shpcomp",     cmd_shpcomp,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},
    {"silent",      cmd_silent,          0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS},
    {"slfwt",       cmd_slfwt,           0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_WEIGHTS},
    {"slaveproc",   cmd_bground,         0, FENCED, TOPIC_SCRIPTS},
    {"smatrix",     cmd_smatrix,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS | TOPIC_WEIGHTS},
    {"sort",        cmd_sort,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"sprdiff",     cmd_sprdiff,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"subopt",      cmd_subopt,          0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},
    {"svtxt",       cmd_svtxt,           1, FENCED, TOPIC_OUTPUT | TOPIC_SAVE},
    {"system",      cmd_system,          1, FENCED, TOPIC_VARIOUS},
    {"tables",      cmd_tables,          0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS},
    {"tagset",      cmd_tagset,          0, 0,      TOPIC_SCRIPTS},
    {"taxcode",     cmd_taxcode,         0, 0,      TOPIC_SETTINGS},
    {"taxlabels",   cmd_taxlabels,       0, 0,      TOPIC_VARIOUS},
    {"taxonomy",    cmd_taxonomy,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"taxname",     cmd_taxname,         0, 0,      TOPIC_SETTINGS},
    {"tchoose",     cmd_tchoose,         0, 0,      TOPIC_VARIOUS | TOPIC_TREES},
    {"tcomp",       cmd_tcomp,           1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},
    {"tequal",      cmd_tequal,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},
    {"tfuse",       cmd_tfuse,           1, FENCED, TOPIC_SEARCHING},
    {"tgroup",      cmd_tgroup,          0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_TREES},
    {"thanks",      cmd_thanks,          0, 0,      TOPIC_VARIOUS},
    {"timeout",     cmd_timeout,         0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS},
    {"tnodes",      cmd_tnodes,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},
    {"tplot",       cmd_tplot,           1, 0,      TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_TREES},
    {"tread",       cmd_tread,           1, 0,      TOPIC_INPUT | TOPIC_TREES},
    {"tsave",       cmd_tsave,           1, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_TREES},
    {"tshrink",     cmd_tshrink,         0, FENCED, TOPIC_OUTPUT | TOPIC_SETTINGS | TOPIC_MEMORY},
    {"tsize",       cmd_tsize,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},
    {"ttags",       cmd_ttags,           0, FENCED, TOPIC_OUTPUT | TOPIC_VARIOUS | TOPIC_SUPPORTS},
    {"tvault",      cmd_tvault,          0, FENCED, TOPIC_INPUT},
    {"txtsize",     cmd_txtsize,         0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_MEMORY},
    {"tzert",       cmd_tzert,           0, 0,      TOPIC_SEARCHING | TOPIC_VARIOUS | TOPIC_TREES},
    {"view",        cmd_view,            0, FENCED, TOPIC_OUTPUT},
    {"vlinks",      cmd_vlinks,          1, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"vversion",    cmd_vversion,        0, 0,      TOPIC_VARIOUS},
    {"warn",        cmd_warn,            0, 0,      TOPIC_SETTINGS},
    {"watch",       cmd_watch,           0, FENCED, TOPIC_SETTINGS},
    {"xcomp",       cmd_xcomp,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_VARIOUS | TOPIC_CHARACTERS},
    {"xgroup",      cmd_xgroup,          0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_CHARACTERS},
    {"xinact",      cmd_xinact,          1, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"xlinks",      cmd_xlinks,          0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},
    {"xmult",       cmd_xmult,           1, FENCED, TOPIC_SEARCHING},
    {"xperm",       cmd_xperm,           1, FENCED, TOPIC_VARIOUS | TOPIC_CHARACTERS},
    {"xvodu",       cmd_xvodu,           0, 0,      TOPIC_SETTINGS | TOPIC_WEIGHTS},
    {"xread",       cmd_xread,           1, 0,      TOPIC_INPUT | TOPIC_SAVE},
    {"xwipe",       cmd_xwipe,           0, 0,      TOPIC_VARIOUS},
    {"unique",      cmd_unique,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE},
    {"unshared",    cmd_unshared,        0, 0,      TOPIC_CONSENSUS | TOPIC_SETTINGS},
    {"usminmax",    cmd_usminmax,        0, FENCED, TOPIC_SETTINGS},
    {"zzz",         cmd_exit,            0, FENCED, TOPIC_VARIOUS},
    {"\nMACROS:",    cmd_macro_separator, 0, 0,      0},
    {"bandb",       cmd_bandb,           0, FENCED, TOPIC_SCRIPTS},
    {"barplot",     cmd_barplot,         0, 0,      TOPIC_SCRIPTS},
    {"combine",     cmd_combine,         0, FENCED, TOPIC_SCRIPTS},
    {"continue",    cmd_continue,        0, FENCED_LOOP, TOPIC_SCRIPTS},
    {"copytree",    cmd_copytree,        0, 0,      TOPIC_SCRIPTS},
    {"chkbreak",    cmd_chkbreak,        0, 0,      TOPIC_SCRIPTS},
    {"cutbranch",   cmd_cutbranch,       0, 0,      TOPIC_SCRIPTS},
    {"else",        cmd_else,            0, 0,      TOPIC_SCRIPTS},
    {"end",         cmd_end,             0, 0,      TOPIC_SCRIPTS},
    {"endbranch",   cmd_endbranch,       0, 0,      TOPIC_SCRIPTS},
    {"endloop",     cmd_endloop,         0, FENCED_LOOP, TOPIC_SCRIPTS},
    {"endswap",     cmd_endswap_word,    0, 0,      TOPIC_SCRIPTS},
    {"errmsg",      cmd_errmsg,          0, 0,      TOPIC_SCRIPTS},
    {"forfiles",    cmd_forfiles,        0, FENCED, TOPIC_SCRIPTS},
    {"goto",        cmd_goto,            0, FENCED, TOPIC_SCRIPTS},
    {"hifile",      cmd_hifile,          0, FENCED, TOPIC_SCRIPTS},
    {"if",          cmd_if,              0, 0,      TOPIC_SCRIPTS},
    {"iternucrecs", cmd_iternucrecs,     1, FENCED, TOPIC_SCRIPTS},
    {"iterrecs",    cmd_iterrecs,        1, FENCED, TOPIC_SCRIPTS},
    {"killfiles",   cmd_killfiles,       0, FENCED, TOPIC_SCRIPTS},
    {"label",       cmd_label,           0, FENCED, TOPIC_SCRIPTS},
    {"loop",        cmd_loop,            0, FENCED_LOOP, TOPIC_SCRIPTS},
    {"macfloat",    cmd_macfloat,        0, 0,      TOPIC_SCRIPTS},
    {"macro",       cmd_macro,           0, 0,      TOPIC_SCRIPTS},
    {"macreport",   cmd_macreport,       0, 0,      TOPIC_SCRIPTS},
    {"macseed",     cmd_macseed,         0, 0,      TOPIC_SCRIPTS},
    {"maketable",   cmd_maketable,       0, 0,      TOPIC_SCRIPTS},
    {"private",     cmd_private,         0, 0,      TOPIC_SCRIPTS},
    {"progress",    cmd_progress,        0, 0,      TOPIC_SCRIPTS},
    {"recurse",     cmd_recurse,         0, 0,      TOPIC_SCRIPTS},
    {"resetswap",   cmd_resetswap,       0, 0,      TOPIC_SCRIPTS},
    {"resettime",   cmd_resettime,       0, 0,      TOPIC_SCRIPTS},
    {"return",      cmd_return,          0, 0,      TOPIC_SCRIPTS},
    {"safe",        cmd_safe,            0, 0,      TOPIC_SCRIPTS},
    {"set",         cmd_set,             0, 0,      TOPIC_SCRIPTS},
    {"setarray",    cmd_setarray,        0, 0,      TOPIC_SCRIPTS},
    {"setloop",     cmd_setloop,         0, FENCED_LOOP, TOPIC_SCRIPTS},
    {"slaveget",    cmd_slaveget,        0, FENCED, TOPIC_SCRIPTS},
    {"slaveset",    cmd_slaveset,        0, FENCED, TOPIC_SCRIPTS},
    {"sprit",       cmd_sprit,           0, FENCED, TOPIC_SCRIPTS},
    {"tbrit",       cmd_sprit,           0, FENCED, TOPIC_SCRIPTS},
    {"travtree",    cmd_travtree,        1, FENCED, TOPIC_SCRIPTS},
    {"var",         cmd_var,             0, 0,      TOPIC_SCRIPTS},
    {"xend",        cmd_end,             0, 0,      TOPIC_SCRIPTS},
    {nullptr,       nullptr,             0, 0,      0},
};
// clang-format on

static_assert(sizeof command_table / sizeof command_table[0] == 205);

const command_row run_file_row = {"run-file", cmd_run_file, 1, FENCED, 0};

const char* topic_name(uint32_t bit) {
    switch (bit) {
    case TOPIC_INPUT: return "input";
    case TOPIC_OUTPUT: return "output";
    case TOPIC_SAVE: return "save";
    case TOPIC_MAPPING: return "mapping";
    case TOPIC_SEARCHING: return "searching";
    case TOPIC_DIAGNOSIS: return "diagnosis";
    case TOPIC_COMPARE: return "compare";
    case TOPIC_CONSENSUS: return "consensus";
    case TOPIC_SETTINGS: return "settings";
    case TOPIC_VARIOUS: return "various";
    case TOPIC_SCRIPTS: return "scripts";
    case TOPIC_MEMORY: return "memory";
    case TOPIC_SUPPORTS: return "supports";
    case TOPIC_TREES: return "trees";
    case TOPIC_CHARACTERS: return "characters";
    case TOPIC_WEIGHTS: return "weights";
    default: return nullptr;
    }
}

}  // namespace zem
