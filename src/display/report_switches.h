// The switches the reports set around an optimization (breakable, table_precision, dovodu,
// xdovodu_stat, must_allocate_linksteps, calcmaxincrdecr), put back however a command ends.
#pragma once
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "weights/weights.h"

namespace zem {

struct report_switches {
    int saved_breakable = breakable;
    int saved_precision = table_precision;
    unsigned char saved_dovodu = dovodu;
    int saved_xstat = xdovodu_stat;
    int saved_linksteps = must_allocate_linksteps;
    int saved_calc = calcmaxincrdecr;
    // A set-up made under implied weighting for a command run under equal weights is dropped.
    bool drop_setup = false;
    ~report_switches() {
        if (drop_setup && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
        breakable = saved_breakable;
        table_precision = saved_precision;
        dovodu = saved_dovodu;
        xdovodu_stat = saved_xstat;
        must_allocate_linksteps = saved_linksteps;
        calcmaxincrdecr = saved_calc;
    }
    void restore_table_settings() const {
        breakable = saved_breakable;
        table_precision = saved_precision;
    }
};

}  // namespace zem
