// Data blocks: the command "blocks" that defines, lists, writes and activates the blocks of
// the characters, and the check of a block number. Block names come with the character names.
#pragma once

namespace zem {

// blocks [; | * | = [&] selection ; | N N ... ;]
void cmd_blocks();
// "blocks;": the first and last character of every block.
void list_blocks();
// "blocks =": makes the selected blocks the active part of the data.
void set_active_blocks();
// Ends the command when block b does not exist.
void check_block_number(int b);
// Whether taxon t has data in character c: a point of its configuration that is not missing
// (landmark characters), a cell other than the missing one (continuous characters of 32-bit
// cells; narrower continuous cells always count), a cell other than MISSING (the others).
bool taxon_has_data(int t, int c);

}  // namespace zem
