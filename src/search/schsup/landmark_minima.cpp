// Landmark minima by search: for every chosen point a Wagner tree is built and swapped by TBR
// with that point as the only scored one, and the score reached is the point's minimum. Runs
// inside the search that "lmark usmin =!" prepared; prints its progress and one summary line.
#include "search/schsup/landmark_minima.h"
#include "data/data.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include "trees/treebuf.h"

namespace zem {

namespace {

bool lm_point_chosen(const land_point_rec& r, const uint8_t* chars, const uint8_t* points) {
    return charcodes[r.charnum].type == 16 && lm_marked(chars[r.charnum]) &&
           lm_marked(points[r.point]);
}

// The weight of the point's character and the progress reports, put back also when an error
// ends the command half way.
struct lm_minimum_scope {
    char_code_rec& cc;
    uint32_t weight = cc.weight;
    unsigned char reports = report_status;
    explicit lm_minimum_scope(char_code_rec& c) : cc(c) { cc.weight = 1; }
    ~lm_minimum_scope() {
        cc.weight = weight;
        report_status = reports;
    }
};

}  // namespace

void landmark_minima_by_search(int, const uint8_t* chars, const uint8_t* points) {
    int total = 0;
    for (int p = 0; p < totpoints; ++p)
        if (lm_point_chosen(landlist[p], chars, points)) ++total;
    for (int p = 0; p < totpoints; ++p) {
        landlist[p].userwt = 0;
        landlist[p].factor = 1.0;
    }
    int done = 0, stopped = -1;
    int32_t* const tree = mem_tree[trees_in_mem];
    for (int p = 0; p < totpoints && stopped < 0; ++p) {
        land_point_rec& r = landlist[p];
        lm_minimum_scope scope(charcodes[r.charnum]);
        if (!lm_point_chosen(r, chars, points)) continue;
        report_progress(done, total, "Calculating");
        r.userwt = 1.0;
        report_status = 0;
        wagner_tree(tree, static_cast<uint32_t>(ranseed));
        // A build stopped half way leaves a partial tree, which is neither swapped nor scored.
        if (!userstop)
            landusermins[landstartpoint[goestoland[r.charnum]] + r.point] =
                tbr_swap(tree, trees_in_mem, 0);
        r.userwt = 0;
        if (userstop)
            stopped = p;
        else
            ++done;
    }
    clear_progress_line();
    print_formatted("Calculated minima for %i ", done);
    if (done < total) print_formatted("of %i ", total);
    print_strings("landmarks");
    did_searched_minima = 1;
    if (stopped >= 0)
        print_formatted("\n(search interrupted on character %i, landmark %i)",
                        landlist[stopped].charnum, landlist[stopped].point);
    print_newline();
}

}  // namespace zem
