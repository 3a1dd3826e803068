// The leak checker's settings for the grid document tests (the font library keeps its caches).
#include "tests/platform/toolbox/lsan_suppressions.h"
