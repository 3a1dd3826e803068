// The leak checker's settings for the column dialog tests (the font library keeps its caches).
#include "tests/platform/toolbox/lsan_suppressions.h"
