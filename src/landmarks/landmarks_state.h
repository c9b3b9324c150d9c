// The landmark configurations read from landmark blocks, as the data readers and writers and
// other layers read and set them. Declarations only; landmarks/ defines them.
#pragma once
#include <cstdint>
#include "engine/landmark_pass_state.h"

namespace zem {

// One taxon's data for one configuration: count points of x, y, z (z 0 in 2-D); count 0 marks
// an absent configuration, whose points array then holds only missing points.
struct land_conf_rec {
    double (*points)[3];
    int32_t count;
};

extern land_conf_rec** land_matrix;  // nt rows of curmax_landchars records; null: no data
extern int curmax_landchars;
extern int* goestoland;            // per character (nc + 1) its configuration, -1 for others
extern uint8_t* landims;           // per configuration 2 or 3
extern int* gnumrecs;              // per configuration its points
extern int* cumrecs;               // per configuration the points of the earlier ones
extern int* landstartpoint;        // per configuration its first global point
extern int landnc;                 // configurations
extern int totlands;               // points of all configurations
extern int totpoints;              // point records in landlist
// actlandnc: engine/landmark_pass_state.h
extern double* landuserwts;        // per point: negative = unit weight, 0 excludes it
extern double* landuserfactors;    // per point: negative = automatic factor
extern double* landusermins;       // per point: -1 unset, -2/-3 invalidated minima
extern int* usambchoice;           // per character: up to three ambiguity rule letters
extern int32_t (*connectlist)[2];  // user lines between global points
extern int numuserconnexs;
extern int MAXTMPUNKTS;  // points per configuration the reader can hold
extern int now_reading_landata;
// Set when searches sample whole configurations rather than single landmarks ("lmark
// confsample"); relative supports then leave landmark characters out.
extern int sample_configs;

// The landmark tables of a data set as one value. The matrix reader sets the loaded data set's
// aside while it reads a new one (lm_take_tables leaves no landmark data) and puts them back
// when the read fails; the new tables, read into a block of the arena, are moved with it.
struct land_point_rec;
struct lm_tables {
    land_conf_rec** matrix;
    int curmax_landchars;
    int* goestoland;
    uint8_t* landims;
    int *gnumrecs, *cumrecs, *landstartpoint;
    int landnc, totlands, totpoints, actlandnc;
    double *landuserwts, *landuserfactors, *landusermins;
    int* usambchoice;
    int32_t (*connectlist)[2];
    int numuserconnexs;
    int now_reading_landata;
    land_point_rec* landlist;
};
// The seed of the landmark code's own generator; "rseed" keeps it equal to ranseed.
extern int base_landrandseed;
// Set when the user minima of landmark characters were found by a search: they depend on the
// active taxa.
extern int did_searched_minima;
}  // namespace zem
