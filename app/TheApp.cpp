// The one application object. It lives in a file of its own so that each program links it
// exactly once, and tests can make their own.
#include "app/Kestrel.h"

CKestrelApp theApp;
