// The "vodu" command: implied weighting on and off, its concavity, user weighting functions
// and the reports of step costs; and the guard shared by the commands of extended implied
// weighting.
#pragma once

namespace zem {

// vodu [; | = [k] | - | / k | : k | k | + [k] | < R [h] | [ w1 w2 ... | [ ; | ] | & [list] | | [n]]
// ;
void cmd_vodu();
// Reads a user weighting function from the command input (after "[") and stores it.
void define_user_weights();
// Prints the weighting function in force as the cost of each step relative to the first.
void show_implied_weights();
// Refuses what extended implied weighting cannot be combined with: need_data refuses data read
// with implied weighting off and, under implied weighting, auto-weighting; with_autowt refuses
// extended implied weighting together with auto-weighting; xiw_refuses refuses it at all.
void xvodu_check(int need_data, int with_autowt, int xiw_refuses);
// Releases the optimization and search locks after a change of a weighting setting.
void release_weighting_locks();

}  // namespace zem
