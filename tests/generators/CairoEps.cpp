// Writes a small EPS file through cairo's own PostScript surface, so the
// import is tested on what a real cairo program produces. Test-only.
//
// The page, in cairo's y-down units:
//  - a triangle closed only by closepath, filled;
//  - a curve stroked under a non-uniform scale (cairo nests it under its own
//    matrix), ending at (180, 50) on the page;
//  - a filled circle of radius 20 around (150, 30) (cubic arcs);
//  - a straight line from (100, 90) to (190, 90), stroked.

#include <cairo-ps.h>
#include <cairo.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.eps\n", argv[0]);
        return 2;
    }
    cairo_surface_t* surface = cairo_ps_surface_create(argv[1], 200, 100);
    cairo_ps_surface_set_eps(surface, 1);
    cairo_t* cr = cairo_create(surface);

    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_move_to(cr, 10, 10);
    cairo_line_to(cr, 90, 10);
    cairo_line_to(cr, 90, 90);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_scale(cr, 2, 1);
    cairo_move_to(cr, 60, 20);
    cairo_curve_to(cr, 60, 20, 80, 80, 90, 50);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_restore(cr);

    cairo_new_path(cr);
    cairo_arc(cr, 150, 30, 20, 0, 6.283185307179586);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_move_to(cr, 100, 90);
    cairo_line_to(cr, 190, 90);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);

    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
