// Trees no search produced: every tree of the active taxa ("alltrees") and random trees,
// random resolutions and random orders of the stored trees ("randtrees").
#pragma once

namespace zem {

// The recursive step of "alltrees": places the next taxon in every possible way.
void generate_all_trees();
// Permutes the stored trees at random, each with its groups; seed -1 continues the
// generator, 0 seeds from the clock.
void shuffle_stored_trees(int seed);

// alltrees [ & | * ] ;
void cmd_alltrees();
// randtrees [ =G | >G ] N [ J [ K ] ] ;  randtrees * ;  randtrees / ;
void cmd_randtrees();

}  // namespace zem
