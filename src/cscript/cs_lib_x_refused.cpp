// Rows of the script library whose functions this version does not have yet: each ends the
// script at the call with "Sorry, "NAME()" is not available in this version". A function that
// gets built loses its line here and gets its handler xlib_NAME elsewhere.
#include "cscript/cs_lib_x.h"

namespace zem {

#define CS_XLIB_REFUSED(fname)                                                                \
    CS_XLIB(fname) {                                                                           \
        (void)a, (void)cls, (void)nargs, (void)r;                                               \
        cs_fail_node(call, "Sorry, \"%s()\" is not available in this version", #fname);      \
    }

CS_XLIB_REFUSED(lik)
CS_XLIB_REFUSED(mklik)
CS_XLIB_REFUSED(implik)
CS_XLIB_REFUSED(simplik)
CS_XLIB_REFUSED(mplik)
CS_XLIB_REFUSED(smplik)
CS_XLIB_REFUSED(fixlik)
CS_XLIB_REFUSED(islmark)
CS_XLIB_REFUSED(lmdims)
CS_XLIB_REFUSED(lmnpoints)
CS_XLIB_REFUSED(lmxcell)
CS_XLIB_REFUSED(lmycell)
CS_XLIB_REFUSED(lmzcell)
CS_XLIB_REFUSED(lmxcoord)
CS_XLIB_REFUSED(lmycoord)
CS_XLIB_REFUSED(lmzcoord)
CS_XLIB_REFUSED(lmfactor)
CS_XLIB_REFUSED(lmmaxdist)
CS_XLIB_REFUSED(lmwt)
CS_XLIB_REFUSED(lmscore)
CS_XLIB_REFUSED(degtorad)
CS_XLIB_REFUSED(radtodeg)
CS_XLIB_REFUSED(minval)
CS_XLIB_REFUSED(maxval)
CS_XLIB_REFUSED(meanval)
CS_XLIB_REFUSED(sumval)
CS_XLIB_REFUSED(stddev)
CS_XLIB_REFUSED(sortlist)
CS_XLIB_REFUSED(intpol)
CS_XLIB_REFUSED(mdscaling)
CS_XLIB_REFUSED(randomlist)
CS_XLIB_REFUSED(numbits)
CS_XLIB_REFUSED(stringsim)
CS_XLIB_REFUSED(isinstring)
CS_XLIB_REFUSED(prepdir)
CS_XLIB_REFUSED(nextdirent)
CS_XLIB_REFUSED(numhosts)
CS_XLIB_REFUSED(dcomp)

}  // namespace zem
