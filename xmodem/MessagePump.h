// The one-message pump of the long waits: it keeps the windows alive while the program
// polls the serial line on the user-interface thread.
#pragma once

// Removes at most one pending window message of the calling thread and handles it.
// Never waits.
void PumpOneMessage();
