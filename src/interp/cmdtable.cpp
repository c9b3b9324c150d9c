// The command table: one row per command, in the order that decides what an abbreviation
// selects. Each row ends with the file (under src/) that holds its handler; a command-level
// test keeps them true.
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
#include "cscript/runc_cmd.h"
#include "search/schsup/minmax_cmds.h"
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
#include "search/chkmoves.h"
#include "trees/tread.h"
#include "trees/gentrees.h"
#include "trees/edit_tree.h"
#include "trees/tree_write.h"
#include "trees/compact_trees.h"
#include "display/tree_listings.h"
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
    {"absincl",     cmd_absincl,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // interp/settings_cmds.cpp
    {"agroup",      cmd_agroup,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // data/groups.cpp
    {"alltrees",    cmd_alltrees,        0, FENCED, TOPIC_VARIOUS | TOPIC_TREES},  // trees/gentrees.cpp
    {"ancstates",   cmd_ancstates,       0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},  // data/ancstates.cpp
    {"apo",         cmd_apo,             1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/synapomorphies.cpp
    {"bbreak",      cmd_bbreak,          1, FENCED, TOPIC_SEARCHING},  // search/bbreak.cpp
    {"beep",        cmd_beep,            0, 0,      TOPIC_SETTINGS},  // interp/settings_cmds.cpp
    {"best",        cmd_best,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS | TOPIC_TREES},  // trees/tree_choose.cpp
    {"bground",     cmd_bground,         0, FENCED, TOPIC_VARIOUS},  // interp/startup.cpp
    {"blength",     cmd_blength,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // display/branch_lengths.cpp
    {"blocks",      cmd_blocks,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // data/blocks.cpp
    {"break",       cmd_break,           0, 0,      TOPIC_SETTINGS},  // interp/progress_cmds.cpp
    {"bsupport",    cmd_bsupport,        1, FENCED, TOPIC_SEARCHING | TOPIC_DIAGNOSIS | TOPIC_SUPPORTS},  // consensus/bremer_cmd.cpp
    {"ccode",       cmd_ccode,           0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS | TOPIC_WEIGHTS},  // data/ccode.cpp
    {"cdir",        cmd_cdir,            0, FENCED, TOPIC_VARIOUS},  // interp/settings_cmds.cpp
    {"change",      cmd_change,          1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/transformation_counts.cpp
    {"chkmoves",    cmd_chkmoves,        1, FENCED, TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},  // search/chkmoves.cpp
    {"chomo",       cmd_chomo,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/char_reports.cpp
    {"ckeep",       cmd_ckeep,           0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},  // data/ccode.cpp
    {"cls",         cmd_cls,             0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},  // interp/display_cmds.cpp
    {"clbuffer",    cmd_clbuffer,        0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},  // interp/display_cmds.cpp
    {"cnames",      cmd_cnames,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS},  // data/cnames.cpp
    {"collapse",    cmd_collapse,        0, 0,      TOPIC_SEARCHING | TOPIC_COMPARE | TOPIC_SETTINGS},  // search/collapse_cmd.cpp
    {"comcomp",     cmd_comcomp,         1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/combinable.cpp
    {"condense",    cmd_condense,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_VARIOUS | TOPIC_TREES},  // trees/condense.cpp
    {"constrain",   cmd_constrain,       0, 0,      TOPIC_SEARCHING | TOPIC_VARIOUS},  // consensus/constraint_cmds.cpp
    {"costs",       cmd_costs,           1, 0,      TOPIC_INPUT | TOPIC_SEARCHING | TOPIC_SETTINGS | TOPIC_MEMORY | TOPIC_CHARACTERS | TOPIC_WEIGHTS},  // data/costs.cpp
    {"cscores",     cmd_cscores,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CHARACTERS},  // display/char_reports.cpp
    {"cstree",      cmd_cstree,          0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS},  // data/cstree.cpp
    {"dcomp",       cmd_dcomp,           1, FENCED, TOPIC_INPUT | TOPIC_VARIOUS},  // dcomp/dcomp_cmd.cpp
    {"dmerge",      cmd_dmerge,          1, FENCED, TOPIC_INPUT | TOPIC_VARIOUS},  // dcomp/dmerge.cpp
    {"drift",       cmd_drift,           1, FENCED, TOPIC_SEARCHING},  // search/drift.cpp
    {"edit",        cmd_edit,            1, FENCED, TOPIC_VARIOUS | TOPIC_TREES},  // trees/edit_tree.cpp
    {"echo",        cmd_echo,            0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},  // interp/settings_cmds.cpp
    {"export",      cmd_export,          0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_VARIOUS},  // data/export.cpp
    {"exit",        cmd_exit,            0, FENCED, TOPIC_VARIOUS},  // interp/startup.cpp
    {"fit",         cmd_fit,             1, 0,      TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/score_reports.cpp
    {"fillsank",    cmd_fillsank,        0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // data/cost_checks.cpp
    {"force",       cmd_force,           0, 0,      TOPIC_INPUT | TOPIC_SEARCHING | TOPIC_SETTINGS},  // consensus/constraint_defs.cpp
    {"freqdifs",    cmd_freqdifs,        1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS},  // consensus/frequency_cmds.cpp
    {"hambaln",     cmd_hambaln,         1, 0,      TOPIC_SETTINGS},  // links/ambaln_realize.cpp
    {"help",        cmd_help,            0, 0,      0},  // interp/help_cmd.cpp
    {"hold",        cmd_hold,            0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},  // trees/vault.cpp
    {"hybrid",      cmd_hybrid,          1, FENCED, TOPIC_SEARCHING | TOPIC_VARIOUS},  // search/hybrid_cmd.cpp
    {"ienum",       cmd_ienum,           1, FENCED, TOPIC_SEARCHING},  // search/ienum.cpp
    {"incltax",     cmd_incltax,         0, 0,      TOPIC_VARIOUS},  // display/tree_listings.cpp
    {"info",        cmd_info,            0, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},  // search/schsup/minmax_cmds.cpp
    {"log",         cmd_log,             0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE},  // interp/output_cmds.cpp
    {"lintrees",    cmd_lintrees,        0, 0,      TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_SETTINGS},  // display/text_tree_cmds.cpp
    {"keep",        cmd_keep,            0, 0,      TOPIC_VARIOUS | TOPIC_TREES},  // interp/settings_cmds.cpp
    {"kleex",       cmd_kleex,           1, FENCED, TOPIC_SEARCHING | TOPIC_VARIOUS},  // taxonomy/cliques.cpp
    {"length",      cmd_length,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE},  // display/score_reports.cpp
    {"lik",         cmd_lik,             1, FENCED, TOPIC_VARIOUS},  // likelihood/jc_lik.cpp
    {"lmark",       cmd_lmark,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_SETTINGS},  // landmarks/lmark_cmd.cpp
    {"lmbox",       cmd_lmbox,           0, FENCED, TOPIC_OUTPUT | TOPIC_DIAGNOSIS},  // display/lmbox.cpp
    {"lmrealign",   cmd_lmrealign,       1, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // landmarks/align_cmd.cpp
    {"lquote",      cmd_lquote,          0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},  // interp/output_cmds.cpp
    {"lset",        cmd_lset,            0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS},  // likelihood/lset_cmd.cpp
    {"majority",    cmd_majority,        1, 0,      TOPIC_CONSENSUS | TOPIC_SUPPORTS},  // consensus/frequency_cmds.cpp
    {"matchtax",    cmd_matchtax,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},  // taxonomy/matchtax.cpp
    {"map",         cmd_map,             1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/char_map.cpp
    {"minmax",      cmd_minmax,          0, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS | TOPIC_CHARACTERS},  // search/schsup/minmax_cmds.cpp
    {"mixtrees",    cmd_mixtrees,        1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/mixtrees.cpp
    {"mkmap",       cmd_mkmap,           1, 0,      TOPIC_DIAGNOSIS},  // likelihood/mk_map.cpp
    {"mono",        cmd_mono,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // consensus/constraint_cmds.cpp
    {"mrp",         cmd_mrp,             1, 0,      TOPIC_VARIOUS},  // dcomp/mrp.cpp
    {"mult",        cmd_mult,            1, FENCED, TOPIC_SEARCHING},  // search/mult.cpp
    {"mxram",       cmd_mxram,           0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_MEMORY},  // interp/arena.cpp
    {"mxproc",      cmd_mxproc,          0, FENCED, TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_MEMORY},  // interp/cmdfiles.cpp
    {"naked",       cmd_naked,           0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS | TOPIC_TREES},  // display/text_tree_cmds.cpp
    {"nelsen",      cmd_nelsen,          1, 0,      TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/nelsen_cmds.cpp
    {"nstates",     cmd_nstates,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // data/nstates.cpp
    {"outgroup",    cmd_outgroup,        0, 0,      TOPIC_INPUT | TOPIC_SETTINGS},  // trees/outgroup.cpp
    {"procedure",   cmd_procedure,       0, 0,      TOPIC_INPUT},  // interp/cmdfiles.cpp
    {"pause",       cmd_pause,           0, FENCED, TOPIC_VARIOUS},  // interp/progress_cmds.cpp
    {"pcrprune",    cmd_pcrprune,        1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/prune_pcr.cpp
    {"pfijo",       cmd_pfijo,           1, FENCED, TOPIC_SEARCHING},  // search/pfijo_cmd.cpp
    {"vodu",        cmd_vodu,            0, 0,      TOPIC_SETTINGS | TOPIC_WEIGHTS},  // weights/vodu_cmd.cpp
    {"pruncom",     cmd_pruncom,         1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/prune_taxa.cpp
    {"prunmajor",   cmd_prunmajor,       1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},  // consensus/prune_majority.cpp
    {"prunnelsen",  cmd_prunnelsen,      1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},  // consensus/prune_taxa.cpp
    {"pruntax",     cmd_pruntax,         1, 0,      TOPIC_VARIOUS | TOPIC_TREES},  // trees/condense.cpp
    {"prupdn",      cmd_prupdn,          1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},  // consensus/prune_updown.cpp
    {"pzem",        cmd_pzem,            1, FENCED, TOPIC_VARIOUS | TOPIC_SCRIPTS},  // parallel/pzem_cmd.cpp
    {"qcollapse",   cmd_qcollapse,       0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},  // search/schsup/search_cmds.cpp
    {"qnelsen",     cmd_qnelsen,         1, 0,      TOPIC_SEARCHING | TOPIC_CONSENSUS},  // search/schsup/qnelsen.cpp
    {"quote",       cmd_quote,           0, 0,      TOPIC_OUTPUT | TOPIC_VARIOUS},  // interp/output_cmds.cpp
    {"quit",        cmd_exit,            0, FENCED, TOPIC_VARIOUS},  // interp/startup.cpp
    {"randtrees",   cmd_randtrees,       1, FENCED, TOPIC_VARIOUS | TOPIC_TREES},  // trees/gentrees.cpp
    {"ratchet",     cmd_ratchet,         1, FENCED, TOPIC_SEARCHING},  // search/ratchet.cpp
    {"rcompl",      cmd_rcompl,          1, 0,      TOPIC_DIAGNOSIS},  // data/seqcosts.cpp
    {"rdir",        cmd_rdir,            0, FENCED, TOPIC_SETTINGS},  // interp/cmdfiles.cpp
    {"rebuild",     cmd_rebuild,         1, FENCED, TOPIC_SEARCHING},  // search/schsup/rebuild.cpp
    {"recons",      cmd_recons,          1, 0,      TOPIC_MAPPING | TOPIC_DIAGNOSIS | TOPIC_CHARACTERS},  // display/reconstructions.cpp
    {"report",      cmd_report,          0, 0,      TOPIC_SETTINGS},  // interp/progress_cmds.cpp
    {"reroot",      cmd_reroot,          1, 0,      TOPIC_VARIOUS | TOPIC_TREES},  // trees/outgroup.cpp
    {"resample",    cmd_resample,        0, FENCED, TOPIC_SEARCHING | TOPIC_DIAGNOSIS | TOPIC_SUPPORTS},  // search/schsup/resample.cpp
    {"resols",      cmd_resols,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/resols.cpp
    {"rfreqs",      cmd_rfreqs,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_SUPPORTS | TOPIC_TREES},  // consensus/tcomp_grpdist.cpp
    {"riddup",      cmd_riddup,          1, 0,      TOPIC_VARIOUS},  // dcomp/duplicate_taxa.cpp
    {"rseed",       cmd_rseed,           0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS},  // interp/settings_cmds.cpp
    {"run",         cmd_run,             0, FENCED, TOPIC_INPUT | TOPIC_SCRIPTS},  // interp/cmdfiles.cpp
    {"runc",        cmd_runc,            0, FENCED, TOPIC_VARIOUS | TOPIC_SCRIPTS},  // cscript/runc_cmd.cpp
    {"save",        cmd_save,            1, FENCED, TOPIC_SAVE | TOPIC_TREES},  // trees/tree_write.cpp
    {"screen",      cmd_screen,          0, FENCED, TOPIC_OUTPUT},  // interp/display_cmds.cpp
    {"scores",      cmd_scores,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},  // display/score_reports.cpp
    {"sectsch",     cmd_sectsch,         1, FENCED, TOPIC_SEARCHING},  // search/sectsch_cmd.cpp
    {"shortread",   cmd_shortread,       1, FENCED, TOPIC_INPUT | TOPIC_TREES},  // trees/compact_trees.cpp
    {"shpcomp",     cmd_shpcomp,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_VARIOUS},  // taxonomy/shape_search.cpp
    {"silent",      cmd_silent,          0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS},  // interp/output_cmds.cpp
    {"slfwt",       cmd_slfwt,           0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_WEIGHTS},  // weights/autowt_settings.cpp
    {"slaveproc",   cmd_bground,         0, FENCED, TOPIC_SCRIPTS},  // interp/startup.cpp
    {"smatrix",     cmd_smatrix,         0, 0,      TOPIC_INPUT | TOPIC_SETTINGS | TOPIC_CHARACTERS | TOPIC_WEIGHTS},  // data/smatrix.cpp
    {"sort",        cmd_sort,            1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // trees/tree_choose.cpp
    {"sprdiff",     cmd_sprdiff,         1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // consensus/spr_distance.cpp
    {"subopt",      cmd_subopt,          0, 0,      TOPIC_SEARCHING | TOPIC_SETTINGS},  // search/schsup/search_cmds.cpp
    {"svtxt",       cmd_svtxt,           1, FENCED, TOPIC_OUTPUT | TOPIC_SAVE},  // interp/display_cmds.cpp
    {"system",      cmd_system,          1, FENCED, TOPIC_VARIOUS},  // interp/startup.cpp
    {"tables",      cmd_tables,          0, 0,      TOPIC_OUTPUT | TOPIC_SETTINGS},  // interp/tables.cpp
    {"tagset",      cmd_tagset,          0, 0,      TOPIC_SCRIPTS},  // parallel/pzem_cmd.cpp
    {"taxcode",     cmd_taxcode,         0, 0,      TOPIC_SETTINGS},  // data/taxa.cpp
    {"taxlabels",   cmd_taxlabels,       0, 0,      TOPIC_VARIOUS},  // data/taxa.cpp
    {"taxonomy",    cmd_taxonomy,        1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // taxonomy/taxonomy_cmd.cpp
    {"taxname",     cmd_taxname,         0, 0,      TOPIC_SETTINGS},  // interp/settings_cmds.cpp
    {"tchoose",     cmd_tchoose,         0, 0,      TOPIC_VARIOUS | TOPIC_TREES},  // trees/tree_choose.cpp
    {"tcomp",       cmd_tcomp,           1, 0,      TOPIC_COMPARE | TOPIC_CONSENSUS | TOPIC_TREES},  // consensus/tcomp.cpp
    {"tequal",      cmd_tequal,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_TREES},  // consensus/nelsen_cmds.cpp
    {"tfuse",       cmd_tfuse,           1, FENCED, TOPIC_SEARCHING},  // search/tfuse_cmd.cpp
    {"tgroup",      cmd_tgroup,          0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_TREES},  // trees/tree_groups.cpp
    {"thanks",      cmd_thanks,          0, 0,      TOPIC_VARIOUS},  // help/thanks.cpp
    {"timeout",     cmd_timeout,         0, FENCED, TOPIC_SETTINGS | TOPIC_VARIOUS},  // interp/progress_cmds.cpp
    {"tnodes",      cmd_tnodes,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},  // display/tree_listings.cpp
    {"tplot",       cmd_tplot,           1, 0,      TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_TREES},  // display/tree_listings.cpp
    {"tread",       cmd_tread,           1, 0,      TOPIC_INPUT | TOPIC_TREES},  // trees/tread.cpp
    {"tsave",       cmd_tsave,           1, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_TREES},  // trees/tree_write.cpp
    {"tshrink",     cmd_tshrink,         0, FENCED, TOPIC_OUTPUT | TOPIC_SETTINGS | TOPIC_MEMORY},  // display/shrink_groups.cpp
    {"tsize",       cmd_tsize,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_TREES},  // display/score_reports.cpp
    {"ttags",       cmd_ttags,           0, FENCED, TOPIC_OUTPUT | TOPIC_VARIOUS | TOPIC_SUPPORTS},  // display/tree_tags_cmd.cpp
    {"tvault",      cmd_tvault,          0, FENCED, TOPIC_INPUT},  // trees/vault.cpp
    {"txtsize",     cmd_txtsize,         0, FENCED, TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_MEMORY},  // interp/display_cmds.cpp
    {"tzert",       cmd_tzert,           0, 0,      TOPIC_SEARCHING | TOPIC_VARIOUS | TOPIC_TREES},  // consensus/combinable.cpp
    {"view",        cmd_view,            0, FENCED, TOPIC_OUTPUT},  // interp/display_cmds.cpp
    {"vlinks",      cmd_vlinks,          1, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},  // links/vlinks_cmd.cpp
    {"vversion",    cmd_vversion,        0, 0,      TOPIC_VARIOUS},  // interp/version.cpp
    {"warn",        cmd_warn,            0, 0,      TOPIC_SETTINGS},  // interp/settings_cmds.cpp
    {"watch",       cmd_watch,           0, FENCED, TOPIC_SETTINGS},  // interp/settings_cmds.cpp
    {"xcomp",       cmd_xcomp,           1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE | TOPIC_VARIOUS | TOPIC_CHARACTERS},  // display/char_reports.cpp
    {"xgroup",      cmd_xgroup,          0, 0,      TOPIC_SETTINGS | TOPIC_VARIOUS | TOPIC_CHARACTERS},  // data/groups.cpp
    {"xinact",      cmd_xinact,          1, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},  // data/taxa.cpp
    {"xlinks",      cmd_xlinks,          0, 0,      TOPIC_SETTINGS | TOPIC_CHARACTERS},  // links/xlinks_cmd.cpp
    {"xmult",       cmd_xmult,           1, FENCED, TOPIC_SEARCHING},  // search/xmult_settings.cpp
    {"xperm",       cmd_xperm,           1, FENCED, TOPIC_VARIOUS | TOPIC_CHARACTERS},  // dcomp/state_permutation.cpp
    {"xvodu",       cmd_xvodu,           0, 0,      TOPIC_SETTINGS | TOPIC_WEIGHTS},  // weights/xvodu_cmd.cpp
    {"xread",       cmd_xread,           1, 0,      TOPIC_INPUT | TOPIC_SAVE},  // data/matrix_reader.cpp
    {"xwipe",       cmd_xwipe,           0, 0,      TOPIC_VARIOUS},  // data/data_arrays.cpp
    {"unique",      cmd_unique,          1, 0,      TOPIC_DIAGNOSIS | TOPIC_COMPARE},  // trees/tree_choose.cpp
    {"unshared",    cmd_unshared,        0, 0,      TOPIC_CONSENSUS | TOPIC_SETTINGS},  // consensus/nelsen_cmds.cpp
    {"usminmax",    cmd_usminmax,        0, FENCED, TOPIC_SETTINGS},  // search/schsup/minmax_cmds.cpp
    {"zzz",         cmd_exit,            0, FENCED, TOPIC_VARIOUS},  // interp/startup.cpp
    {"\nMACROS:",    cmd_macro_separator, 0, 0,      0},  // macro/macro_cmds.cpp
    {"bandb",       cmd_bandb,           0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/bandb.cpp
    {"barplot",     cmd_barplot,         0, 0,      TOPIC_SCRIPTS},  // display/barplot.cpp
    {"combine",     cmd_combine,         0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/combine.cpp
    {"continue",    cmd_continue,        0, FENCED_LOOP, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"copytree",    cmd_copytree,        0, 0,      TOPIC_SCRIPTS},  // macro/iterators/travtree.cpp
    {"chkbreak",    cmd_chkbreak,        0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"cutbranch",   cmd_cutbranch,       0, 0,      TOPIC_SCRIPTS},  // macro/iterators/bandb.cpp
    {"else",        cmd_else,            0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"end",         cmd_end,             0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"endbranch",   cmd_endbranch,       0, 0,      TOPIC_SCRIPTS},  // macro/iterators/bandb.cpp
    {"endloop",     cmd_endloop,         0, FENCED_LOOP, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"endswap",     cmd_endswap_word,    0, 0,      TOPIC_SCRIPTS},  // macro/iterators/swap_iter.cpp
    {"errmsg",      cmd_errmsg,          0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"forfiles",    cmd_forfiles,        0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/forfiles.cpp
    {"goto",        cmd_goto,            0, FENCED, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"hifile",      cmd_hifile,          0, FENCED, TOPIC_SCRIPTS},  // macro/input_files.cpp
    {"if",          cmd_if,              0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"iternucrecs", cmd_iternucrecs,     1, FENCED, TOPIC_SCRIPTS},  // macro/iterators/iternucrecs.cpp
    {"iterrecs",    cmd_iterrecs,        1, FENCED, TOPIC_SCRIPTS},  // macro/iterators/iterrecs.cpp
    {"killfiles",   cmd_killfiles,       0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/forfiles.cpp
    {"label",       cmd_label,           0, FENCED, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"loop",        cmd_loop,            0, FENCED_LOOP, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"macfloat",    cmd_macfloat,        0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"macro",       cmd_macro,           0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"macreport",   cmd_macreport,       0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"macseed",     cmd_macseed,         0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"maketable",   cmd_maketable,       0, 0,      TOPIC_SCRIPTS},  // macro/table_arrays.cpp
    {"private",     cmd_private,         0, 0,      TOPIC_SCRIPTS},  // macro/var_cmds.cpp
    {"progress",    cmd_progress,        0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"recurse",     cmd_recurse,         0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"resetswap",   cmd_resetswap,       0, 0,      TOPIC_SCRIPTS},  // macro/iterators/swap_iter.cpp
    {"resettime",   cmd_resettime,       0, 0,      TOPIC_SCRIPTS},  // macro/macro_cmds.cpp
    {"return",      cmd_return,          0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"safe",        cmd_safe,            0, 0,      TOPIC_SCRIPTS},  // macro/var_cmds.cpp
    {"set",         cmd_set,             0, 0,      TOPIC_SCRIPTS},  // macro/set_cmd.cpp
    {"setarray",    cmd_setarray,        0, 0,      TOPIC_SCRIPTS},  // macro/var_listings.cpp
    {"setloop",     cmd_setloop,         0, FENCED_LOOP, TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {"slaveget",    cmd_slaveget,        0, FENCED, TOPIC_SCRIPTS},  // parallel/slave_vars.cpp
    {"slaveset",    cmd_slaveset,        0, FENCED, TOPIC_SCRIPTS},  // parallel/slave_vars.cpp
    {"sprit",       cmd_sprit,           0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/swap_iter.cpp
    {"tbrit",       cmd_sprit,           0, FENCED, TOPIC_SCRIPTS},  // macro/iterators/swap_iter.cpp
    {"travtree",    cmd_travtree,        1, FENCED, TOPIC_SCRIPTS},  // macro/iterators/travtree.cpp
    {"var",         cmd_var,             0, 0,      TOPIC_SCRIPTS},  // macro/var_cmds.cpp
    {"xend",        cmd_end,             0, 0,      TOPIC_SCRIPTS},  // macro/flow_cmds.cpp
    {nullptr,       nullptr,             0, 0,      0},
};
// clang-format on

static_assert(sizeof command_table / sizeof command_table[0] == 205);

// This row stands apart from command_table, so a walk over the table never meets it and a typed
// word or abbreviation matched against the table cannot select it. Code that wants it must name it
// directly. It is also outside the 205 entries asserted above, which are NUM_COMMAND_ROWS (204)
// and the null row that ends the table, so changing it leaves that count alone. Its third field is
// 1 where the "run" row has 0, and its topic mask is 0, so it belongs to no topic. A const at
// namespace scope is private to its source file unless an earlier declaration makes it extern.
const command_row run_file_row = {"run-file", cmd_run_file, 1, FENCED, 0};

// Turns one topic bit into its word. The argument must be a single TOPIC_ bit, not a row's whole
// mask, so a caller has to split the mask and ask once for each bit. The "agroup" row holds
// TOPIC_INPUT | TOPIC_SETTINGS: asking for the two bits in turn gives "input" and "settings",
// while passing the joined value gives nullptr. The words are string literals, so they last for
// the whole run and must not be freed or written to.
const char* topic_name(uint32_t bit) {
    // The switch compares the whole value and does not test bits, which is why a joined mask finds
    // no case. Two topics given the same value would be duplicate case labels and would not
    // compile. A topic added to the table without a case here does compile, but falls to the
    // default and has no name.
    switch (bit) {
    // A row can carry many topics, and its mask does not record the order in which they were
    // written. The "costs" row joins six (input, searching, settings, memory, characters and
    // weights), so naming them all takes six calls, and the order of the words is the order in
    // which the caller tries the bits.
    case TOPIC_INPUT: return "input";
    case TOPIC_OUTPUT: return "output";
    // Separate from the output topic, and neither implies the other: "log" carries both, "save"
    // and "xread" carry this one without output, and "quote" carries output without this one. A
    // listing by topic must therefore test each bit by itself.
    case TOPIC_SAVE: return "save";
    // In the table this bit is found on "apo", "change", "map" and "recons", each time together
    // with the diagnosis and characters bits. Each of those rows therefore yields three words, and
    // its command belongs under three topics, not just this one.
    case TOPIC_MAPPING: return "mapping";
    // Covers commands that carry this bit alone, such as "mult" and "ratchet", and also ones that
    // join it with settings, such as "hold" and "subopt". A test for equality with TOPIC_SEARCHING
    // would miss the second kind; the mask has to be tested with a bitwise and.
    case TOPIC_SEARCHING: return "searching";
    case TOPIC_DIAGNOSIS: return "diagnosis";
    case TOPIC_COMPARE: return "compare";
    // Independent of the compare topic, though many rows carry both: "tcomp" has the two bits,
    // "comcomp" has this one without compare, and "tequal" has compare without this one.
    case TOPIC_CONSENSUS: return "consensus";
    case TOPIC_SETTINGS: return "settings";
    // A topic like the others, set explicitly in the rows, not a fallback for commands without
    // one. A row with no topic, such as "help", holds 0 and gets no word from here, and an unknown
    // bit ends in the default below, not in this case.
    case TOPIC_VARIOUS: return "various";
    // The rows after the "\nMACROS:" separator carry this bit and no other. It is not confined to
    // that part of the table, however: "pzem", "run", "runc", "slaveproc" and "tagset" come before
    // the separator and have it too. Code that wants the scripting commands should test the bit
    // and not rely on a row's position.
    case TOPIC_SCRIPTS: return "scripts";
    // In the table this bit is always joined with others, as in "mxram", which also has settings
    // and various. Those commands therefore come up under several topics.
    case TOPIC_MEMORY: return "memory";
    // Not a subset of the consensus topic: "majority" has both bits, but "bsupport", "resample"
    // and "ttags" have this one without consensus.
    case TOPIC_SUPPORTS: return "supports";
    case TOPIC_TREES: return "trees";
    case TOPIC_CHARACTERS: return "characters";
    // Each table row with this bit also has the settings bit, for example "ccode", "smatrix" and
    // "xvodu". That is only how the rows are filled in; nothing here enforces it, so a new row
    // needs both bits written out to appear under both topics.
    case TOPIC_WEIGHTS: return "weights";
    // Reached by 0, by two or more topic bits joined together, and by a bit that no case names.
    // The null result is how a caller tells these apart from a real topic, so it must be checked
    // before the result is printed or made into a string. A caller that steps through all 32 bit
    // positions will meet it often, since only 16 values have names.
    default: return nullptr;
    }
}

}  // namespace zem
