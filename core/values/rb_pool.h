// Allocation of value cells (resbuf nodes). rb_cells.cpp is the only caller: adads_newrb takes
// its cells from here and rbfreeall gives them back. Cells come zeroed from fixed-size slabs and
// are recycled through a per-thread free list; sanitizer builds use the library heap per cell so
// that use-after-free and leaks of cells stay visible.
#pragma once

struct resbuf;

// A zeroed cell, or null when memory runs out.
resbuf* rbpool_alloc();
// Gives a cell back for reuse. Any thread may free a cell, whichever thread allocated it.
void rbpool_free(resbuf* rb);
