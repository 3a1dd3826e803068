// The leak checker's settings for the object model tests (the desktop libraries keep caches).
#include "tests/platform/toolbox/lsan_suppressions.h"
