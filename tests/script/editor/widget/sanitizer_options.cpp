// The leak checker's settings for the editor window tests (the font library keeps its caches).
#include "tests/platform/toolbox/lsan_suppressions.h"
