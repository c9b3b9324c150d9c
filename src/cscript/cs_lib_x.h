// The handlers of the program's own script library, one per row of XFunctions (same order).
#pragma once
#include "cscript/cs_internal.h"
#include <cstdio>
#include <dirent.h>
#include <string>

namespace zem {

// The library's shared text buffer (formatted command texts and messages of handlers), with
// room behind for the end marks of a command text.
constexpr int XSTRING_SIZE = 512000;
extern char xstring[XSTRING_SIZE + 8];
extern char reentrant_func_string[256];  // a generated callback statement
extern int argstore[15];                 // the optional integer arguments of the last call
extern int numvalargs;
extern double* cscript_collectable;
extern FILE* log_bounce;
extern int doing_c_swap;
extern DIR* cdirp;  // the directory listing of prepdir(), closed before each run
extern double dP_listsize, dP_percswap;  // mirrored variables that handlers write
extern double dP_rearrangs, dP_tcount;

// Argument i of a handler, read as an int.
inline int xlib_int(const cs_value* a, int i) { return static_cast<int>(a[i].i); }

void register_zem_library(cs_interp* st);
void store_variable_name(const char* name);
extern char all_variable_names[512];
extern char* all_variable_names_pt;
// Fill argstore/numvalargs with the arguments from position first (0-based) on, as ints;
// the two short forms start after the first (second) argument.
void xlib_read_int_args_from(int first, cs_node* call, cs_value* a, const uint8_t* cls, int nargs);
void read_int_args_from_2nd(cs_node* call, cs_value* a, const uint8_t* cls, int nargs);
void read_int_args_from_3rd(cs_node* call, cs_value* a, const uint8_t* cls, int nargs);
// The elements of an array a script passed whole (by its name), or -1 when the argument is a
// pointer, whose room the call cannot know.
int xlib_array_room(const cs_node* arg);
// The bytes of an array a script passed whole, or -1 as xlib_array_room.
int xlib_array_bytes(const cs_node* arg);
// The bytes a library function may write at p, which argument arg gave: the whole array when
// the script passed one by name, else up to the end of the script's block that holds p; -1
// when neither tells (a local, a global, a system buffer).
int64_t cs_write_room(const cs_node* arg, const void* p);
// Refuses, before anything is written, a write of need bytes at p (argument argi of the call)
// that would pass the end of its array or block.
void cs_check_write(const cs_node* call, int argi, const void* p, int64_t need);
// Refuses a byte list of room bytes (-1: unknown) given to function fn where need values
// (what: "trees", "taxa"...) are read.
void check_list_room(const cs_node* call, const char* fn, int room, int need, const char* what);
// Refuses a list given to treelist, charlist or taxlist that is shorter than the trees,
// characters or taxa (nodes) there now are, before commands or functions read it.
void xlib_check_script_lists(const cs_node* call);
// Records the call's position in ParseStateWas, so that a program error ends the script there,
// and refuses the lists lent to the program that are now too short (xlib_check_script_lists).
void xlib_record_call(const cs_node* call);
// Formats a[fmt_index] with the arguments after it into xstring; refuses a text that leaves
// less than room bytes free. Returns its length.
int xlib_format(cs_node* call, int fmt_index, cs_value* a, const uint8_t* cls, int nargs,
                size_t room);
int cs_vformat(cs_node* call, std::string& out, int fmt_index, cs_value* a, const uint8_t* cls,
               int nargs);
// Prints a text of any length through the program's output path.
void xlib_print_text(const char* text);
// Formats a call statement into reentrant_func_string (a text of 256 bytes or more is
// refused at ps) and runs it under the name "CallerFunction"; gives the value the called
// function returned (0 asks the caller to stop).
int run_script_callback(const cscript_parse_state_rec* ps, const char* fmt, ...);
int script_callback_char_rec(const char* fname, const cscript_parse_state_rec* ps, double value);
int script_callback_complex_rec(const char* fname, const cscript_parse_state_rec* ps, double value);

#define CS_XLIB(fname) \
    void xlib_##fname(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, cs_value* r)

CS_XLIB(collectable);
CS_XLIB(treelist);
CS_XLIB(charlist);
CS_XLIB(taxlist);
CS_XLIB(zem);
CS_XLIB(zemlog);
CS_XLIB(zemprintf);
CS_XLIB(error);
CS_XLIB(tagset);
CS_XLIB(xval);
CS_XLIB(progress);
CS_XLIB(chkbreak);
CS_XLIB(vardec);
CS_XLIB(vardel);
CS_XLIB(getvardims);
CS_XLIB(lastvardim);
CS_XLIB(varget);
CS_XLIB(varset);
CS_XLIB(name);
CS_XLIB(namtonum);
CS_XLIB(matchtax);
CS_XLIB(disptable);
CS_XLIB(tagmem);
CS_XLIB(freetag);
CS_XLIB(freeall);
CS_XLIB(charsingp);
CS_XLIB(iscateg);
CS_XLIB(isactax);
CS_XLIB(nstates);
CS_XLIB(isact);
CS_XLIB(isadd);
CS_XLIB(iscont);
CS_XLIB(issank);
CS_XLIB(weight);
CS_XLIB(maxstate);
CS_XLIB(Maxstate);
CS_XLIB(nummissing);
CS_XLIB(isinfo);
CS_XLIB(cost);
CS_XLIB(statediff);
CS_XLIB(editcost);
CS_XLIB(contmins);
CS_XLIB(contmaxs);
CS_XLIB(contmin);
CS_XLIB(contmax);
CS_XLIB(contscale);
CS_XLIB(maxtrans);
CS_XLIB(mintrans);
CS_XLIB(taxinblock);
CS_XLIB(blockstart);
CS_XLIB(blockend);
CS_XLIB(blocklist);
CS_XLIB(score);
CS_XLIB(softscore);
CS_XLIB(length);
CS_XLIB(softlength);
CS_XLIB(fit);
CS_XLIB(softfit);
CS_XLIB(homo);
CS_XLIB(softhomo);
CS_XLIB(minsteps);
CS_XLIB(maxsteps);
CS_XLIB(minstepsact);
CS_XLIB(maxstepsact);
CS_XLIB(whomo);
CS_XLIB(impwtlist);
CS_XLIB(nucsize);
CS_XLIB(nucmember);
CS_XLIB(nucmaxstate);
CS_XLIB(nuccost);
CS_XLIB(nuchascomb);
CS_XLIB(nuctostate);
CS_XLIB(nucmemsteps);
CS_XLIB(isinnuc);
CS_XLIB(charalnto);
CS_XLIB(iterrecs);
CS_XLIB(iternucrecs);
CS_XLIB(lik);
CS_XLIB(mklik);
CS_XLIB(implik);
CS_XLIB(simplik);
CS_XLIB(mplik);
CS_XLIB(smplik);
CS_XLIB(fixlik);
CS_XLIB(islmark);
CS_XLIB(lmdims);
CS_XLIB(lmnpoints);
CS_XLIB(lmxcell);
CS_XLIB(lmycell);
CS_XLIB(lmzcell);
CS_XLIB(lmxcoord);
CS_XLIB(lmycoord);
CS_XLIB(lmzcoord);
CS_XLIB(lmfactor);
CS_XLIB(lmmaxdist);
CS_XLIB(lmwt);
CS_XLIB(lmscore);
CS_XLIB(degtorad);
CS_XLIB(radtodeg);
CS_XLIB(minval);
CS_XLIB(maxval);
CS_XLIB(meanval);
CS_XLIB(sumval);
CS_XLIB(stddev);
CS_XLIB(sortlist);
CS_XLIB(intpol);
CS_XLIB(mdscaling);
CS_XLIB(randomlist);
CS_XLIB(numbits);
CS_XLIB(stringsim);
CS_XLIB(isinstring);
CS_XLIB(prepdir);
CS_XLIB(nextdirent);
CS_XLIB(numhosts);
CS_XLIB(states);
CS_XLIB(downstates);
CS_XLIB(setats);
CS_XLIB(tsize);
CS_XLIB(nnodes);
CS_XLIB(Nnodes);
CS_XLIB(tnodes);
CS_XLIB(anc);
CS_XLIB(firstdes);
CS_XLIB(sister);
CS_XLIB(nodfork);
CS_XLIB(numdes);
CS_XLIB(getarep);
CS_XLIB(isanc);
CS_XLIB(isintree);
CS_XLIB(distnode);
CS_XLIB(eqtrees);
CS_XLIB(mono);
CS_XLIB(numclads);
CS_XLIB(gettree);
CS_XLIB(settree);
CS_XLIB(tagtree);
CS_XLIB(travtree);
CS_XLIB(combine);
CS_XLIB(swaptree);
CS_XLIB(isinagroup);
CS_XLIB(isinxgroup);
CS_XLIB(isintgroup);
CS_XLIB(isinhgroup);
CS_XLIB(taxingp);
CS_XLIB(treesingp);
CS_XLIB(havetgp);
CS_XLIB(osr);
CS_XLIB(tripdist);
CS_XLIB(tripdistp);
CS_XLIB(symcoeff);
CS_XLIB(symcoeffp);
CS_XLIB(discoeff);
CS_XLIB(clusdist);
CS_XLIB(aclusdist);
CS_XLIB(rfdist);
CS_XLIB(rrfdist);
CS_XLIB(rfdistp);
CS_XLIB(rrfdistp);
CS_XLIB(grpdist);
CS_XLIB(agrpdist);
CS_XLIB(dcomp);
CS_XLIB(sprdiff);
CS_XLIB(sprsim);
CS_XLIB(flipd);
CS_XLIB(bremlist);
CS_XLIB(freqlist);
CS_XLIB(freqdlist);
CS_XLIB(gfreq);
CS_XLIB(lastsibyl);
CS_XLIB(grouplist);
CS_XLIB(deslist);
CS_XLIB(downlist);
CS_XLIB(uplist);
CS_XLIB(repspoly);
CS_XLIB(comnod);
CS_XLIB(ismono);
CS_XLIB(withonly);
CS_XLIB(withsome);
CS_XLIB(eqgroup);
CS_XLIB(gcomp);
CS_XLIB(simgroup);
CS_XLIB(splitgroup);
CS_XLIB(grptogrp);

}  // namespace zem
